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

void* BuiltinLibrary::compileNamePattern(const char*, std::string& error) const {
    error = "regular expressions are not available";
    return nullptr;
}

bool BuiltinLibrary::matchNamePattern(const void*, const char*, int32_t) const { return false; }

void BuiltinLibrary::releaseNamePattern(void*) const {}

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
