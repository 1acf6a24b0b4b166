// The application services through the host program, each against its
// peer: 100,000 parameterised inserts in one transaction beside the sqlite3
// shell doing the same inserts, the rows selected into script objects
// beside the shell's select, the inserts into an encrypted database and on
// an asynchronous connection beside the plain synchronous ones, a
// synchronous FileStream reading 64 MiB beside `cat`, and File.copyTo of
// 64 MiB beside `cp`. Each figure of qel is the run of the movie's work
// less a run of the same movie doing nothing (each the best of three, of
// seven for the FileStream read);
// the ratio is reported with its goal.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string& scratch() {
    static const std::string dir = [] {
        std::string d = "/tmp/qel-bench-app-" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    static const bool cleanup = std::atexit([] {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }) == 0;
    (void)cleanup;
    return dir;
}

// Seconds of one run of a program (standard input from `input` when given,
// standard output dropped).
double runProgram(const std::vector<std::string>& argv, const std::string& input = std::string()) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!input.empty()) std::freopen(input.c_str(), "r", stdin);
        std::freopen("/dev/null", "w", stdout);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        setenv("XDG_DATA_HOME", (scratch() + "/data").c_str(), 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double qelRun(const std::string& mode, const std::string& path) {
    const char* other = std::getenv("QEL_BENCH_PLAYER");
    return runProgram({other && *other ? other : QEL_PATH, "--headless", "--end-on-trace", "done", "--frames",
                       "1000000", APP_SERVICES_MOVIE, "--", mode, path});
}

// The best of `runs` runs; `before` runs ahead of each (not timed).
template <class Run, class Before>
double bestOf(Run run, Before before, int runs = 3) {
    double best = 1e9;
    for (int i = 0; i < runs; i++) {
        before();
        best = std::min(best, run());
    }
    return best;
}
auto nothing = [] {};

double qelWork(const std::string& mode, const std::string& path, const std::function<void()>& before = nothing,
               int runs = 3) {
    double idle = bestOf([] { return qelRun("none", ""); }, nothing, runs);
    return std::max(1e-6, bestOf([&] { return qelRun(mode, path); }, before, runs) - idle);
}

std::string db(const std::string& name) { return scratch() + "/" + name; }
void removeDb(const std::string& path) {
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
}

// The shell's script: the same rows in one transaction.
std::string shellInserts() {
    std::string script = scratch() + "/inserts.sql";
    std::ofstream out(script);
    out << "PRAGMA page_size=1024;\nCREATE TABLE t (a INTEGER, b TEXT, c REAL);\nBEGIN;\n";
    for (int i = 0; i < 100000; i++) out << "INSERT INTO t (a, b, c) VALUES (" << i << ", 'row " << i << "', " << i * 0.5 << ");\n";
    out << "COMMIT;\n";
    return script;
}

void report(benchmark::State& state, double qel, double peer, const char* goal) {
    for (auto _ : state) state.SetIterationTime(qel);
    state.counters["qel_ms"] = qel * 1000;
    state.counters["peer_ms"] = peer * 1000;
    state.counters["ratio"] = qel / peer;
    state.SetLabel(goal);
}

void BM_SqlInsertsAgainstShell(benchmark::State& state) {
    const std::string path = db("inserts.db"), script = shellInserts();
    double qel = qelWork("insert", path, [&] { removeDb(path); });
    double shell = bestOf([&] { return runProgram({"sqlite3", path}, script); }, [&] { removeDb(path); });
    report(state, qel, shell, "goal: ratio at most 2 (qel / sqlite3 shell)");
}
BENCHMARK(BM_SqlInsertsAgainstShell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SqlSelectAgainstShell(benchmark::State& state) {
    const std::string path = db("select.db");
    removeDb(path);
    runProgram({"sqlite3", path}, shellInserts());
    std::string query = scratch() + "/select.sql";
    std::ofstream(query) << "SELECT a, b, c FROM t;\n";
    double qel = qelWork("select", path);
    double shell = bestOf([&] { return runProgram({"sqlite3", path}, query); }, nothing);
    report(state, qel, shell, "goal: ratio at most 4 (qel into objects / sqlite3 shell)");
}
BENCHMARK(BM_SqlSelectAgainstShell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SqlEncryptedAgainstPlain(benchmark::State& state) {
    const std::string plain = db("plain.db"), crypt = db("crypt.db");
    double p = qelWork("insert", plain, [&] { removeDb(plain); });
    double c = qelWork("insert-crypt", crypt, [&] { removeDb(crypt); });
    report(state, c, p, "goal: ratio at most 1.5 (encrypted / plain)");
}
BENCHMARK(BM_SqlEncryptedAgainstPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The same script on both connections: a new statement with a result
// listener per insert (an asynchronous statement cannot run again before
// its answer). The ratio against the synchronous run that reuses one
// statement is reported beside it.
void BM_SqlAsyncAgainstSync(benchmark::State& state) {
    const std::string sync = db("sync.db"), async = db("async.db");
    double s = qelWork("insert-each", sync, [&] { removeDb(sync); });
    double a = qelWork("insert-async", async, [&] { removeDb(async); });
    double reused = qelWork("insert", sync, [&] { removeDb(sync); });
    report(state, a, s, "goal: ratio at most 1.2 (asynchronous / synchronous)");
    state.counters["one_statement_ms"] = reused * 1000;
    state.counters["ratio_one_statement"] = a / reused;
}
BENCHMARK(BM_SqlAsyncAgainstSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

std::string bigFile() {
    std::string path = scratch() + "/big.bin";
    if (!fs::exists(path)) {
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); i++) block[i] = char(i * 131 + 7);
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 64; i++) out.write(block.data(), std::streamsize(block.size()));
    }
    return path;
}

void BM_FileStreamReadAgainstCat(benchmark::State& state) {
    const std::string path = bigFile();
    // The read is short beside the start of qel that is subtracted from it:
    // more runs keep a loaded machine's noise out of the difference.
    double qel = qelWork("read", path, nothing, 7);
    double cat = bestOf([&] { return runProgram({"cat", path}); }, nothing, 7);
    // Rates: the ratio is qel's rate over cat's.
    for (auto _ : state) state.SetIterationTime(qel);
    state.counters["qel_MiB_s"] = 64 / qel;
    state.counters["cat_MiB_s"] = 64 / cat;
    state.counters["rate_ratio"] = cat / qel;
    state.SetLabel("goal: rate_ratio at least 0.4 (of cat's rate)");
}
BENCHMARK(BM_FileStreamReadAgainstCat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FileCopyAgainstCp(benchmark::State& state) {
    const std::string path = bigFile(), target = scratch() + "/copy.bin";
    auto removeTarget = [&] { std::remove(target.c_str()); };
    double qel = qelWork("copy", path + "|" + target, removeTarget);
    double cp = bestOf([&] { return runProgram({"cp", path, target}); }, removeTarget);
    for (auto _ : state) state.SetIterationTime(qel);
    state.counters["qel_MiB_s"] = 64 / qel;
    state.counters["cp_MiB_s"] = 64 / cp;
    state.counters["rate_ratio"] = cp / qel;
    state.SetLabel("goal: rate_ratio at least 0.5 (of cp's rate)");
}
BENCHMARK(BM_FileCopyAgainstCp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
