#include "player/kit/LibraryBinder.h"

#include <dlfcn.h>

#include <cstdio>

namespace coreplayer {

LibraryBinder::LibraryBinder(const char* file, const char* consequence) : file_(file), consequence_(consequence) {
    // A program that links the library itself (a test, a fuzz target) gets
    // the copy already loaded.
    handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        openError_ = why ? why : "unknown error";
    }
}

void* LibraryBinder::find(const char* symbol) const { return handle_ ? dlsym(handle_, symbol) : nullptr; }

bool LibraryBinder::ready() const {
    if (!handle_) {
        std::fprintf(stderr, "qel: cannot open %s (%s): %s\n", file_.c_str(), openError_.c_str(), consequence_.c_str());
        return false;
    }
    if (!complete_) {
        std::fprintf(stderr, "qel: %s lacks an entry this program needs: %s\n", file_.c_str(), consequence_.c_str());
        return false;
    }
    return true;
}

} // namespace coreplayer
