// Whole movies through the host program's player: the bytes are run as a
// bare movie, headless on the virtual clock, four frames with the stage drawn
// every other frame and at the end. Each input runs in a child process of its
// own, so that a movie that runs out of memory or leaves state behind cannot
// touch the next one. The child must end with status 0, or 1 after a message,
// within its time bound, with no sanitizer report; anything else stops the run
// with the input kept beside it.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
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

namespace {

constexpr int kSanitizerStatus = 97; // a sanitizer report ended the child
#ifdef QEL_FUZZ_SANITIZED
constexpr unsigned kSeconds = 90;
#else
constexpr unsigned kSeconds = 30;
#endif

const std::string& scratchDir() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qel-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        return pattern;
    }();
    return dir;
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
#ifdef QEL_FUZZ_SANITIZED
    __sanitizer_set_death_callback(+[] { _exit(kSanitizerStatus); });
#else
    // The same bound on memory as the hostile-movie tests (the collector's
    // arena is reserved, not used).
    rlimit as{8ull << 30, 8ull << 30};
    setrlimit(RLIMIT_AS, &as);
#endif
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
