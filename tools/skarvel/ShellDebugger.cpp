/*
 * Reads line commands from a stream and turns them into breakpoints, step requests and printed
 * state for the VM's debugger. Breakpoints on a source line are set in the loaded source files, or
 * wait in a pending list that is retried after each new block. Breakpoints on a method are names
 * compared in debugMethod, which raises a flag that stopRequested hands over. At a stop,
 * enterDebugger keeps reading until a command resumes. Once detached_ is set, by a null stream, by
 * quit or by the end of input there, later stops return at once.
 */
#include "tools/skarvel/ShellDebugger.h"

#include "vm/AvmCore.h"
#include "vm/CallStackEntry.h"
#include "vm/GCStringBuffer.h"
#include "vm/MethodEnv.h"
#include "vm/MethodInfo.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Utf8String.h"

#include <cstdlib>
#include <cstring>

namespace skarvel {

namespace {

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// FILE:LINE, the line after the last colon.
bool splitLocation(const std::string& where, std::string& file, int32_t& line) {
    size_t colon = where.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= where.size())
        return false;
    char* end = nullptr;
    long n = std::strtol(where.c_str() + colon + 1, &end, 10);
    // The whole rest must be a number from 1 up that fits int32_t. "Main.as:0" and "Main.as:12x"
    // fail here, and breakAt then takes the text as a method name.
    if (!end || *end || n <= 0 || n > 0x7FFFFFFF)
        return false;
    file = where.substr(0, colon);
    line = int32_t(n);
    return true;
}

} // namespace

ShellDebugger::ShellDebugger(AvmCore* core, std::FILE* in) : Debugger(core), in_(in), detached_(in == nullptr) {}

std::string ShellDebugger::text(String* s) {
    if (!s)
        return "";
    Utf8String u(s);
    // Copied out while `u` is alive, since the characters belong to that local.
    return std::string(u.c_str(), size_t(u.length()));
}

std::string ShellDebugger::text(Atom value) {
    GCStringBuffer buffer(core());
    buffer.writer().writeAtom(value);
    return text(buffer.toString());
}

// The results of command() are ignored, as nothing is stopped yet that could resume. The end of
// input returns without detaching, which is left to enterDebugger.
void ShellDebugger::readStartupCommands() {
    if (detached_)
        return;
    char buf[1024];
    while (std::fgets(buf, sizeof buf, in_)) {
        std::string line = trim(buf);
        if (line == "run")
            return;
        command(line, false);
    }
}

void ShellDebugger::processAbc(PoolObject* pool, const uint8_t* abc, size_t size) {
    Debugger::processAbc(pool, abc, size);
    std::vector<std::string> pending;
    // breakAt puts a location back on pendingLines_ when its file is still missing, so the list is
    // moved out first; a loop over the member itself would grow it during the walk.
    pending.swap(pendingLines_);
    for (const std::string& where : pending)
        breakAt(where, false);
}

void ShellDebugger::debugMethod(MethodEnv* env) {
    if (detached_ || methodBreaks_.empty())
        return;
    std::string name = text(env->method()->getMethodName(false));
    std::string qualified = text(env->method()->getMethodName(true));
    for (const std::string& m : methodBreaks_)
        if (m == name || m == qualified)
            stopNext_ = true;
}

bool ShellDebugger::stopRequested() {
    // Reading the flag clears it, so one matching method entry gives a single stop.
    bool stop = stopNext_;
    stopNext_ = false;
    return stop;
}

int32_t ShellDebugger::exceptionThrown(Exception*, bool) { return 0; }

void ShellDebugger::breakAt(const std::string& where, bool report) {
    std::string file;
    int32_t line = 0;
    if (!splitLocation(where, file, line)) {
        // The name is kept without checking that such a method exists; debugMethod compares it
        // with both the plain and the qualified name.
        methodBreaks_.push_back(where);
        if (report)
            std::printf("breakpoint at method %s\n", where.c_str());
        return;
    }
    bool known = false;
    for (int32_t a = 0; a < abcCount(); a++) {
        DebugAbcFile* abc = abcAt(a);
        for (int32_t s = 0; s < abc->sourceCount(); s++) {
            DebugSourceFile* src = abc->sourceAt(s);
            // The typed file may be just the tail of the stored path: "Main.as" matches
            // "/src/Main.as".
            if (!endsWith(text(src->name()), file))
                continue;
            known = true;
            // The first matching file that accepts the line ends the search; a refusal moves on to
            // the next file with the same ending.
            if (src->setBreakpoint(line)) {
                if (report)
                    std::printf("breakpoint at %s\n", where.c_str());
                return;
            }
        }
    }
    // Printed even when `report` is false, so a pending breakpoint whose file has arrived without
    // code at that line is dropped with a message instead of waiting on.
    if (known) {
        std::printf("no code at %s\n", where.c_str());
        return;
    }
    // Not loaded yet: set when a block with the file arrives.
    pendingLines_.push_back(where);
    if (report)
        std::printf("breakpoint at %s (pending)\n", where.c_str());
}

void ShellDebugger::deleteAt(const std::string& where) {
    std::string file;
    int32_t line = 0;
    bool removed = false;
    if (splitLocation(where, file, line)) {
        // Unlike breakAt, this has no early exit: the line is cleared in each matching file.
        for (int32_t a = 0; a < abcCount(); a++)
            for (int32_t s = 0; s < abcAt(a)->sourceCount(); s++) {
                DebugSourceFile* src = abcAt(a)->sourceAt(s);
                if (endsWith(text(src->name()), file) && src->clearBreakpoint(line))
                    removed = true;
            }
    }
    std::printf(removed ? "deleted %s\n" : "no breakpoint at %s\n", where.c_str());
}

void ShellDebugger::printLocation() {
    CallStackEntry* e = core()->callStack;
    std::string method = e && e->method ? text(e->method->getMethodName(true)) : "?";
    std::printf("stopped at %s:%d in %s\n", e && e->fileName ? text(e->fileName).c_str() : "?",
                e ? e->lineNumber : 0, method.c_str());
}

void ShellDebugger::printFrame(int32_t n) {
    DebugFrame* f = frameAt(n);
    if (!f) {
        std::printf("no frame %d\n", n);
        return;
    }
    std::printf("this = %s\n", text(f->thisValue()).c_str());
    // A register without a usable name, null or the core's undefined string, is shown by its
    // index, such as "$arg0".
    auto name = [&](int32_t reg, const char* fallback, int32_t i) {
        String* s = f->registerName(reg);
        return s && s != core()->kundefined ? text(s) : std::string(fallback) + std::to_string(i);
    };
    int32_t count = 0;
    if (ScriptObject* args = f->arguments(count))
        for (int32_t i = 0; i < count; i++)
            std::printf("arg %s = %s\n", name(i, "$arg", i).c_str(), text(args->getUintProperty(uint32_t(i))).c_str());
    // Parameters take the first registers and locals follow: with 2 parameters, local 0 is looked
    // up as register 2, while its fallback name stays "$local0".
    int32_t params = f->paramCount();
    if (ScriptObject* locals = f->locals(count))
        for (int32_t i = 0; i < count; i++)
            std::printf("local %s = %s\n", name(params + i, "$local", i).c_str(),
                        text(locals->getUintProperty(uint32_t(i))).c_str());
}

void ShellDebugger::printStack() {
    for (int32_t i = 0; i < frameCount(); i++) {
        DebugFrame* f = frameAt(i);
        DebugSourceFile* file = nullptr;
        int32_t line = 0;
        bool known = f->sourceLocation(file, line);
        String* method = f->methodName();
        std::printf("#%d %s", i, method ? text(method).c_str() : "?");
        if (known)
            std::printf(" (%s:%d)", text(file->name()).c_str(), line);
        std::printf("\n");
    }
}

bool ShellDebugger::command(const std::string& line, bool running) {
    std::string cmd = line, arg;
    size_t space = line.find(' ');
    if (space != std::string::npos) {
        cmd = line.substr(0, space);
        arg = trim(line.substr(space + 1));
    }
    if (cmd.empty() || cmd[0] == '#')
        return false;
    // Handled ahead of the `running` check, so breakpoints can be edited both before the start and
    // at a stop.
    if ((cmd == "break" || cmd == "b") && !arg.empty()) {
        breakAt(arg, true);
        return false;
    }
    if (cmd == "delete" && !arg.empty()) {
        deleteAt(arg);
        return false;
    }
    if (!running) {
        std::printf("not running: %s\n", line.c_str());
        return false;
    }
    if (cmd == "step" || cmd == "s") {
        stepInto();
        return true;
    }
    if (cmd == "next" || cmd == "n") {
        stepOver();
        return true;
    }
    if (cmd == "finish" || cmd == "out") {
        stepOut();
        return true;
    }
    // Makes no step request, unlike the three commands above.
    if (cmd == "continue" || cmd == "c")
        return true;
    if (cmd == "quit" || cmd == "q") {
        detached_ = true;
        return true;
    }
    if (cmd == "frame" || cmd == "f") {
        // atoi gives 0 for text that is no number, so "frame x" shows frame 0.
        printFrame(arg.empty() ? 0 : std::atoi(arg.c_str()));
        return false;
    }
    if (cmd == "bt" || cmd == "stack") {
        printStack();
        return false;
    }
    std::printf("unknown command: %s\n", line.c_str());
    return false;
}

void ShellDebugger::enterDebugger() {
    if (detached_)
        return;
    std::fflush(stdout);
    printLocation();
    char buf[1024];
    while (std::fgets(buf, sizeof buf, in_)) {
        if (command(trim(buf), true)) {
            std::fflush(stdout);
            return;
        }
    }
    // End of the commands: run to the end without stopping.
    detached_ = true;
}

} // namespace skarvel
