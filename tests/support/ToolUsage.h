// The arguments of a test support program: "--help" or "-h" prints its
// usage on standard output and ends it with status 0; arguments that do not
// fit print the usage on standard error and end it with status 1. So no
// program takes "--help" for the name of a file to write.
#pragma once

#include <cstdio>
#include <cstring>

namespace qeltest {

// -1 when the program goes on, else the status it ends with. Only the
// first `scanned` arguments are looked at for "--help" (all by default):
// a program that runs a command leaves the command's own alone.
inline int checkToolArguments(int argc, char** argv, bool argumentsFit, const char* usage, int scanned = -1) {
    const int last = scanned < 0 || scanned >= argc ? argc - 1 : scanned;
    for (int i = 1; i <= last; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: %s\n", usage);
            return 0;
        }
    if (argumentsFit) return -1;
    std::fprintf(stderr, "usage: %s\n", usage);
    return 1;
}

} // namespace qeltest
