#include "scan/source_scan.h"

StepStatus scanSources(const std::string&, const std::string&, const std::string&) {
    return kStepSuccess;
}
