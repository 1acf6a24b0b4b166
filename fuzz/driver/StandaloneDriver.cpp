// Deterministic stand-in for libFuzzer's main: feeds a fuzz target a fixed
// number of inputs built by simple mutations of a growing pool, so that each
// target runs briefly under the ordinary (and sanitizer) test builds.
// Files or folders given on the command line are run first as seed inputs.
// --seconds=S ends the run after S seconds of wall time (or the runs, first).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Defined by the fuzz target linked with this driver. It is the one entry point called here, so a
// target that also has LLVMFuzzerInitialize must manage without that call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// A file that cannot be opened gives an empty vector, which then runs as an empty input.
std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void mutate(std::vector<uint8_t>& v, std::mt19937& rng) {
    // One to four operations, each working on the result of the one before. On an empty vector
    // only the insertion does anything, so that is how an empty input grows.
    const int ops = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < ops; ++i) {
        switch (rng() % 6) {
        case 0: // flip a bit
            if (!v.empty()) v[rng() % v.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1: // random byte
            if (!v.empty()) v[rng() % v.size()] = static_cast<uint8_t>(rng());
            break;
        case 2: // insert bytes
            // The shift binds tighter than the comparison, so the limit is 65536 bytes. An
            // insertion just below it can still end at 65543.
            if (v.size() < 1 << 16) {
                size_t at = v.empty() ? 0 : rng() % (v.size() + 1);
                size_t n = 1 + rng() % 8;
                // The position is an index turned into a fresh iterator each time, since an
                // insertion may move the storage.
                for (size_t k = 0; k < n; ++k) v.insert(v.begin() + static_cast<long>(at), static_cast<uint8_t>(rng()));
            }
            break;
        case 3: // erase bytes
            if (!v.empty()) {
                size_t at = rng() % v.size();
                // Clipped to the tail: with 10 bytes and at = 7, at most 3 are erased.
                size_t n = std::min<size_t>(v.size() - at, 1 + rng() % 8);
                v.erase(v.begin() + static_cast<long>(at), v.begin() + static_cast<long>(at + n));
            }
            break;
        case 4: // interesting values
            if (v.size() >= 4) {
                static const uint32_t vals[] = {0, 1, 0x7f, 0x80, 0xff, 0x7fffffff, 0x80000000u, 0xffffffffu};
                uint32_t x = vals[rng() % 8];
                // The last start is size - 4, so all four bytes stay inside. memcpy allows starts
                // that are not aligned.
                std::memcpy(&v[rng() % (v.size() - 3)], &x, 4);
            }
            break;
        default: // truncate
            if (!v.empty()) v.resize(rng() % v.size());
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    long runs = 10000;
    long seconds = 0;
    bool runsGiven = false;
    unsigned seed = 1;
    std::vector<std::vector<uint8_t>> pool;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A match at position 0 is a prefix test, and the 7 below skips the prefix. atol gives 0
        // for text that is no number, which means no mutated runs.
        if (a.rfind("--runs=", 0) == 0) {
            runs = std::atol(a.c_str() + 7);
            runsGiven = true;
        }
        else if (a.rfind("--seconds=", 0) == 0) {
            seconds = std::atol(a.c_str() + 10);
        } else if (a.rfind("--seed=", 0) == 0) seed = static_cast<unsigned>(std::atol(a.c_str() + 7));
        else if (std::filesystem::is_directory(a)) {
            // Files directly in the folder are taken; subfolders are not entered.
            for (auto& e : std::filesystem::directory_iterator(a))
                if (e.is_regular_file()) pool.push_back(readFile(e.path()));
        } else if (std::filesystem::exists(a)) {
            pool.push_back(readFile(a));
        }
    }
    // A time limit alone lifts the default of 10000 runs; with both options given, whichever is
    // reached first ends the loop.
    if (seconds > 0 && !runsGiven) runs = std::numeric_limits<long>::max();
    const auto start = std::chrono::steady_clock::now();
    // Seeds run unmutated and all of them run, though their time counts towards the limit.
    for (auto& p : pool) LLVMFuzzerTestOneInput(p.data(), p.size());
    const size_t seeds = pool.size();
    // Without this one empty input, the modulo by pool.size() below would divide by zero. The seed
    // count is taken earlier, so it is not reported as a seed.
    if (pool.empty()) pool.emplace_back();
    std::mt19937 rng(seed);
    long r = 0;
    for (; r < runs; ++r) {
        // Tested between inputs, so a slow input is never cut short.
        if (seconds > 0 && std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds))
            break;
        // A copy, so that mutation leaves the pool entry as it was.
        std::vector<uint8_t> in = pool[rng() % pool.size()];
        mutate(in, rng);
        LLVMFuzzerTestOneInput(in.data(), in.size());
        // About one mutated input in 16 joins the pool, until it holds 256, so later inputs can
        // build on earlier mutations. Nothing measures whether an input was useful.
        if (pool.size() < 256 && rng() % 16 == 0) pool.push_back(in);
    }
    // A crash ends the process before this point, so getting here is what "no crash" reports.
    if (seconds > 0)
        std::printf("fuzz driver: %zu seeds and %ld mutated inputs in %lld s, pool of %zu, seed %u, no crash\n", seeds, r,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::steady_clock::now() - start).count()),
                    pool.size(), seed);
    else
        std::printf("fuzz driver: %ld runs, seed %u, no crash\n", runs, seed);
    return 0;
}
