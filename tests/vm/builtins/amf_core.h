// A VM core with the built-in block and a toplevel, and AMF3 coders over a
// plain byte vector, for the AMF3 unit tests, fuzz target and benchmark.
// Header only: users link qel_vm_builtins and qel_vm.
#pragma once

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "tests/support/VmBlockCore.h"
#include "vm/Toplevel.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace amftest {

using namespace skarvel;

class AmfCore final : public qeltest::VmBlockCore {
public:
    explicit AmfCore(QzGC::GC* gc) : VmBlockCore(gc) {}

    // Loads the built-in block and makes the toplevel; null when that throws.
    Toplevel* start() { return VmBlockCore::start() ? toplevel : nullptr; }

    // Runs `work` in a try frame; false (with the error's id, or -1) when it threw.
    template <class F>
    bool guarded(F&& work, int32_t* errorId = nullptr) {
        if (VmBlockCore::guarded(std::forward<F>(work)))
            return true;
        if (errorId)
            *errorId = errorIdOf(lastError);
        return false;
    }

    int32_t errorIdOf(Atom error) {
        int32_t id = -1;
        guarded([&] { id = atomToInt32(toplevel->getPublicProperty(error, internConstantStringLatin1("errorID"))); });
        return id;
    }
};

// A process-wide heap, collector and started core, for programs that run
// many inputs through one VM (the fuzz target, the benchmark).
struct AmfSession {
    AmfSession() {
        QzGC::GCHeap::init();
        gc = new QzGC::GC(QzGC::GCHeap::getHeap(), QzGC::GCConfig());
        enter = new QzGC::GCScopedEnter(gc);
        core = new AmfCore(gc);
        if (!core->start())
            std::abort();
    }
    QzGC::GC* gc;
    QzGC::GCScopedEnter* enter;
    AmfCore* core;
};

class VectorWriter final : public Amf3Writer {
public:
    explicit VectorWriter(Toplevel* toplevel, size_t most = SIZE_MAX) : Amf3Writer(toplevel), limit(most) {}
    // Past `limit` bytes a write fails as a ByteArray's growth past its
    // bound does (Error 1000).
    void write(const void* buffer, uint32_t count) override {
        if (count > limit - bytes.size())
            toplevel()->throwMemoryError(1000);
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
    }
    std::vector<uint8_t> bytes;
    size_t limit;
};

class VectorReader final : public Amf3Reader {
public:
    VectorReader(Toplevel* toplevel, std::vector<uint8_t> data) : Amf3Reader(toplevel), bytes(std::move(data)) {}
    uint32_t available() override { return uint32_t(bytes.size() - position); }
    void read(void* buffer, uint32_t count) override {
        if (count > available())
            toplevel()->throwEOFError(2030);
        if (count)
            std::memcpy(buffer, bytes.data() + position, count);
        position += count;
    }
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// "0A 0B 01" and back.
inline std::string hexOf(const std::vector<uint8_t>& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < b.size(); i++) {
        if (i)
            s += ' ';
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

inline std::vector<uint8_t> bytesOf(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size() + 1 && i < hex.size(); i += 3)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

} // namespace amftest
