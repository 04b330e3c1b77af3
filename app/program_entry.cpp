#include "app/main_window.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    platform::setProgramArguments(argc, argv);
    return runProgram();
}
