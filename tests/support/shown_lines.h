// What a command beside the runs shows a person at the console, in order:
// its progress lines, its results (standard output) and its failures
// (standard error). One at a time; it takes the progress observer.
#pragma once

#include <string>
#include <vector>

class ShownLines {
public:
    ShownLines();
    ~ShownLines();
    ShownLines(const ShownLines&) = delete;
    ShownLines& operator=(const ShownLines&) = delete;

    std::vector<std::string> all;       // every line, in order
    std::vector<std::string> results;   // the result lines only
    std::vector<std::string> failures;  // the failure lines only
};
