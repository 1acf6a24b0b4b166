#include "vm/BuiltinLibrary.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace skarvel {

namespace {
// Constant-initialised, so an install from a static initialiser of any other
// file is never undone.
std::atomic<const BuiltinLibrary*> gInstalled{nullptr};
} // namespace

void BuiltinLibrary::install(const BuiltinLibrary* library) { gInstalled.store(library, std::memory_order_release); }

bool BuiltinLibrary::isInstalled() { return gInstalled.load(std::memory_order_acquire) != nullptr; }

const BuiltinLibrary& BuiltinLibrary::get() {
    const BuiltinLibrary* library = gInstalled.load(std::memory_order_acquire);
    if (!library) {
        std::fprintf(stderr, "internal error: the built-in library is not linked into this program\n");
        std::abort();
    }
    return *library;
}

} // namespace skarvel
