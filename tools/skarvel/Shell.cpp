#include "tools/skarvel/Shell.h"

#include "tools/skarvel/ShellDebugger.h"
#include "tools/skarvel/ShellNatives.h"

#include "shell/ShellNatives.h"
#include "gc/VMPI.h"
#include "vm/AbcEnv.h"
#include "vm/BuiltinClassIds.h"
#include "vm/BuiltinTraits.h"
#include "vm/CallStackEntry.h"
#include "vm/ClassClosure.h"
#include "vm/CodeContext.h"
#include "vm/Domain.h"
#include "vm/ErrorObject.h"
#include "vm/Exception.h"
#include "vm/MethodEnv.h"
#include "vm/Multiname.h"
#include "vm/NativeTableLoader.h"
#include "vm/ScriptBuffer.h"
#include "vm/StackOverflowError.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/Utf8String.h"
#include "vm/builtins/MultiByteText.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace skarvel {

namespace {

class StderrStream : public OutputStream {
public:
    void write(const char* text) override { std::fputs(text, stderr); }
    void write(const void* bytes, size_t count) override { std::fwrite(bytes, 1, count, stderr); }
};
StderrStream stderrStream;

class ShellCodeContextCreator : public CodeContextCreator {
public:
    CodeContext* create(DomainEnv* domainEnv, const CompatibilityFlags* flags) override {
        return new (QzGC::GC::GetGC(domainEnv)) CodeContext(domainEnv, flags);
    }
};

std::string utf8(String* s) {
    if (!s)
        return "null";
    Utf8String u(s);
    return std::string(u.c_str(), size_t(u.length()));
}

uint32_t u32le(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// The shell's toplevel converts multi-byte text through the platform's code
// pages, as the player's does.
class ShellToplevel final : public Toplevel {
public:
    explicit ShellToplevel(AbcEnv* abcEnv) : Toplevel(abcEnv) {}
    uint32_t codePageForCharSet(String* charSet) override { return codePageForCharSetName(charSet); }
    String* readMultiByte(uint32_t codePage, uint32_t length, DataInput* input) override {
        return readCodePageText(core(), codePage, length, input);
    }
    void writeMultiByte(uint32_t codePage, String* value, DataOutput* output) override {
        writeCodePageText(codePage, value, output);
    }
};

} // namespace

ShellCore::ShellCore(QzGC::GC* gc, const ShellOptions& options) : AvmCore(gc, 0), options_(options) {
    setConsoleStream(&stderrStream);
    verifyAll = options.verifyAll;
    typedBodies = options.typedBodies;
}

Toplevel* ShellCore::createToplevel(AbcEnv* abcEnv) { return new (gc) ShellToplevel(abcEnv); }

int32_t ShellCore::defaultApiVersion() { return apiValue(kApiCount - 1, apiSeries); }

void ShellCore::handleInterrupt(Toplevel* toplevel, int32_t reason) {
    if (reason != kScriptTimeout || !toplevel)
        return;
    if (timeouts_++ == 0)
        toplevel->throwError(1502);
    // The script went on after its first time-out (a catch took it): this
    // one no handler may catch, so the run ends.
    ClassClosure* errorClass = toplevel->getBuiltinClass(kErrorClassId);
    Atom argv[3] = {errorClass->toAtom(), formatErrorMessageV(1503)->toAtom(), intToAtom(1503)};
    Exception* e = new (gc) Exception(this, errorClass->construct(2, argv));
    e->setUncatchable();
    throwException(e);
}

// The error is built with the limit lowered into the reserve below it, so
// that constructing it cannot overflow again; the limit is back in place
// before the error unwinds.
void ShellCore::handleStackOverflow(Toplevel* toplevel) {
    if (inStackOverflow_ || !toplevel) {
        std::fprintf(stderr, "skarvel: stack overflow while reporting a stack overflow\n");
        std::fflush(stdout);
        std::_Exit(1);
    }
    inStackOverflow_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inStackOverflow_};
    throwStackOverflowError(this, kOverflowReserve, [&] { return toplevel->getBuiltinClass(kErrorClassId); });
}

void ShellCore::setStackBase() {
    if (void* low = QzGC::currentThreadStackLow()) {
        // Room below the limit for the native code that reports the overflow.
        uintptr_t limit = reinterpret_cast<uintptr_t>(low) + 2 * kOverflowReserve;
        minStack = limit;
        setStackLimit(limit);
    }
}

template <class F>
bool ShellCore::guarded(F&& work) {
    ExceptionFrame ef;
    ef.beginTry(this);
    ef.catchAction = ExceptionFrame::kCatchActionReport;
    try {
        work();
        ef.endTry();
        return true;
    } catch (const ScriptUnwind&) {
        ef.beginCatch();
        reportUncaught(exceptionAddr());
        return false;
    }
}

void ShellCore::reportUncaught(Exception* e) {
    // Making the text runs script (toString), which may throw in turn: that
    // error is reported instead, and one whose own text throws again ends
    // the report with a fixed line.
    if (reportDepth_ >= 2) {
        std::fprintf(stderr, "skarvel: uncaught exception (its text could not be made)\n");
        return;
    }
    String* text = nullptr;
    reportDepth_++;
    bool ok = guarded([&] {
        // The error's own text and, with a debugger, its stack trace.
        if (ScriptObject* obj = atomToScriptObject(e->atom)) {
            if (traits && traits->error_itraits && isType(e->atom, traits->error_itraits))
                text = static_cast<ErrorObject*>(obj)->getStackTrace();
        }
        if (!text)
            text = atomToString(e->atom);
    });
    reportDepth_--;
    if (!ok)
        return;
    std::string out = utf8(text);
    if (e->stackTrace && out.find("\n") == std::string::npos) {
        String* trace = e->stackTrace->format(this);
        if (trace && trace->length() > 0)
            out += "\n" + utf8(trace);
    }
    std::fprintf(stderr, "%s\n", out.c_str());
}

Debugger* ShellCore::createDebugger(int32_t option) {
    if (!option)
        return nullptr;
    auto* d = new (gc, QzGC::GC::kExact | QzGC::GC::kContainsPointers)
        ShellDebugger(this, options_.debug ? stdin : nullptr);
    d->setTraceLevel(options_.astrace);
    return d;
}

bool ShellCore::start() {
    bool ok = guarded([&] {
        initBuiltinPool(options_.debugger || options_.debug || options_.astrace ? 1 : 0);
        ShellCodeContextCreator creator;
        toplevel_ = initToplevel(creator);
        codeContext_ = new (gc) CodeContext(toplevel_->domainEnv(), defaultCompatibility);
        NativeTableLoader loader(this, shell_uriList, shell_abcData, shell_abcLength, shell_methodCount,
                                 shell_classCount);
        loader.indexClasses(shell_classTable);
        loader.indexMethods(shell_methodTable);
        ScriptBuffer* code = ScriptBuffer::createReadOnly(gc, shell_abcData, shell_abcLength);
        ScriptEnv* env = handleActionBlock(code, toplevel_, &loader, codeContext_, defaultApiVersion());
        Atom argv[1] = {env->initGlobal()->toAtom()};
        env->coerceEnter(0, argv);
    });
    if (!ok) {
        std::fprintf(stderr, "skarvel: the built-in library did not start\n");
        return false;
    }
    // Traces cover the programs, not the built-in blocks.
    verboseFlags = options_.verboseFlags;
    verboseOnly = options_.verboseOnly.empty() ? nullptr : options_.verboseOnly.c_str();
    if (options_.debug && debugger)
        static_cast<ShellDebugger*>(debugger)->readStartupCommands();
    return true;
}

ScriptEnv* ShellCore::load(const uint8_t* bytes, uint32_t length) {
    ScriptBuffer* code = ScriptBuffer::createCopy(gc, bytes, length);
    ScriptEnv* env = handleActionBlock(code, toplevel_, nullptr, codeContext_, defaultApiVersion());
    Atom argv[1] = {env->initGlobal()->toAtom()};
    env->coerceEnter(0, argv);
    return env;
}

bool ShellCore::runAbc(const std::vector<uint8_t>& abc, const std::string&) {
    return guarded([&] { load(abc.data(), uint32_t(abc.size())); });
}

bool ShellCore::construct(const std::string& qualifiedName, ScriptEnv* where) {
    size_t dot = qualifiedName.rfind('.');
    std::string pkg = dot == std::string::npos ? "" : qualifiedName.substr(0, dot);
    std::string name = dot == std::string::npos ? qualifiedName : qualifiedName.substr(dot + 1);
    Namespace* ns = internNamespace(newNamespaceForURI(internStringUTF8(pkg.c_str()), Namespace::kPublic));
    Multiname mn(ns, internStringUTF8(name.c_str()));
    ScriptObject* global = where->finddef(&mn);
    Atom cls = toplevel_->getProperty(global->toAtom(), &mn, global->vtable.value());
    ScriptObject* obj = atomToScriptObject(cls);
    if (!obj)
        toplevel_->throwTypeError(1007);
    Atom argv[1] = {cls};
    obj->construct(0, argv);
    return true;
}

bool ShellCore::runSwf(const std::vector<uint8_t>& swf, const std::string& what) {
    if (swf.size() < 8 || !((swf[0] == 'F' || swf[0] == 'C') && swf[1] == 'W' && swf[2] == 'S')) {
        std::fprintf(stderr, "skarvel: %s: not a SWF movie (or a compression this shell does not read)\n", what.c_str());
        return false;
    }
    uint32_t total = u32le(&swf[4]);
    std::vector<uint8_t> body;
    if (swf[0] == 'F') {
        body.assign(swf.begin() + 8, swf.end());
    } else {
        if (total < 8 || total > (1u << 30)) {
            std::fprintf(stderr, "skarvel: %s: bad movie length\n", what.c_str());
            return false;
        }
        body.resize(total - 8);
        uLongf outLen = body.size();
        int rc = uncompress(body.data(), &outLen, swf.data() + 8, uLong(swf.size() - 8));
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            std::fprintf(stderr, "skarvel: %s: the compressed movie is corrupt\n", what.c_str());
            return false;
        }
        body.resize(outLen);
    }
    // Skip the frame rectangle, frame rate and frame count.
    if (body.empty()) {
        std::fprintf(stderr, "skarvel: %s: truncated movie\n", what.c_str());
        return false;
    }
    size_t rectBits = 5 + 4 * size_t(body[0] >> 3);
    size_t pos = (rectBits + 7) / 8 + 4;
    std::vector<std::pair<const uint8_t*, uint32_t>> blocks;
    std::string documentClass;
    bool truncated = false;
    while (pos + 2 <= body.size()) {
        uint16_t head = uint16_t(body[pos] | (body[pos + 1] << 8));
        pos += 2;
        uint32_t code = head >> 6, len = head & 0x3F;
        if (len == 0x3F) {
            if (pos + 4 > body.size()) {
                truncated = true;
                break;
            }
            len = u32le(&body[pos]);
            pos += 4;
        }
        if (len > body.size() - pos) {
            truncated = true;
            break;
        }
        const uint8_t* p = &body[pos];
        if (code == 0)
            break;
        if (code == 72) {
            blocks.emplace_back(p, len);
        } else if (code == 82 && len >= 4) {
            const uint8_t* end = p + len;
            const uint8_t* q = p + 4;
            while (q < end && *q)
                q++;
            if (q < end)
                blocks.emplace_back(q + 1, uint32_t(end - q - 1));
        } else if (code == 76 && len >= 2) {
            const uint8_t* end = p + len;
            uint32_t count = uint32_t(p[0] | (p[1] << 8));
            const uint8_t* q = p + 2;
            for (uint32_t i = 0; i < count && q + 2 < end; i++) {
                uint16_t id = uint16_t(q[0] | (q[1] << 8));
                const uint8_t* s = q + 2;
                const uint8_t* z = s;
                while (z < end && *z)
                    z++;
                if (z >= end)
                    break;
                if (id == 0)
                    documentClass.assign(reinterpret_cast<const char*>(s), size_t(z - s));
                q = z + 1;
            }
        }
        pos += len;
    }
    if (truncated) {
        std::fprintf(stderr, "skarvel: %s: truncated movie\n", what.c_str());
        return false;
    }
    // The movie's code runs with the compatibility flags of its SWF version,
    // as in the player: group 0 below version 10, then one group a version
    // up to group 8 from version 17.
    int32_t version = swf[3];
    int32_t group = version < 10 ? 0 : std::min(version - 9, 8);
    CodeContext* shellContext = codeContext_;
    bool ok = guarded([&] {
        codeContext_ = new (gc) CodeContext(toplevel_->domainEnv(), newCompatibilityFlags(group));
        ScriptEnv* last = nullptr;
        for (auto& [bytes, len] : blocks)
            last = load(bytes, len);
        if (!documentClass.empty() && last)
            construct(documentClass, last);
    });
    codeContext_ = shellContext;
    return ok;
}

} // namespace skarvel

void shell_print(skarvel::MethodEnv* env, skarvel::Atom* rest, int32_t restCount) {
    skarvel::AvmCore* core = env->core();
    std::string line;
    for (int32_t i = 0; i < restCount; i++) {
        if (i)
            line += ' ';
        line += skarvel::utf8(core->atomToString(rest[i]));
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}
