// The one percent-encoding of a file: URL's path, for both platforms' fileUrl.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The bytes of a URL path: letters, digits, "-._~" and "/" stand, the rest
// percent-encoded.
inline std::string percentEncoded(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 15];
        }
    }
    return url;
}

}  // namespace platform
