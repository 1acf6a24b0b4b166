// Frames of filtered objects redrawn each frame (bench/movies/
// FilteredObjects.as: sixty objects, seven filter kinds) through the host
// program, in cpu mode and in gpu mode on the host's EGL device (llvmpipe
// without a GPU): the time of a frame drawn and written as a picture, from
// the difference of a 110-frame and a 10-frame run (start-up and program
// building cancel out; the picture's encoding is in both modes alike).
// The same for bench/movies/StillSoftwareSurface.as in gpu mode: a still
// cached picture painted in software, composited again every frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The movie packed as a bundle of the render mode; empty when that failed.
std::string bundle(const char* mode, const char* movie = FILTERED_MOVIE)
{
    const std::string name = fs::path(movie).filename().string();
    const fs::path dir = fs::temp_directory_path() / (std::string("qel-bench-filters-") + mode + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "movies");
    fs::copy_file(movie, dir / "movies" / name);
    std::ofstream(dir / "application.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<application xmlns=\"http://ns.vexli.com/qel/application/2.7\">\n"
           "  <id>com.vexli.qel.bench.filters</id>\n  <versionNumber>1.0</versionNumber>\n"
           "  <initialWindow><content>" << name << "</content><renderMode>"
        << mode << "</renderMode></initialWindow>\n</application>\n";
    const std::string command = std::string(QELPACK_PATH) + " " + (dir / "application.xml").string() + " " +
                                (dir / "app.bundle").string() + " --movies " + (dir / "movies").string() +
                                " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? (dir / "app.bundle").string() : std::string();
}

// Seconds of one run of the bundle for the frames, every frame drawn.
double run(const std::string& app, int frames)
{
    const fs::path pictures = fs::temp_directory_path() / "qel-bench-filters-frames";
    fs::remove_all(pictures);
    fs::create_directories(pictures);
    const std::string command = std::string(QEL_PATH) + " --frames " + std::to_string(frames) + " --png-every 1 " +
                                pictures.string() + " " + app + " >/dev/null 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return status == 0 ? s : -1;
}

void BM_FilteredObjectsFrame(benchmark::State& state, const char* mode, const char* movie = FILTERED_MOVIE)
{
    const std::string app = bundle(mode, movie);
    if (app.empty()) {
        state.SkipWithError("the movie could not be packed");
        return;
    }
    for (auto _ : state) {
        const double shortRun = run(app, 10), longRun = run(app, 110);
        if (shortRun < 0 || longRun < 0) {
            state.SkipWithError("the host program failed");
            return;
        }
        state.SetIterationTime(std::max(0.0, (longRun - shortRun) / 100));
    }
}
BENCHMARK_CAPTURE(BM_FilteredObjectsFrame, cpu, "cpu")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FilteredObjectsFrame, gpu, "gpu")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FilteredObjectsFrame, still_software_surface_gpu, "gpu", STILL_SURFACE_MOVIE)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
