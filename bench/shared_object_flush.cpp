// A local shared object of about 1 MB flushed from content, through the host
// program (bench/movies/SharedObjectFlush.as): each flush follows a small
// change, so the whole file is encoded, compared with the last image and
// written again. The movie times its flushes with the real clock; the figure
// is the mean of one flush. Goal: a 1 MB object flushed in at most 20 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Figures {
    double bytes = 0, flushes = 0, ms = 0;
    bool ok = false;
};

Figures runMovie(const std::string& mode) {
    std::string data = "/tmp/qel-bench-so-" + std::to_string(getpid());
    const char* other = std::getenv("QEL_BENCH_PLAYER");
    std::string cmd = "XDG_DATA_HOME='" + data + "' '" + std::string(other && *other ? other : QEL_PATH) +
                      "' --headless --clock real --trace --end-on-trace done --frames 1000000 '" +
                      SHARED_OBJECT_FLUSH_MOVIE + "' -- " + mode + " 2>/dev/null";
    Figures f;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, p)) {
            std::sscanf(line, "size %lf", &f.bytes);
            if (std::sscanf(line, "flushes %lf ms %lf", &f.flushes, &f.ms) == 2)
                f.ok = true;
        }
        f.ok = pclose(p) == 0 && f.ok && f.flushes > 0;
    }
    std::error_code ec;
    fs::remove_all(data, ec);
    return f;
}

void flushFigure(benchmark::State& state, const char* mode) {
    Figures f = runMovie(mode);
    if (!f.ok) {
        state.SkipWithError("the movie did not report its flushes");
        return;
    }
    double each = f.ms / f.flushes / 1000.0;
    for (auto _ : state)
        state.SetIterationTime(each);
    state.counters["file_bytes"] = f.bytes;
    state.counters["flush_ms"] = each * 1000;
    state.SetLabel("goal: a 1 MB object flushed in at most 20 ms");
}

// 8,000 records (a number, a flag, a 100-character text, one shared object).
void BM_FlushRecords(benchmark::State& state) { flushFigure(state, "objects"); }
BENCHMARK(BM_FlushRecords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// One 1 MB ByteArray.
void BM_FlushBytes(benchmark::State& state) { flushFigure(state, "bytes"); }
BENCHMARK(BM_FlushBytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// An object holding one number: the cost of a flush itself.
void BM_FlushSmall(benchmark::State& state) { flushFigure(state, "none"); }
BENCHMARK(BM_FlushSmall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
