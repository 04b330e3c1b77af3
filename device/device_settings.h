#pragma once

#include <string_view>

// Values written into a new root control file on a blank drive. The player
// needs one to enable playback; these identify an example unit.
namespace device_settings {

constexpr std::string_view kMakerWebAddress = "http://www.kelmarsh-corp.com";
constexpr std::string_view kExampleSerialNumber = "3141592653-58";     // ten digits, a hyphen, two digits
constexpr std::string_view kDeviceNameDigits = "00a0c9f4e2b1d30000000000";  // 24 lower-case hex digits
constexpr std::string_view kProductCode = " 815937002103";             // a blank and 12 digits

}  // namespace device_settings
