#pragma once
// Helpers for the player-kit tests: owning wrappers for heap texts.

#include <memory>
#include <string>

#include "gc/SystemAlloc.h"

namespace kittest {

struct SystemFreeDeleter {
    void operator()(void* p) const { QzGC::systemFree(p); }
};
using HeapText = std::unique_ptr<char, SystemFreeDeleter>;
using HeapUnits = std::unique_ptr<char16_t, SystemFreeDeleter>;

inline std::string str(const HeapText& t) { return t ? std::string(t.get()) : std::string("<null>"); }
inline std::u16string ustr(const char16_t* u) { return u ? std::u16string(u) : std::u16string(u"<null>"); }
inline std::u16string ustr(const HeapUnits& u) { return ustr(u.get()); }

} // namespace kittest
