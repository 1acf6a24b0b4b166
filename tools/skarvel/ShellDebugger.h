// The shell's line-oriented debugger: commands from a stream (stdin), output
// to standard output. Before the program runs it reads commands up to "run";
// whenever execution stops it reads commands until one resumes.
//
//   break FILE:LINE | break METHOD   delete FILE:LINE
//   step | next | finish | continue  frame [N] | bt | quit
#pragma once

#include "vm/Debugger.h"

#include <cstdio>
#include <string>
#include <vector>

namespace skarvel {

class ShellDebugger final : public Debugger {
public:
    // Allocate with kExact | kContainsPointers. `in` null: never stops.
    ShellDebugger(AvmCore* core, std::FILE* in);

    void enterDebugger() override;
    int32_t exceptionThrown(Exception* exception, bool willBeCaught) override;
    void debugMethod(MethodEnv* env) override;
    void processAbc(PoolObject* pool, const uint8_t* abc, size_t size) override;
    bool stopRequested() override;

    // The commands before the program runs (up to "run" or the end).
    void readStartupCommands();

private:
    // True when the command resumes execution.
    bool command(const std::string& line, bool running);
    void breakAt(const std::string& where, bool report);
    void deleteAt(const std::string& where);
    void printFrame(int32_t n);
    void printStack();
    void printLocation();
    std::string text(Atom value);
    std::string text(String* s);

    std::FILE* in_;
    bool detached_;
    bool stopNext_ = false;
    std::vector<std::string> pendingLines_;   // FILE:LINE not yet loaded
    std::vector<std::string> methodBreaks_;
};

} // namespace skarvel
