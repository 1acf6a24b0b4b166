// qel: the host program. Runs an application bundle or a bare SWF on Linux.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kRuntimeVersion = "3.4.0.2540";
constexpr const char* kPlayerVersion = "11,4,402,265";
constexpr const char* kPlatformVersion = "IOS 11,4,402,265";

void printUsage(FILE* out) {
    std::fprintf(out,
                 "Usage: qel [options] [bundle-dir | movie.swf]\n"
                 "\n"
                 "Runs an application bundle (a folder with META-INF/QEL/application.xml)\n"
                 "or a bare SWF movie.\n"
                 "\n"
                 "Options:\n"
                 "  --version        print the runtime and player versions and exit\n"
                 "  --help           print this text and exit\n");
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--version") == 0) {
            std::printf("qel runtime %s\nplayer %s (%s)\n", kRuntimeVersion, kPlayerVersion, kPlatformVersion);
            return 0;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            printUsage(stdout);
            return 0;
        }
        if (a[0] == '-') {
            std::fprintf(stderr, "qel: unknown option '%s'\n", a);
            printUsage(stderr);
            return 2;
        }
    }
    printUsage(stderr);
    return 2;
}
