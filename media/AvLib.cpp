/*
 * Opens the five media libraries at run time and fills one table of function pointers, which the
 * rest of the program calls through. avLibIfPresent does the binding and reports failure as null;
 * av builds on it for callers that cannot go on without the libraries.
 */
#include "media/AvLib.h"

#include "player/kit/LibraryBinder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qelmedia {

namespace {
// The file the headers were built against: "libavcodec.so.59" and so on.
std::string soname(const char* base, unsigned major) {
    return std::string(base) + ".so." + std::to_string(major);
}
} // namespace

const AvLib* avLibIfPresent() {
    // The static initializer runs once, even with several threads calling, and its result is kept:
    // after a failure later calls return null without another try.
    static const AvLib* lib = []() -> const AvLib* {
        static AvLib l;
        const char* consequence = "H.264, AAC and HLS do not play";
        coreplayer::LibraryBinder util(soname("libavutil", LIBAVUTIL_VERSION_MAJOR).c_str(), consequence);
        coreplayer::LibraryBinder codec(soname("libavcodec", LIBAVCODEC_VERSION_MAJOR).c_str(), consequence);
        coreplayer::LibraryBinder format(soname("libavformat", LIBAVFORMAT_VERSION_MAJOR).c_str(), consequence);
        coreplayer::LibraryBinder resample(soname("libswresample", LIBSWRESAMPLE_VERSION_MAJOR).c_str(), consequence);
        coreplayer::LibraryBinder scale(soname("libswscale", LIBSWSCALE_VERSION_MAJOR).c_str(), consequence);
// Each list macro from the header expands to one bind per function, using the same name for the
// member and for the symbol looked up.
#define QEL_AV_BIND_UTIL(name) util.bind(l.name, #name);
#define QEL_AV_BIND_CODEC(name) codec.bind(l.name, #name);
#define QEL_AV_BIND_FORMAT(name) format.bind(l.name, #name);
#define QEL_AV_BIND_RESAMPLE(name) resample.bind(l.name, #name);
#define QEL_AV_BIND_SCALE(name) scale.bind(l.name, #name);
        QEL_AVUTIL_FUNCTIONS(QEL_AV_BIND_UTIL)
        QEL_AVCODEC_FUNCTIONS(QEL_AV_BIND_CODEC)
        QEL_AVFORMAT_FUNCTIONS(QEL_AV_BIND_FORMAT)
        QEL_SWRESAMPLE_FUNCTIONS(QEL_AV_BIND_RESAMPLE)
        QEL_SWSCALE_FUNCTIONS(QEL_AV_BIND_SCALE)
        const bool ready = util.ready() && codec.ready() && format.ready() && resample.ready() && scale.ready();
        // One library not ready makes the whole result null, so callers never get a partly filled
        // table.
        return ready ? &l : nullptr;
    }();
    return lib;
}

const AvLib& av() {
    const AvLib* lib = avLibIfPresent();
    if (!lib) {
        std::fprintf(stderr, "qel: libavformat, libavcodec, libswresample and libswscale are needed and cannot be opened\n");
        std::abort();
    }
    return *lib;
}

} // namespace qelmedia
