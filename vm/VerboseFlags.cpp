/*
 * Turns a comma-separated text into a bit mask of VM categories plus a set of heap switches, which
 * applyTo() can then copy into a heap configuration.
 */
#include "vm/VerboseFlags.h"

#include "gc/GCHeapConfig.h"
#include "vm/AvmCore.h"

#include <cstring>

namespace skarvel {

// Only raises settings: a switch that is false leaves the value already in `config` untouched.
void VerboseHeapSwitches::applyTo(QzGC::GCHeapConfig& config) const {
    if (memstats)
        config.gcstats = true;
    if (occupancy)
        config.verbose = true;
}

uint32_t parseVerboseFlags(const char* text, std::string* unknown, VerboseHeapSwitches* heap) {
    static const struct {
        const char* name;
        uint32_t bit;
    } kCategories[] = {
        {"builtins", AvmCore::VB_builtins}, {"parse", AvmCore::VB_parse},   {"verify", AvmCore::VB_verify},
        {"interp", AvmCore::VB_interp},     {"traits", AvmCore::VB_traits}, {"execpolicy", AvmCore::VB_execpolicy},
    };
    uint32_t flags = 0;
    if (!text)
        return 0;
    // The NUL terminator counts as a control character too. Without the unsigned cast, bytes from
    // 0x80 up would be negative where char is signed and would end the text.
    auto atEnd = [](const char* p) { return static_cast<unsigned char>(*p) < ' '; };
    const char* p = text;
    while (!atEnd(p)) {
        const char* start = p;
        while (!atEnd(p) && *p != ',')
            p++;
        const std::string token(start, size_t(p - start));
        if (*p == ',')
            p++;
        if (token.empty())
            continue;
        // The comparison is cut to the token's length, so "int" does not match "interp".
        auto startsWith = [&](const char* name) { return token.compare(0, std::strlen(name), name) == 0; };
        bool matched = false;
        for (const auto& c : kCategories) {
            if (startsWith(c.name)) {
                flags |= c.bit;
                matched = true;
            }
        }
        // Stands in when the caller passed no `heap`, so the heap names still count as matched.
        VerboseHeapSwitches local;
        VerboseHeapSwitches& h = heap ? *heap : local;
        if (startsWith("memstats")) {
            h.memstats = true;
            matched = true;
        } else if (startsWith("occupancy")) {
            h.occupancy = true;
            matched = true;
        } else if (startsWith("sweep")) {
            h.sweep = true;
            matched = true;
        }
        if (!matched && unknown)
            *unknown = token;
    }
    return flags;
}

} // namespace skarvel
