// ABC parse throughput: a large crafted block (thousands of classes with
// slots, methods and bodies, a big constant pool) parsed into a fresh domain
// per iteration, reported in bytes per second. Core creation with the VM's
// own block is in vm_core_create.cpp.
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "tests/support/AbcBuilder.h"
#include "tests/support/LoadingCore.h"
#include "vm/AbcParser.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/Domain.h"
#include "vm/PoolObject.h"
#include "vm/ScriptBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace skarvel;
namespace abc = qeltest::abc;

namespace {

using BenchCore = qeltest::LoadingCore;

std::vector<uint8_t> largeBlock(int classes) {
    qeltest::AbcBuilder b = qeltest::AbcBuilder::withObjectClass();
    uint32_t object = b.instances[0].name;
    uint32_t intType = b.addPublicQName("int");
    for (int i = 0; i < classes; i++) {
        std::string n = "C" + std::to_string(i);
        uint32_t c = b.addClass(n, object, 0);
        auto& traits = b.instances[c].traits;
        for (int k = 0; k < 4; k++)
            traits.push_back(qeltest::AbcBuilder::Trait::slot(b.addPublicQName(n + "_s" + std::to_string(k))));
        for (int k = 0; k < 3; k++) {
            uint32_t m = b.addMethodWithBody({abc::OP_getlocal0, abc::OP_pushscope, abc::OP_pushbyte, 7,
                                              abc::OP_returnvalue});
            traits.push_back(qeltest::AbcBuilder::Trait::method(b.addPublicQName(n + "_m" + std::to_string(k)), m));
        }
        b.addString("some constant text of moderate length number " + std::to_string(i));
    }
    (void)intType;
    return b.build();
}

void BM_ParseLargeBlock(benchmark::State& state) {
    static bool heap = [] {
        QzGC::GCHeap::init();
        return true;
    }();
    (void)heap;
    static const std::vector<uint8_t> block = largeBlock(2000);
    // Kept for the process: the benchmark library may call this more than once.
    // The collector is off while parsing is timed (a fixed number of
    // iterations bounds the memory): a collection between iterations that
    // reuses interned names of dead pools currently loses a class name.
    static QzGC::GC* gcp = [] {
        QzGC::GCConfig c;
        c.mode = QzGC::GCConfig::kDisabled;
        return new QzGC::GC(QzGC::GCHeap::getHeap(), c);
    }();
    QzGC::GC& gc = *gcp;
    QzGC::GCScopedEnter enter(&gc);
    static BuiltinTraits builtins;
    static BenchCore* core = new BenchCore(&gc);
    core->traits = &builtins;
    static ScriptBuffer** buffer = new ScriptBuffer* [1] {
        ScriptBuffer::createReadOnly(&gc, block.data(), uint32_t(block.size()))
    };
    static QzGC::GCRoot* root = new QzGC::GCRoot(&gc, buffer, sizeof(ScriptBuffer*));
    (void)root;
    for (auto _ : state) {
        Domain* domain = Domain::newDomain(core, nullptr);
        PoolObject* pool = AbcParser::decodeAbc(core, *buffer, nullptr, domain, nullptr, 0);
        benchmark::DoNotOptimize(pool);
        builtins.object_itraits = nullptr;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
    state.counters["block_bytes"] = double(block.size());
}
BENCHMARK(BM_ParseLargeBlock)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

// Temporary: the core's XML name test is not written yet and parsing never
// calls it. A weak definition gives way to the real one.
__attribute__((weak)) bool skarvel::AvmCore::isXMLName(Atom) { return false; }
