// The VM's ABC parser on damaged blocks: every input either loads or fails
// with a load error; a block that loads has its strings, multinames and type
// names decoded once more. Seeds: a compiler test block and a crafted one.
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "tests/support/AbcBuilder.h"
#include "tests/support/LoadingCore.h"
#include "tests/tools/qelc/AbcTestBlocks.h"
#include "tools/qelc/AbcWriter.h"
#include "vm/AbcParser.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/Domain.h"
#include "vm/PoolObject.h"
#include "vm/ScriptBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace skarvel;

using FuzzCore = qeltest::LoadingCore;

const std::vector<std::vector<uint8_t>>& seeds() {
    static const std::vector<std::vector<uint8_t>> s = [] {
        std::vector<std::vector<uint8_t>> v;
        v.push_back(qelc::abc::writeAbc(qelc::abc::testing::sampleBlock()));
        qeltest::AbcBuilder b = qeltest::AbcBuilder::withObjectClass();
        b.addClass("Sub", b.instances[0].name, 0);
        b.addMethodWithBody({0xD0, 0x30, 0x47}, 0x02);
        v.push_back(b.build());
        return v;
    }();
    return s;
}

void loadOnce(const std::vector<uint8_t>& block) {
    QzGC::GCConfig config;
    config.mode = QzGC::GCConfig::kDisabled;
    QzGC::GC gc(QzGC::GCHeap::getHeap(), config);
    QzGC::GCScopedEnter enter(&gc);
    struct Held {
        void* objects[4] = {};
    } held;
    QzGC::GCRoot root(&gc, &held, sizeof held);
    BuiltinTraits builtins;
    FuzzCore* core = new FuzzCore(&gc);
    core->traits = &builtins;
    try {
        ScriptBuffer* buffer = ScriptBuffer::createCopy(&gc, block.data(), uint32_t(block.size()));
        held.objects[0] = buffer;
        Domain* domain = Domain::newDomain(core, nullptr);
        held.objects[1] = domain;
        PoolObject* pool = AbcParser::decodeAbc(core, buffer, nullptr, domain, nullptr, 0);
        held.objects[2] = pool;
        for (uint32_t i = 1; i < pool->constantStringCount; i++)
            pool->getConstantString(i);
        pool->precomputedMultinames();
        for (uint32_t i = 1; i < pool->constantMnCount(); i++)
            pool->resolveTypeName(i, nullptr, true);
        for (uint32_t i = 0; i < pool->methodCount(); i++)
            pool->getMethodInfoName(i);
    } catch (const AbcLoadError&) {
    }
    core->traits = nullptr;
    delete core;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool heap = [] {
        QzGC::GCHeap::init();
        return true;
    }();
    (void)heap;
    // Byte 0: raw input (odd) or (offset, value) edits of a seed block (even,
    // bit 1 picks the seed), with a final odd byte giving a truncation.
    std::vector<uint8_t> block;
    if (size > 0 && (data[0] & 1)) {
        block.assign(data + 1, data + size);
    } else {
        block = seeds()[size > 0 ? (data[0] >> 1) & 1 : 0];
        size_t i = 1;
        for (; i + 1 < size; i += 2)
            block[(size_t(data[i]) * 7 + i) % block.size()] = data[i + 1];
        if (i < size)
            block.resize(block.size() - data[i] % 16);
    }
    loadOnce(block);
    return 0;
}

// Temporary: the core's XML name test is not written yet and the parser never
// calls it. A weak definition gives way to the real one.
__attribute__((weak)) bool skarvel::AvmCore::isXMLName(Atom) { return false; }
