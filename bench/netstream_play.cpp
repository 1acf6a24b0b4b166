// Playing 60 s of 640x480 VP6 with MP3 (the pictures from the test writer,
// a key picture every 25, the inter pictures sparse; the sound muxed in by
// ffmpeg) through the host program, a NetStream on a Video on the stage,
// on the virtual clock so that the run takes only the work it needs
// (movies/NetStreamPlay.as). Beside it, ffmpeg decoding the same file
// single-threaded to raw pictures. The counters are the CPU seconds (user
// and system) of each process; the goal: qel_cpu_s at most twice
// ffmpeg_cpu_s. QEL_BENCH_PLAYER names another build of the player.
#include "tests/media/codecs/VideoReference.h"
#include "tests/support/Vp6Writer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The CPU seconds of a shell command run to its end, and its output.
double cpuOf(const std::string& command, std::string* output = nullptr) {
    int pipes[2];
    if (pipe(pipes) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipes[1], 1);
        close(pipes[0]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipes[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipes[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(pipes[0]);
    int status = 0;
    struct rusage use {};
    wait4(pid, &status, 0, &use);
    if (output) *output = text;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// The clip: 1500 pictures at 25 a second, with a 440 Hz tone in MP3.
std::string makeClip(const fs::path& folder) {
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> messages;
    for (int i = 0; i < 1500; ++i) {
        const vp6writer::Picture p = vp6writer::benchPicture(i);
        messages.push_back(vp6writer::message(p.key, vp6writer::picture(p, rng)));
    }
    const std::vector<uint8_t> file = vp6writer::flv(messages);
    const fs::path pictures = folder / "pictures.flv", clip = folder / "play.flv";
    std::ofstream(pictures, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                    std::streamsize(file.size()));
    if (!videoref::ffmpeg("-i " + pictures.string() + " -f lavfi -i sine=f=440:d=60 -map 0:v -map 1:a -c:v copy "
                          "-c:a libmp3lame -b:a 128k -ar 44100 -shortest " + clip.string()))
        return "";
    return clip.string();
}

void BM_PlayVp6Mp3_640(benchmark::State& state) {
    const char* other = std::getenv("QEL_BENCH_PLAYER");
    const std::string player = other && *other ? other : QEL_PATH;
    const fs::path folder = fs::temp_directory_path() / ("qel-bench-play-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string clip = makeClip(folder);
    if (clip.empty()) {
        fs::remove_all(folder);
        state.SkipWithError("ffmpeg could not write the clip");
        return;
    }
    fs::copy_file(PLAY_MOVIE, folder / "NetStreamPlay.swf", fs::copy_options::overwrite_existing);
    std::ofstream(folder / "play-path.txt") << "file://" << clip;
    double ours = 0, theirs = 0, played = 0, decoded = 0;
    for (auto _ : state) {
        std::string text;
        ours = cpuOf("'" + player + "' --trace --seconds 200 --end-on-trace done --audio none '" +
                         (folder / "NetStreamPlay.swf").string() + "' 2>/dev/null",
                     &text);
        const size_t at = text.find("played ");
        if (ours < 0 || at == std::string::npos ||
            std::sscanf(text.c_str() + at, "played %lf seconds decoded %lf", &played, &decoded) != 2) {
            state.SkipWithError(("the play failed: " + text).c_str());
            break;
        }
        theirs = cpuOf("ffmpeg -v error -threads 1 -i " + clip + " -an -f rawvideo -pix_fmt yuv420p -y /dev/null");
    }
    fs::remove_all(folder);
    state.counters["qel_cpu_s"] = ours;
    state.counters["ffmpeg_cpu_s"] = theirs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["played_s"] = played;
    state.counters["decoded"] = decoded;
}

} // namespace

BENCHMARK(BM_PlayVp6Mp3_640)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
