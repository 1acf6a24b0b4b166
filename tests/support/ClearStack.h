// Overwrites dead stack below the caller, so that stale copies of pointers
// left by earlier calls do not pin or keep objects a collection should free.
#pragma once

#include <cstring>

namespace qeltest {

__attribute__((noinline)) inline void clearStack() {
    volatile char buf[32768];
    std::memset(const_cast<char*>(buf), 0, sizeof buf);
    asm volatile("" : : "r"(buf) : "memory");
}

} // namespace qeltest
