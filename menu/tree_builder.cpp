#include "menu/tree_builder.h"

#include <cstdio>

StepStatus buildMenuTree(const std::string&, const std::string&, const std::string&,
                         const std::string& treePath) {
    std::FILE* tree = std::fopen(treePath.c_str(), "wb");
    if (!tree) return kStepFailure;
    std::fclose(tree);
    return kStepSuccess;
}
