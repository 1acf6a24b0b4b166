#include "vm/builtins/PcreAdapter.h"

#include "gc/FixedMalloc.h"
#include "vm/AvmCore.h"
#include "vm/Toplevel.h"

#include <mutex>
#include <pcre.h>

namespace skarvel {

namespace {

// Set by the stack guard when compiling found the stack below the limit; the
// error is raised once PCRE has returned and released its memory.
thread_local bool tGuardTripped = false;

// Bytes of machine stack one level of match recursion takes (measured from
// the library, with a margin).
size_t gFrameSize = 0;

int stackGuard() {
    Toplevel* toplevel = AvmCore::currentToplevel();
    if (!toplevel)
        return 0;
    if (AvmCore::stackPointer() < toplevel->core()->stackLimit) {
        tGuardTripped = true;
        return 1;
    }
    return 0;
}

// Publishes the toplevel to the thread for the duration of one PCRE call.
class ToplevelScope {
public:
    explicit ToplevelScope(Toplevel* toplevel) { AvmCore::setCurrentToplevel(toplevel); }
    ~ToplevelScope() { AvmCore::setCurrentToplevel(nullptr); }
    ToplevelScope(const ToplevelScope&) = delete;
    ToplevelScope& operator=(const ToplevelScope&) = delete;
};

} // namespace

CompiledRegExp::~CompiledRegExp() {
    if (code_)
        pcre_free(code_);
    code_ = nullptr;
}

void PcreAdapter::init() {
    static std::once_flag once;
    std::call_once(once, [] {
        pcre_malloc = QzGC::poolMalloc;
        pcre_free = QzGC::poolFree;
        pcre_stack_malloc = QzGC::poolMalloc;
        pcre_stack_free = QzGC::poolFree;
        pcre_stack_guard = stackGuard;
        // With the special arguments the library reports its frame size
        // (negated); recursion on the heap reports nothing we need.
        int stackRecurse = 0;
        pcre_config(PCRE_CONFIG_STACKRECURSE, &stackRecurse);
        if (stackRecurse) {
            int frame = -pcre_exec(nullptr, nullptr, nullptr, -999, -999, 0, nullptr, 0);
            gFrameSize = frame > 0 ? size_t(frame) + size_t(frame) / 2 : 2048;
        }
    });
}

real_pcre* PcreAdapter::compile(Toplevel* toplevel, const char* pattern, int32_t options) {
    const char* error = nullptr;
    int errorOffset = 0;
    pcre* code;
    tGuardTripped = false;
    {
        ToplevelScope scope(toplevel);
        code = pcre_compile(pattern, options, &error, &errorOffset, nullptr);
    }
    if (tGuardTripped) {
        tGuardTripped = false;
        if (code)
            pcre_free(code);
        code = nullptr;
        if (toplevel)
            toplevel->core()->reportStackOverflow(toplevel);
    }
    return code;
}

int32_t PcreAdapter::exec(Toplevel* toplevel, const real_pcre* code, const char* subject, int32_t length,
                          int32_t start, int32_t* ovector) {
    if (!code || start < 0 || start > length)
        return -1;
    pcre_extra extra{};
    AvmCore* core = toplevel ? toplevel->core() : nullptr;
    if (gFrameSize) {
        // The library recurses on the machine stack: bound its depth by the
        // room left above the core's limit (native users without a core
        // assume a megabyte).
        uintptr_t sp = AvmCore::stackPointer();
        uintptr_t limit = core ? core->stackLimit : 0;
        size_t room = limit ? (sp > limit ? sp - limit : 0) : size_t(1) << 20;
        extra.flags = PCRE_EXTRA_MATCH_LIMIT_RECURSION;
        extra.match_limit_recursion = room / gFrameSize;
        if (extra.match_limit_recursion == 0) {
            if (core)
                core->reportStackOverflow(toplevel);
            return PCRE_ERROR_RECURSIONLIMIT;
        }
    }
    int rc;
    {
        ToplevelScope scope(toplevel);
        rc = pcre_exec(code, extra.flags ? &extra : nullptr, subject, length, start, PCRE_NO_UTF8_CHECK, ovector,
                       kOvectorSize);
    }
    if (rc == PCRE_ERROR_RECURSIONLIMIT && core)
        core->reportStackOverflow(toplevel);
    return rc;
}

int32_t PcreAdapter::nameTable(const real_pcre* code, int32_t& entrySize, const uint8_t*& table) {
    int count = 0, size = 0;
    const unsigned char* t = nullptr;
    if (!code || pcre_fullinfo(code, nullptr, PCRE_INFO_NAMECOUNT, &count) != 0 || count <= 0 ||
        pcre_fullinfo(code, nullptr, PCRE_INFO_NAMEENTRYSIZE, &size) != 0 ||
        pcre_fullinfo(code, nullptr, PCRE_INFO_NAMETABLE, &t) != 0 || !t)
        return 0;
    entrySize = size;
    table = t;
    return count;
}

} // namespace skarvel
