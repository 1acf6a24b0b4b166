// The runtime's use of PCRE: its allocation goes to the fixed-size pool, the
// running toplevel is published to the thread while PCRE works so that its
// recursion stays inside the core's stack limit, and the compiled code lives
// in a collected holder that frees it when finalized.
#pragma once

#include "gc/GCObject.h"

#include <cstdint>

struct real_pcre;

namespace skarvel {

class Toplevel;

// Compiled code shared by RegExp objects and the core's compile cache; no
// code when the pattern was rejected.
class CompiledRegExp : public QzGC::RCObject {
public:
    explicit CompiledRegExp(real_pcre* code) : code_(code) {}
    ~CompiledRegExp() override;
    real_pcre* code() const { return code_; }

private:
    real_pcre* code_;
};

class PcreAdapter {
public:
    // Room for the whole match and 32 groups.
    static constexpr int32_t kOvectorSize = 99;
    static constexpr int32_t kUtf8 = 0x800;
    static constexpr int32_t kCaseless = 0x1;
    static constexpr int32_t kMultiline = 0x2;
    static constexpr int32_t kDotAll = 0x4;
    static constexpr int32_t kExtended = 0x8;

    // Installs the allocation hooks (once per process).
    static void init();

    // Null when PCRE rejects the pattern (NUL-terminated UTF-8). Raises the
    // core's stack overflow when compiling ran into the stack limit. A null
    // toplevel serves native users: limits then only mean no match.
    static real_pcre* compile(Toplevel* toplevel, const char* pattern, int32_t options);

    // PCRE's result: a negative number for no match (errors included),
    // otherwise one more than the highest group that took part (0 when the
    // vector is too small). `start` must be a character boundary in
    // 0..length. Raises the core's stack overflow when the match would
    // recurse past the stack limit.
    static int32_t exec(Toplevel* toplevel, const real_pcre* code, const char* subject, int32_t length,
                        int32_t start, int32_t* ovector);

    // The named groups: count, entry size and the table (a 16-bit
    // big-endian group number, then the NUL-terminated name).
    static int32_t nameTable(const real_pcre* code, int32_t& entrySize, const uint8_t*& table);
};

} // namespace skarvel
