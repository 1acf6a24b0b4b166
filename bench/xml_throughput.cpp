// E4X parse and toXMLString throughput, beside python3's xml.etree.ElementTree
// on the same document in the same run. The VM side runs the skarvel shell
// (found next to this program, or through QEL_SKARVEL) on a generated script
// twice, with and without the measured loop, so start-up and building the
// document text cancel out. Reported as bytes of document per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int kItems = 4000;
constexpr int kRounds = 10;

// The same document in both languages: a root with kItems attributed children.
std::string itemText(int i) {
    return "<item id=\"" + std::to_string(i) + "\" kind=\"k\"><name>n" + std::to_string(i) +
           "</name><value>text &amp; more</value></item>";
}

size_t documentBytes() {
    size_t n = std::string("<root></root>").size();
    for (int i = 0; i < kItems; i++)
        n += itemText(i).size();
    return n;
}

std::string skarvelPath() {
    if (const char* p = std::getenv("QEL_SKARVEL"))
        return p;
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self = n > 0 ? std::string(buf, size_t(n)) : std::string();
    return self.substr(0, self.rfind('/') + 1) + "skarvel";
}

double runSeconds(const std::string& command) {
    auto t0 = std::chrono::steady_clock::now();
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
    }
    int rc = pclose(p);
    auto t1 = std::chrono::steady_clock::now();
    return rc == 0 ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

std::string writeScript(const std::string& name, const std::string& body) {
    std::string path = "/tmp/qel_xml_bench_" + std::to_string(getpid()) + "_" + name;
    std::ofstream(path) << body;
    return path;
}

// mode 0: build the text only; 1: parse kRounds times; 2: parse once, write kRounds
// times; 3: parse once.
std::string vmScript(int mode) {
    std::string s = "var s:String = \"<root>\";\n"
                    "for (var i:int = 0; i < " + std::to_string(kItems) + "; i++) s += \"<item id=\\\"\" + i + "
                    "\"\\\" kind=\\\"k\\\"><name>n\" + i + \"</name><value>text &amp; more</value></item>\";\n"
                    "s += \"</root>\";\nvar x:XML;\nvar n:int = 0;\n";
    if (mode >= 1)
        s += "x = new XML(s);\n";
    if (mode == 1)
        s += "for (var r:int = 1; r < " + std::to_string(kRounds) + "; r++) x = new XML(s);\n";
    if (mode == 2)
        s += "for (var w:int = 0; w < " + std::to_string(kRounds) + "; w++) n += x.toXMLString().length;\n";
    s += "trace(s.length, n);\n";
    return s;
}

std::string pyScript(int mode) {
    std::string s = "import xml.etree.ElementTree as ET\ns = '<root>' + ''.join("
                    "'<item id=\"%d\" kind=\"k\"><name>n%d</name><value>text &amp; more</value></item>' % (i, i) "
                    "for i in range(" + std::to_string(kItems) + ")) + '</root>'\nn = 0\n";
    if (mode >= 1)
        s += "x = ET.fromstring(s)\n";
    if (mode == 1)
        s += "for r in range(1, " + std::to_string(kRounds) + "): x = ET.fromstring(s)\n";
    if (mode == 2)
        s += "for w in range(" + std::to_string(kRounds) + "): n += len(ET.tostring(x, encoding='unicode'))\n";
    s += "print(len(s), n)\n";
    return s;
}

// The time of `mode` minus the time of its baseline, for both runtimes.
void measure(benchmark::State& state, bool vm, int mode) {
    std::string runner = vm ? skarvelPath() + " " : std::string("python3 ");
    std::string ext = vm ? ".as" : ".py";
    std::string base = writeScript("base" + ext, vm ? vmScript(mode == 1 ? 0 : 3) : pyScript(mode == 1 ? 0 : 3));
    std::string work = writeScript("work" + ext, vm ? vmScript(mode) : pyScript(mode));
    for (auto _ : state) {
        double b = runSeconds(runner + base);
        double w = runSeconds(runner + work);
        if (b < 0 || w < 0) {
            state.SkipWithError("runner failed");
            break;
        }
        state.SetIterationTime(w > b ? w - b : 1e-9);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRounds * int64_t(documentBytes()));
    std::remove(base.c_str());
    std::remove(work.c_str());
}

void BM_VmParse(benchmark::State& s) { measure(s, true, 1); }
void BM_PythonParse(benchmark::State& s) { measure(s, false, 1); }
void BM_VmToXMLString(benchmark::State& s) { measure(s, true, 2); }
void BM_PythonToString(benchmark::State& s) { measure(s, false, 2); }

} // namespace

BENCHMARK(BM_VmParse)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonParse)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmToXMLString)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonToString)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
