// The main thread's share of stream playback: the host program plays, on the
// real clock at 60 frames a second beside a frame script that works 8 ms of
// every frame (movies/NetStreamBusy.as), each of
//   - nothing (the script alone: the baseline),
//   - 8 s of 1920x1080 H.264 at 30 pictures a second with AAC (ffmpeg's
//     libx264 with B-pictures, in FLV),
//   - 8 s of 640x480 VP6 at 60 pictures a second (the test writer's
//     pictures, a key picture every 25);
// and, beside an idle frame script (to see the sound's own share), each of
//   - nothing (the baseline of the idle script),
//   - 9 s of sound alone, MP3 (lame, 128 kbit/s) or AAC (ffmpeg's, 128
//     kbit/s), 44.1 kHz stereo in FLV: the sound is decoded off the main
//     thread, ahead of the mix, which takes the decoded frames.
// While it runs, the main thread's CPU time is read from /proc (the thread
// whose id is the process's); the counters per case:
//   main_ms_per_frame   the main thread's CPU ms per frame (the script's 8
//                       ms included), and extra_ms_per_frame over the
//                       baseline: what playing costs the main thread;
//   late_frames         frames that came more than 1.5 periods after the one
//                       before, of `frames`;
//   decoded, behind_s   the pictures decoded and how far the stream's time
//                       was behind the wall clock at the end.
// QEL_BENCH_PLAYER names another build of the player.
#include "tests/support/Vp6Writer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// utime + stime of a /proc stat file, in seconds; -1 when unreadable.
double statCpu(const std::string& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> f; i++) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) {
            stime = std::stoull(f);
            break;
        }
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

struct Run {
    bool ok = false;
    std::string output;
    double mainCpu = 0, totalCpu = 0;
    int frames = 0, late = 0, decoded = 0;
    double behind = 0;
};

// Runs the player on the movie, reading its main thread's CPU time until it
// ends.
Run runPlayer(const std::string& player, const fs::path& movie) {
    Run r;
    int pipes[2];
    if (pipe(pipes) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipes[1], 1);
        const int null = ::open("/dev/null", 1);
        if (null >= 0) dup2(null, 2);
        close(pipes[0]);
        execl(player.c_str(), player.c_str(), "--clock", "real", "--seconds", "60", "--end-on-trace", "done", "--trace",
              "--audio", "none", movie.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipes[1]);
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat";
    const std::string whole = "/proc/" + std::to_string(pid) + "/stat";
    std::thread sampler([&] {
        // Until the process is a zombie its threads' times can be read.
        for (;;) {
            const double m = statCpu(task), t = statCpu(whole);
            if (m < 0) break;
            r.mainCpu = std::max(r.mainCpu, m);
            r.totalCpu = std::max(r.totalCpu, t);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    char buffer[4096];
    for (ssize_t n; (n = read(pipes[0], buffer, sizeof buffer)) > 0;) r.output.append(buffer, size_t(n));
    close(pipes[0]);
    // The last reading is taken before the process is reaped.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int status = 0;
    waitpid(pid, &status, 0);
    sampler.join();
    const size_t at = r.output.find("frames ");
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && at != std::string::npos &&
           std::sscanf(r.output.c_str() + at, "frames %d late %d decoded %d behind %lf", &r.frames, &r.late,
                       &r.decoded, &r.behind) == 4;
    return r;
}

bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

void put24(std::vector<uint8_t>& f, uint32_t v) {
    f.push_back(uint8_t(v >> 16));
    f.push_back(uint8_t(v >> 8));
    f.push_back(uint8_t(v));
}

// 8.5 s of the writer's 640x480 VP6 pictures at 60 a second.
bool makeVp6(const fs::path& file) {
    std::mt19937 rng(7);
    std::vector<uint8_t> f = {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0};
    for (int i = 0; i < 510; ++i) {
        const vp6writer::Picture p = vp6writer::benchPicture(i);
        const std::vector<uint8_t> m = vp6writer::message(p.key, vp6writer::picture(p, rng));
        const size_t start = f.size();
        const uint32_t time = uint32_t(i * 1000 / 60);
        f.push_back(9);
        put24(f, uint32_t(m.size()));
        put24(f, time & 0xFFFFFF);
        f.push_back(uint8_t(time >> 24));
        put24(f, 0);
        f.insert(f.end(), m.begin(), m.end());
        const uint32_t tag = uint32_t(f.size() - start);
        f.push_back(uint8_t(tag >> 24));
        put24(f, tag);
    }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    return true;
}

fs::path folder() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("qel-bench-busy-" + std::to_string(getpid()));
        fs::create_directories(d);
        fs::copy_file(BUSY_MOVIE, d / "NetStreamBusy.swf", fs::copy_options::overwrite_existing);
        return d;
    }();
    return dir;
}

std::string player() {
    const char* other = std::getenv("QEL_BENCH_PLAYER");
    return other && *other ? other : QEL_PATH;
}

Run baseline, idleBaseline;

void playCase(benchmark::State& state, const std::string& what, int busyMs = 8) {
    const fs::path dir = folder();
    std::string path = "none";
    if (what == "mp3" || what == "aac") {
        const fs::path clip = dir / ("sound-" + what + ".flv");
        const std::string codec = what == "mp3" ? "libmp3lame" : "aac";
        if (!fs::exists(clip) && !sh("ffmpeg -v error -y -f lavfi -i sine=f=440:d=9 -af vibrato=f=3,volume=4 -ac 2 "
                                     "-c:a " + codec + " -b:a 128k -ar 44100 " + clip.string())) {
            state.SkipWithError("ffmpeg could not write the sound");
            return;
        }
        path = "file://" + clip.string();
    } else if (what == "h264") {
        const fs::path clip = dir / "h264-1080p.flv";
        if (!fs::exists(clip) &&
            !sh("ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=9 -f lavfi -i sine=f=440:d=9 "
                "-c:v libx264 -preset veryfast -bf 2 -g 30 -pix_fmt yuv420p -c:a aac -b:a 128k -ar 44100 " +
                clip.string())) {
            state.SkipWithError("ffmpeg could not write the H.264 clip");
            return;
        }
        path = "file://" + clip.string();
    } else if (what == "vp6") {
        const fs::path clip = dir / "vp6-60fps.flv";
        if (!fs::exists(clip)) makeVp6(clip);
        path = "file://" + clip.string();
    }
    std::ofstream(dir / "play-path.txt") << path << " " << busyMs;
    Run r;
    for (auto _ : state) {
        r = runPlayer(player(), dir / "NetStreamBusy.swf");
        if (!r.ok) {
            state.SkipWithError(("the play failed: " + r.output).c_str());
            return;
        }
    }
    Run& base = busyMs ? baseline : idleBaseline;
    if (what == "none") base = r;
    const double perFrame = r.frames ? r.mainCpu * 1000 / r.frames : 0;
    state.counters["main_ms_per_frame"] = perFrame;
    state.counters["all_threads_ms_per_frame"] = r.frames ? r.totalCpu * 1000 / r.frames : 0;
    if (what != "none" && base.ok && base.frames)
        state.counters["extra_ms_per_frame"] = perFrame - base.mainCpu * 1000 / base.frames;
    state.counters["frames"] = r.frames;
    state.counters["late_frames"] = r.late;
    state.counters["decoded"] = r.decoded;
    state.counters["behind_s"] = r.behind;
}

void BM_BusyScriptAlone(benchmark::State& state) { playCase(state, "none"); }
void BM_BusyScriptBesideH264_1080p(benchmark::State& state) { playCase(state, "h264"); }
void BM_BusyScriptBesideVp6_60fps(benchmark::State& state) { playCase(state, "vp6"); }
void BM_IdleScriptAlone(benchmark::State& state) { playCase(state, "none", 0); }
void BM_IdleScriptBesideMp3(benchmark::State& state) { playCase(state, "mp3", 0); }
void BM_IdleScriptBesideAac(benchmark::State& state) { playCase(state, "aac", 0); }

} // namespace

BENCHMARK(BM_BusyScriptAlone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BusyScriptBesideH264_1080p)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BusyScriptBesideVp6_60fps)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleScriptAlone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleScriptBesideMp3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleScriptBesideAac)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
