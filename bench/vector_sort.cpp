// Sorting an Array and a Vector.<int> of the same pseudo-random integers,
// with the numeric option and with a comparator function, as script run by
// skarvel (next to this program in the build). Each run copies the data and
// sorts it 20 times; the "copy" cases do the same without the sort, so the
// difference is the sorting. Reported per run of one program, so process
// start-up is included in every case alike.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string skarvelPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return "skarvel";
    std::string self(buf, size_t(n));
    return self.substr(0, self.rfind('/') + 1) + "skarvel";
}

// kind: "Array" or "Vector.<int>"; sort: "" (copy only), "numeric", "compare".
std::string program(const std::string& kind, const std::string& sort, int n) {
    std::string make = kind == "Array" ? "new Array()" : "new Vector.<int>()";
    std::string s;
    s += "var src:" + kind + " = " + make + ";\n";
    s += "var seed:int = 12345;\n";
    s += "for (var i:int = 0; i < " + std::to_string(n) + "; i++) {\n";
    s += "    seed = (seed * 1103515245 + 12345) & 0x7fffffff;\n";
    s += "    src.push(seed % 100000);\n}\n";
    s += "var cmp:Function = function(a:int, b:int):Number { return a - b; };\n";
    s += "var check:int = 0;\n";
    s += "for (var r:int = 0; r < 20; r++) {\n";
    s += "    var c:" + kind + " = src.slice();\n";
    if (sort == "numeric")
        s += "    c.sort(Array.NUMERIC);\n";
    else if (sort == "compare")
        s += "    c.sort(cmp);\n";
    s += "    check += c[0];\n}\n";
    s += "if (check < 0) trace(check);\n";
    return s;
}

void run(benchmark::State& state, const std::string& kind, const std::string& sort) {
    int n = int(state.range(0));
    std::string path = "/tmp/qel_bench_vector_sort_" + std::to_string(getpid()) + ".as";
    {
        std::ofstream out(path);
        out << program(kind, sort, n);
    }
    std::string cmd = skarvelPath() + " " + path + " > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("skarvel failed");
            break;
        }
    }
    std::remove(path.c_str());
}

void BM_ArrayCopy(benchmark::State& s) { run(s, "Array", ""); }
void BM_ArraySortNumeric(benchmark::State& s) { run(s, "Array", "numeric"); }
void BM_ArraySortCompare(benchmark::State& s) { run(s, "Array", "compare"); }
void BM_VectorCopy(benchmark::State& s) { run(s, "Vector.<int>", ""); }
void BM_VectorSortNumeric(benchmark::State& s) { run(s, "Vector.<int>", "numeric"); }
void BM_VectorSortCompare(benchmark::State& s) { run(s, "Vector.<int>", "compare"); }

} // namespace

BENCHMARK(BM_ArrayCopy)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArraySortNumeric)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArraySortCompare)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorCopy)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorSortNumeric)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorSortCompare)->Arg(10000)->Unit(benchmark::kMillisecond);
