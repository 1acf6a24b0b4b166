// qelpack: makes an application bundle from a descriptor and its movie.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/host/BundlePacker.h"

namespace {

void usage(FILE* out) {
    std::fputs("Usage: qelpack application.xml BUNDLE-DIR [--movies DIR]\n"
               "       qelpack --bare movie.swf BUNDLE-DIR\n"
               "\n"
               "Writes BUNDLE-DIR with META-INF/QEL/application.xml, the Info.plist keys the\n"
               "descriptor implies, and the movie its <initialWindow><content> names (looked up\n"
               "beside the descriptor, or in DIR). --bare packs a movie with default settings.\n",
               out);
}

} // namespace

int main(int argc, char** argv) {
    std::string descriptor, bundle, movies, bare;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (a == "--movies" && i + 1 < argc) movies = argv[++i];
        else if (a == "--bare" && i + 1 < argc) bare = argv[++i];
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "qelpack: unknown option '%s'\n", a.c_str());
            usage(stderr);
            return 1;
        } else if (bare.empty() && descriptor.empty()) descriptor = a;
        else if (bundle.empty()) bundle = a;
        else {
            usage(stderr);
            return 1;
        }
    }
    if (bundle.empty() || (bare.empty() && descriptor.empty())) {
        usage(stderr);
        return 1;
    }
    qelhost::PackResult r;
    if (!bare.empty()) {
        r = qelhost::packBareMovie(bare, bundle);
    } else {
        if (movies.empty()) movies = std::filesystem::path(descriptor).parent_path().string();
        if (movies.empty()) movies = ".";
        r = qelhost::packBundle(descriptor, movies, bundle);
    }
    if (!r.ok) {
        std::fprintf(stderr, "qelpack: %s\n", r.error.c_str());
        return 1;
    }
    return 0;
}
