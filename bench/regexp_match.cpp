// Regular-expression matching the way RegExp runs it: one UTF-8 copy of the
// subject, PCRE through the runtime's adapter from each match end, and the
// byte offsets mapped back to character indices. A Latin-1 subject (one byte
// per character) and a UTF-16 one (mapping walks the sequences) of 64 KiB
// characters each; reported in subject characters per second.
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "tests/support/LoadingCore.h"
#include "vm/String.h"
#include "vm/Utf8String.h"
#include "vm/builtins/PcreAdapter.h"

#include <benchmark/benchmark.h>

#include <pcre.h>
#include <string>

using namespace skarvel;

namespace {

struct Fixture {
    QzGC::GC* gc;
    qeltest::LoadingCore* core;
    real_pcre* words;
};

Fixture& fixture() {
    static Fixture f = [] {
        QzGC::GCHeap::init();
        QzGC::GCConfig c;
        c.mode = QzGC::GCConfig::kDisabled;
        Fixture x;
        x.gc = new QzGC::GC(QzGC::GCHeap::getHeap(), c);
        QzGC::GCScopedEnter enter(x.gc);
        x.core = new qeltest::LoadingCore(x.gc);
        PcreAdapter::init();
        x.words = PcreAdapter::compile(nullptr, "[a-z]+@[a-z]+\\.com", PcreAdapter::kUtf8 | PcreAdapter::kCaseless);
        return x;
    }();
    return f;
}

String* subject(Fixture& f, bool wide) {
    std::u16string text;
    const char16_t* piece = wide ? u"mail \u00e9t\u00e9 to Jo@Example.com or \u4e16\u754c; " : u"mail sent to Jo@Example.com or nobody; ";
    while (text.size() < 65536)
        text += piece;
    return f.core->newStringUTF16(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()));
}

void scanAll(benchmark::State& state, bool wide) {
    Fixture& f = fixture();
    QzGC::GCScopedEnter enter(f.gc);
    String* s = subject(f, wide);
    int32_t found = 0;
    for (auto _ : state) {
        IndexedUtf8String text(s);
        int32_t ov[PcreAdapter::kOvectorSize];
        int32_t p = 0;
        found = 0;
        while (PcreAdapter::exec(nullptr, f.words, text.c_str(), text.length(), p, ov) >= 0) {
            benchmark::DoNotOptimize(text.toCharIndex(ov[0]));
            p = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
            found++;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * s->length());
    state.counters["matches"] = found;
}

void BM_RegExpScanLatin1(benchmark::State& state) { scanAll(state, false); }
void BM_RegExpScanUtf16(benchmark::State& state) { scanAll(state, true); }
BENCHMARK(BM_RegExpScanLatin1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegExpScanUtf16)->Unit(benchmark::kMicrosecond);

} // namespace
