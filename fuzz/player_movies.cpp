// Whole movies through the host program's player: the bytes are run as a
// bare movie, headless on the virtual clock, four frames with the stage drawn
// every other frame and at the end. Each input runs in a child process of its
// own, so that a movie that runs out of memory or leaves state behind cannot
// touch the next one. The child must end with status 0, or 1 after a message,
// within its time bound, with no sanitizer report; anything else stops the run
// with the input kept beside it. Under libFuzzer the child's coverage
// counters are handed back to the parent through a shared page run, so that
// the fuzzer sees what the player's code did with the input.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/HostOptions.h"
#include "platform/qel/app/HostMain.h"

#if defined(__SANITIZE_ADDRESS__)
#define QEL_FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_FUZZ_SANITIZED 1
#endif
#endif

#ifdef QEL_FUZZ_SANITIZED
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));
#endif

// The coverage counters of the whole program, placed by the instrumentation
// in one section (absent without it: both bounds then read null).
extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
}

namespace {

constexpr int kSanitizerStatus = 97; // a sanitizer report ended the child
#ifdef QEL_FUZZ_SANITIZED
constexpr unsigned kSeconds = 90;
#else
constexpr unsigned kSeconds = 30;
#endif

std::string& scratchPath() {
    static std::string dir;
    return dir;
}

// The run's scratch folder goes when the run ends normally (a run stopped by
// a fault keeps it beside the kept movie).
void removeScratch() {
    if (!scratchPath().empty()) {
        std::error_code ec;
        std::filesystem::remove_all(scratchPath(), ec);
    }
}

const std::string& scratchDir() {
    std::string& dir = scratchPath();
    if (dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qel-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir = pattern;
        std::atexit(removeScratch);
    }
    return dir;
}

// The counters as the child leaves them, shared with the parent.
uint8_t* gChildCounters = nullptr;

size_t counterCount() {
    if (!__start___sancov_cntrs || !__stop___sancov_cntrs || +__stop___sancov_cntrs <= +__start___sancov_cntrs)
        return 0;
    return static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
}

uint8_t* childCounters() {
    static uint8_t* shared = [] () -> uint8_t* {
        const size_t n = counterCount();
        if (n == 0)
            return nullptr;
        void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }();
    return shared;
}

// In the child, on every way out that is not a crash of its own.
void saveCoverage() {
    if (gChildCounters)
        std::memcpy(gChildCounters, __start___sancov_cntrs, counterCount());
}

// In the parent: what the child reached counts as reached here.
void mergeCoverage(const uint8_t* child) {
    uint8_t* own = __start___sancov_cntrs;
    for (size_t i = 0, n = counterCount(); i < n; ++i)
        if (child[i] > own[i])
            own[i] = child[i];
}

void onAlarm(int) {
    saveCoverage();
    signal(SIGALRM, SIG_DFL);
    raise(SIGALRM);
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

[[noreturn]] void runChild(const std::string& movie, const std::string& errors) {
    int out = open("/dev/null", O_WRONLY);
    int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0)
        _exit(120);
    dup2(out, 1);
    dup2(err, 2);
    gChildCounters = childCounters();
#ifdef QEL_FUZZ_SANITIZED
    __sanitizer_set_death_callback(+[] { _exit(kSanitizerStatus); });
#else
    // The same bound on memory as the hostile-movie tests (the collector's
    // arena is reserved, not used).
    rlimit as{8ull << 30, 8ull << 30};
    setrlimit(RLIMIT_AS, &as);
#endif
    signal(SIGALRM, onAlarm);
    alarm(kSeconds);
    qelhost::HostOptions o;
    o.target = movie;
    o.headless = true;
    o.clock = qelhost::ClockMode::Virtual;
    o.clockGiven = true;
    o.frames = 4;
    o.trace = true;
    o.pngEvery = 2;
    o.pngDir = scratchDir() + "/frames";
    o.pngFile = scratchDir() + "/last.png";
    const int status = qelapp::runHost(o);
    saveCoverage();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const std::string movie = scratchDir() + "/input.swf";
    const std::string errors = scratchDir() + "/stderr.txt";
    if (!writeFile(movie, data, size)) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", movie.c_str());
        std::abort();
    }
    uint8_t* shared = childCounters();
    if (shared)
        std::memset(shared, 0, counterCount());
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::abort();
    }
    if (pid == 0)
        runChild(movie, errors);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0) {
        if (errno != EINTR) {
            std::perror("waitpid");
            std::abort();
        }
    }
    if (shared)
        mergeCoverage(shared);
    const std::string err = readText(errors);
    std::string fault;
    if (WIFSIGNALED(st))
        fault = WTERMSIG(st) == SIGALRM ? "no end within " + std::to_string(kSeconds) + " s"
                                        : std::string("signal ") + strsignal(WTERMSIG(st));
    else if (WEXITSTATUS(st) == kSanitizerStatus)
        fault = "sanitizer report";
    else if (WEXITSTATUS(st) != 0 && WEXITSTATUS(st) != 1)
        fault = "status " + std::to_string(WEXITSTATUS(st));
    else if (WEXITSTATUS(st) == 1 && err.empty())
        fault = "status 1 with no message";
    if (fault.empty())
        return 0;
    const std::string kept = "player-movie-fault-" + std::to_string(getpid()) + ".swf";
    writeFile(kept, data, size);
    std::fprintf(stderr, "fuzz: %s; the movie is kept as %s\n--- its stderr\n%s\n", fault.c_str(), kept.c_str(),
                 err.substr(0, 20000).c_str());
    std::abort();
}
