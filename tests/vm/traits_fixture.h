// A core with an empty block for hand-made traits, and the ABC loader for
// crafted blocks. There is no toplevel: rule violations show up on the
// console in the core's verify-only mode, and load errors as AbcLoadError.
#pragma once

#include "gc/GCRoot.h"
#include "tests/support/VmFixture.h"
#include "vm/AbcParser.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/Domain.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/ScriptBuffer.h"
#include "vm/ScriptObject.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace traitsTest {

using namespace skarvel;
using qeltest::AbcBuilder;

using TraitsCore = qeltest::BareCore;
using qeltest::TextSink;

class TraitsFixture : public qeltest::VmFixtureBase {
protected:
    // Collected objects the fixture holds: a conservatively scanned root.
    struct Held {
        PoolObject* pool = nullptr;
        Domain* domain = nullptr;
        ScriptBuffer* buffers[16] = {};
        void* objects[64] = {};
    };

    void SetUp() override {
        startHeap(collectorMode(), 512);
        held = new Held;
        root = new QzGC::GCRoot(gc, held, sizeof(Held));
        core = new TraitsCore(gc);
        core->setConsoleStream(&console);
        core->traits = &builtins;
        static const uint8_t kEmptyBlock[] = {0x10, 0x00, 0x2E, 0x00};
        held->buffers[0] = ScriptBuffer::createReadOnly(gc, kEmptyBlock, sizeof kEmptyBlock);
        held->pool = new (gc) PoolObject(core, held->buffers[0], kEmptyBlock + 4, 0);
    }
    void TearDown() override {
        core->traits = nullptr;
        delete core;
        delete root;
        delete held;
        stopHeap();
    }
    virtual int collectorMode() const { return QzGC::GCConfig::kDisabled; }

    // A hand-made type without a trait list (kept alive by the fixture).
    Traits* makeTraits(Traits* base, TraitsPosType kind = TRAITSTYPE_INSTANCE, const char* name = nullptr) {
        auto size = uint16_t(sizeof(ScriptObject));
        Traits* t = Traits::newTraits(held->pool, base, size, 0, nullptr, kind);
        if (name)
            t->setNames(core->newNamespaceForURI(core->internStringLatin1(""), Namespace::kPublic),
                        core->internStringLatin1(name));
        hold(t);
        return t;
    }
    void hold(void* p) {
        for (void*& slot : held->objects)
            if (!slot) {
                slot = p;
                return;
            }
        FAIL() << "fixture root full";
    }

    // Loads a crafted block into the fixture's domain.
    PoolObject* load(const AbcBuilder& b) {
        if (!held->domain)
            held->domain = Domain::newDomain(core, nullptr);
        bytes.push_back(b.build());
        const std::vector<uint8_t>& v = bytes.back();
        ScriptBuffer* buffer = ScriptBuffer::createCopy(gc, v.data(), uint32_t(v.size()));
        hold(buffer);
        PoolObject* pool = AbcParser::decodeAbc(core, buffer, nullptr, held->domain, nullptr, 0);
        hold(pool);
        return pool;
    }

    Held* held = nullptr;
    QzGC::GCRoot* root = nullptr;
    TraitsCore* core = nullptr;
    BuiltinTraits builtins;
    TextSink console;
};

} // namespace traitsTest
