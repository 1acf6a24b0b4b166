#pragma once
// SDL2 is opened at its first use, by the window or the audio output, so that
// a run that asks for neither never loads it.
#include <dlfcn.h>

#include <string>

namespace qelapp {

// The library, opened once; null, with the reason in `error`, when it cannot be.
inline void* sdlLibrary(std::string& error) {
    static void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    static const std::string why = lib ? std::string() : std::string("cannot load SDL2: ") + dlerror();
    error = why;
    return lib;
}

} // namespace qelapp

// Fills the member of table `t` named after an SDL function from `lib`;
// `all` turns false when one is missing.
#define QEL_SDL_LOAD(name) all = (t.name = reinterpret_cast<decltype(t.name)>(dlsym(lib, #name))) != nullptr && all;
