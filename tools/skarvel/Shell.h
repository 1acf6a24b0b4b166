// The VM alone: a core with the built-in block and the shell's block, into
// whose domain script blocks are loaded and run one after the other.
#pragma once

#include "vm/AvmCore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace skarvel {

struct ShellOptions {
    bool debugger = false;
    bool verifyAll = false;
    bool typedBodies = true;   // --exec typed (the default) or interp
    uint32_t heapLimitMB = 0; // 0: no limit
    double timeoutSeconds = 0; // 0: none
    bool debug = false;        // the line debugger, commands from stdin
    int32_t astrace = 0;       // the debugger's trace level
    uint32_t verboseFlags = 0; // applied once the built-in blocks are loaded
    std::string verboseOnly;
};

class ShellCore : public AvmCore {
public:
    ShellCore(QzGC::GC* gc, const ShellOptions& options);

    Toplevel* createToplevel(AbcEnv* abcEnv) override;
    int32_t defaultApiVersion() override;
    void handleInterrupt(Toplevel* toplevel, int32_t reason) override;
    [[noreturn]] void handleStackOverflow(Toplevel* toplevel) override;
    void setStackBase() override;
    Debugger* createDebugger(int32_t option) override;

    // Starts the core and loads the shell's block; false (with a message on
    // standard error) when that fails.
    bool start();
    // Loads and runs one ABC block; false after reporting an uncaught error.
    bool runAbc(const std::vector<uint8_t>& abc, const std::string& what);
    // Every DoABC block of a movie in tag order, then its document class.
    bool runSwf(const std::vector<uint8_t>& swf, const std::string& what);

private:
    // Stack kept below the limit for reporting an overflow.
    static constexpr uintptr_t kOverflowReserve = 128 * 1024;
    bool inStackOverflow_ = false;
    // Time-outs seen: the first is catchable, every later one is not.
    int32_t timeouts_ = 0;
    // Nesting of uncaught-error reports (an error's text may throw).
    int32_t reportDepth_ = 0;
    // Runs `work` inside a try frame; reports an uncaught exception.
    template <class F>
    bool guarded(F&& work);
    void reportUncaught(Exception* e);
    ScriptEnv* load(const uint8_t* bytes, uint32_t length);
    bool construct(const std::string& qualifiedName, ScriptEnv* where);

    ShellOptions options_;
    Toplevel* toplevel_ = nullptr;
    // Held by the core itself, which is a conservatively scanned root.
    CodeContext* codeContext_ = nullptr;
};

} // namespace skarvel
