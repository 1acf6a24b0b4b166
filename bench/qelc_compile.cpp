// Compile speed of the script compiler on a large generated source, in
// lines per second (goal: a 10k-line source well under one second).

#include "tools/qelc/Compiler.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Each class adds 34 lines, so 30 classes make 1020 lines and 300 make 10200.
std::string generate(int classes) {
    std::string s;
    for (int c = 0; c < classes; ++c) {
        std::string n = std::to_string(c);
        s += "package gen {\n";
        // Every eighth class starts a new inheritance chain and the others extend their
        // predecessor: C8 has no base, C9 extends C8. Chains are thus at most eight classes deep,
        // and a base always stands before the classes derived from it.
        s += "    public class C" + n + (c % 8 ? " extends C" + std::to_string(c - 1) : std::string()) + " {\n";
        // The class number in the member names keeps them distinct along a chain, where count9
        // lives beside the inherited count8.
        s += "        private var count" + n + ":int = 0;\n";
        s += "        public static const NAME" + n + ":String = \"c" + n + "\";\n";
        s += "        public function C" + n + "() {\n";
        s += "            super();\n";
        s += "            count" + n + " = " + n + ";\n";
        s += "        }\n";
        s += "        public function get value" + n + "():int { return count" + n + "; }\n";
        s += "        public function work" + n + "(a:int, b:Number = 1.5, ...rest):Number {\n";
        s += "            var total:Number = 0;\n";
        s += "            for (var i:int = 0; i < a; i++) {\n";
        s += "                if (i % 3 == 0) continue;\n";
        s += "                total += i * b + rest.length;\n";
        s += "            }\n";
        s += "            switch (a) {\n";
        s += "                case 1: total++; break;\n";
        s += "                case 2: total--; break;\n";
        s += "                default: total *= 2;\n";
        s += "            }\n";
        s += "            try {\n";
        s += "                if (total > 1000) throw new Error(\"big\");\n";
        s += "            } catch (e:Error) {\n";
        s += "                total = -1;\n";
        s += "            } finally {\n";
        s += "                count" + n + "++;\n";
        s += "            }\n";
        // The function literal uses both its own parameter and a member of the enclosing class, so
        // the compiler has to resolve a name across the nested scope.
        s += "            var f:Function = function(x:int):int { return x + count" + n + "; };\n";
        s += "            var o:Object = {a: 1, b: [1, 2, 3], c: \"text\"};\n";
        s += "            for (var k:String in o) total += k.length;\n";
        s += "            return total + f(2) + value" + n + ";\n";
        s += "        }\n";
        s += "    }\n";
        s += "}\n";
    }
    return s;
}

void BM_CompileLargeSource(benchmark::State& state) {
    // The source is generated and its lines counted before the timed loop.
    std::string src = generate(int(state.range(0)));
    size_t lines = 0;
    // Adds 1 for each newline; every generated line ends in one, so the count is exact.
    for (char ch : src) lines += ch == '\n';
    for (auto _ : state) {
        // A new compiler for each iteration keeps sources and results of the previous compile out
        // of this one; its setup and teardown are timed too.
        qelc::Compiler c;
        c.addSource("gen.as", src);
        bool ok = c.compile();
        // The compiler's own diagnostics become the benchmark's error message.
        if (!ok) state.SkipWithError(c.diagnostics().formatAll().c_str());
        benchmark::DoNotOptimize(c.bytes().data());
    }
    state.counters["lines"] = double(lines);
    // A rate counter is divided by the elapsed time of the whole run, so it needs the lines of all
    // iterations: 1020 lines compiled 50 times enter as 51000.
    state.counters["lines_per_second"] =
        benchmark::Counter(double(lines) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompileLargeSource)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
