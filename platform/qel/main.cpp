// qel: the host program. Runs an application bundle or a bare SWF on Linux.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/host/HostOptions.h"
#include "platform/qel/app/HostMain.h"

namespace {

constexpr const char* kRuntimeVersion = "3.4.0.2540";
constexpr const char* kPlayerVersion = "11,4,402,265";
constexpr const char* kPlatformVersion = "IOS 11,4,402,265";

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = qelhost::parseHostOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "qel: %s\n(qel --help lists the options)\n", error.c_str());
        return 1;
    }
    if (options->showVersion) {
        std::printf("qel runtime %s\nplayer %s (%s)\n", kRuntimeVersion, kPlayerVersion, kPlatformVersion);
        return 0;
    }
    if (options->showHelp) {
        std::fputs(qelhost::hostUsageText(), stdout);
        return 0;
    }
    try {
        return qelapp::runHost(*options);
    } catch (const std::bad_alloc&) {
        // Memory ran out outside the player's guarded entries.
        std::fflush(stdout);
        std::fputs("qel: out of memory\n", stderr);
        return 1;
    }
}
