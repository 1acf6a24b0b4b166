// skarvel: runs script blocks in the VM alone.
//
//   skarvel [options] file.abc|file.swf|file.as ...
//
// Blocks load in order into one domain and each entry script runs; a movie
// runs its DoABC blocks in tag order and then constructs its document class
// (SymbolClass id 0); a source file is compiled first. print() and trace()
// write a line to standard output. An uncaught error, a load error or a
// verify error is reported on standard error and the exit status is 1.
#include "tools/skarvel/Shell.h"

#include "shell/ShellNatives.h"
#include "vm/VmNatives.h"
#include "gc/GC.h"
#include "gc/GCEnterFrame.h"
#include "gc/GCHeap.h"
#include "tools/qelc/Compiler.h"
#include "vm/VerboseFlags.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The usage on standard error (bad arguments: status 1), or on standard
// output for --help.
int usage(FILE* out = stderr) {
    std::fprintf(out,
                 "Usage: skarvel [options] file.abc|file.swf|file.as ...\n"
                 "  --debugger        report errors with their message texts, as with a debugger\n"
                 "  --verify-all      verify every method of a block when it loads\n"
                 "  --exec FORM       how verified bodies run: typed (the default) or interp\n"
                 "  --heap-limit MB   the collected heap's hard limit\n"
                 "  --timeout S       interrupt a script that runs longer than S seconds\n"
                 "  --debug           line debugger: commands from standard input (break FILE:LINE|METHOD,\n"
                 "                    delete FILE:LINE, step, next, finish, continue, frame [N], bt, quit;\n"
                 "                    commands up to \"run\" are read before the program starts)\n"
                 "  --astrace N       trace methods (N > 0) and lines (N > 2); 2 and 4 add arguments\n"
                 "  --verbose LIST    trace categories: parse, verify, interp, traits, execpolicy, builtins;\n"
                 "                    heap switches: memstats (collector statistics), occupancy, sweep\n"
                 "  --verbose-only R  only for the methods the rules select (N, N-M, -N, %%regex%%, name)\n");
    return 1;
}

bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool readBytes(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Compiles a source file against the built-in blocks.
bool compileSource(const std::string& path, std::vector<uint8_t>& abc, bool debugInfo) {
    std::string text;
    if (!qelc::readFile(path, text)) {
        std::fprintf(stderr, "skarvel: cannot read %s\n", path.c_str());
        return false;
    }
    qelc::Compiler compiler;
    compiler.setDebugInfo(debugInfo);
    compiler.addImport("builtin.abc", std::vector<uint8_t>(vm_abcData, vm_abcData + vm_abcLength));
    compiler.addImport("shell.abc", std::vector<uint8_t>(shell_abcData, shell_abcData + shell_abcLength));
    compiler.addSource(path, text);
    if (!compiler.compile()) {
        std::fprintf(stderr, "%s", compiler.diagnostics().formatAll().c_str());
        return false;
    }
    abc = compiler.bytes();
    return true;
}

// Asks the core for an interrupt each time the run takes another period of
// its limit: the first time-out is catchable, the next one ends the run.
class Watchdog {
public:
    Watchdog(skarvel::AvmCore* core, double seconds) {
        if (seconds <= 0)
            return;
        thread_ = std::thread([this, core, seconds] {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!done_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stop_; }))
                core->requestInterrupt(skarvel::AvmCore::kScriptTimeout);
        });
    }
    ~Watchdog() {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool stop_ = false;
};

} // namespace

int main(int argc, char** argv) {
    skarvel::ShellOptions options;
    // "memstats", "occupancy" and "sweep" in the verbose list switch heap
    // diagnostics (memstats is the collector statistics of GCStats).
    skarvel::VerboseHeapSwitches heapSwitches;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--debugger")
            options.debugger = true;
        else if (a == "--verify-all")
            options.verifyAll = true;
        else if (a == "--exec" && i + 1 < argc) {
            std::string form = argv[++i];
            if (form != "typed" && form != "interp")
                return usage();
            options.typedBodies = form == "typed";
        } else if (a == "--debug")
            options.debug = true;
        else if (a == "--astrace" && i + 1 < argc)
            options.astrace = std::atoi(argv[++i]);
        else if (a == "--verbose" && i + 1 < argc) {
            std::string unknown;
            options.verboseFlags = skarvel::parseVerboseFlags(argv[++i], &unknown, &heapSwitches);
            if (!unknown.empty()) {
                std::fprintf(stderr, "skarvel: unknown verbose category %s\n", unknown.c_str());
                return usage();
            }
        } else if (a == "--verbose-only" && i + 1 < argc)
            options.verboseOnly = argv[++i];
        else if ((a == "--heap-limit" || a == "--timeout") && i + 1 < argc) {
            char* end = nullptr;
            double v = std::strtod(argv[++i], &end);
            if (!end || *end || v < 0)
                return usage();
            if (a == "--heap-limit")
                options.heapLimitMB = uint32_t(v);
            else
                options.timeoutSeconds = v;
        } else if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-')
            return usage();
        else
            files.push_back(a);
    }
    if (files.empty())
        return usage();

    QzGC::GCHeapConfig heapConfig;
    // As the player configures its heap: pages freed by a sweep stay
    // committed for the next allocations instead of going back after each
    // collection.
    heapConfig.returnMemory = false;
    // A script run takes its first megabytes all at once: as huge pages that
    // is one fault per 2 MB instead of one per page, and fewer TLB misses.
    heapConfig.hugePages = true;
    if (options.heapLimitMB)
        heapConfig.heapLimit = options.heapLimitMB * 256; // pages of 4 KiB
    heapSwitches.applyTo(heapConfig);
    QzGC::GCHeap::init(heapConfig);
    int status = 0;
    QzGC::EntryResult entry = QzGC::guardedEntry([&] {
        QzGC::GC gc(QzGC::GCHeap::getHeap(), QzGC::GCConfig());
        QzGC::GCScopedEnter enter(&gc);
        auto* core = new skarvel::ShellCore(&gc, options);
        // The player's collection threshold: a cycle allocates at least 768 pages.
        gc.policy().setLowerLimitCollectionThreshold(768);
        if (!core->start()) {
            status = 1;
        } else {
            for (const std::string& f : files) {
                std::vector<uint8_t> bytes;
                bool ok;
                if (endsWith(f, ".as") && !compileSource(f, bytes, options.debug)) {
                    ok = false;
                } else if (!endsWith(f, ".as") && !readBytes(f, bytes)) {
                    std::fprintf(stderr, "skarvel: cannot read %s\n", f.c_str());
                    ok = false;
                } else {
                    // The limit counts the script's run, not its compilation.
                    Watchdog watchdog(core, options.timeoutSeconds);
                    ok = endsWith(f, ".swf") ? core->runSwf(bytes, f) : core->runAbc(bytes, f);
                }
                if (!ok) {
                    status = 1;
                    break;
                }
            }
        }
        std::fflush(stdout);
#if !defined(__SANITIZE_ADDRESS__)
        // Nothing the shell's scripts hold needs finalizing, and the system
        // takes the heap back at once: tearing it down object by object
        // costs a short run a noticeable part of its time. The sanitizer
        // build tears down, so that its leak check sees every object go.
        std::fflush(stderr);
        std::_Exit(status);
#endif
        delete core;
    });
    if (entry != QzGC::EntryResult::kDone) {
        std::fprintf(stderr, "skarvel: out of memory\n");
        status = 1;
    }
    QzGC::GCHeap::destroy();
    return status;
}
