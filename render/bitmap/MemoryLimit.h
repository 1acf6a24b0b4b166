#pragma once

#include <cstdint>
#include <cstdlib>

namespace coreplayer {

// A memory bound the environment may set: variable `name` in megabytes
// (unset, empty or not above 0: `defaultMegabytes`), in bytes.
inline uint64_t memoryLimitFromEnvironment(const char* name, uint64_t defaultMegabytes)
{
    const char* v = std::getenv(name);
    const long long mb = v && *v ? std::strtoll(v, nullptr, 10) : 0;
    return (mb > 0 ? uint64_t(mb) : defaultMegabytes) << 20;
}

} // namespace coreplayer
