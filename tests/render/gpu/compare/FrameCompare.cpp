// Compares the frames a movie drew in renderMode gpu with the frames the
// software renderer drew (renderMode cpu), pixel by pixel, within
// tolerances:
//   --interior N    a pixel whose 3x3 neighbourhood is flat in the software
//                   frame (away from edges) differs by at most N per channel
//   --edge N --edge-share F
//                   at most the share F of the pixels differs by more than N
//                   per channel (anti-aliased edges, where the two renderers
//                   cover a pixel slightly differently)
// Usage: gpu_frame_compare [options] CPU_DIR GPU_DIR
// Exits 1 naming the first frame out of tolerance.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/bitmap/PNGDecoder.h"
#include "tests/support/ToolUsage.h"

namespace {

// Pairs frames by file name: the PNG names found in the first folder drive the run, and each is
// decoded from both folders. Every pixel whose colour differs is measured by its largest channel
// difference, which then feeds two independent tests, one for flat areas and one for the share of
// large differences. A frame is scanned to its end before it is judged, and the first failing one
// ends the run. The worst values over all frames are carried along for the closing summary.
bool load(const std::filesystem::path& p, coreplayer::ImagePixels& out)
{
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened leaves this empty, so the refusal has to come from the decoder.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    coreplayer::PNGDecoder d(bytes.data(), bytes.size());
    return d.readHeader() && d.decode(out) && !out.argb.empty();
}

// Takes the largest difference over the low three bytes and leaves out the top one, alpha:
// 0xff102030 against 0xff122028 differs by 2, 0 and 8, giving 8.
int channelDifference(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int s = 0; s < 24; s += 8)
        d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    int interior = 8, edge = 32;
    double edgeShare = 0.01;
    std::vector<std::string> dirs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that comes last, without its value, falls through to dirs and counts as a
        // folder name.
        if (a == "--interior" && i + 1 < argc)
            interior = std::atoi(argv[++i]);
        else if (a == "--edge" && i + 1 < argc)
            edge = std::atoi(argv[++i]);
        else if (a == "--edge-share" && i + 1 < argc)
            edgeShare = std::atof(argv[++i]);
        else
            dirs.push_back(a);
    }
    // A negative status means go on; any other is the exit code.
    if (int status = qeltest::checkToolArguments(argc, argv, dirs.size() == 2,
                                                 "gpu_frame_compare [--interior N] [--edge N] [--edge-share F] CPU_DIR GPU_DIR");
        status >= 0)
        return status;
    std::vector<std::string> frames;
    for (const auto& e : std::filesystem::directory_iterator(dirs[0]))
        if (e.path().extension() == ".png")
            frames.push_back(e.path().filename().string());
    // Directory order is unspecified, so sorting keeps the first reported frame the same from run
    // to run.
    std::sort(frames.begin(), frames.end());
    if (frames.empty()) {
        std::fprintf(stderr, "no frames\n");
        return 1;
    }
    int worstInterior = 0;
    double worstShare = 0;
    for (const std::string& f : frames) {
        coreplayer::ImagePixels a, b;
        if (!load(std::filesystem::path(dirs[0]) / f, a) || !load(std::filesystem::path(dirs[1]) / f, b)) {
            std::fprintf(stderr, "%s: cannot be read in both folders\n", f.c_str());
            return 1;
        }
        // Both pixel arrays are indexed with the one width and height below, so the sizes must
        // agree first.
        if (a.width != b.width || a.height != b.height) {
            std::fprintf(stderr, "%s: sizes differ: %dx%d and %dx%d\n", f.c_str(), a.width, a.height, b.width, b.height);
            return 1;
        }
        const int w = a.width, h = a.height;
        int frameInterior = 0, worstX = 0, worstY = 0;
        int64_t over = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t pa = a.argb[size_t(y) * w + x], pb = b.argb[size_t(y) * w + x];
                if (((pa ^ pb) & 0xffffff) == 0)
                    continue;
                const int d = channelDifference(pa, pb);
                bool flat = true;
                // The window is clamped to the frame, so a corner pixel looks at 4 pixels.
                // Neighbours must match exactly, which means a pixel on a gradient is seldom flat.
                for (int yy = std::max(0, y - 1); yy < std::min(h, y + 2) && flat; ++yy)
                    for (int xx = std::max(0, x - 1); xx < std::min(w, x + 2) && flat; ++xx)
                        flat = ((a.argb[size_t(yy) * w + xx] ^ pa) & 0xffffff) == 0;
                if (flat && d > frameInterior) {
                    frameInterior = d;
                    worstX = x;
                    worstY = y;
                }
                // Flat pixels count here too. With the default share of 0.01, a 100 x 100 frame
                // passes with 100 such pixels and fails with 101.
                if (d > edge)
                    ++over;
            }
        const double share = double(over) / (double(w) * h);
        worstInterior = std::max(worstInterior, frameInterior);
        worstShare = std::max(worstShare, share);
        if (frameInterior > interior) {
            std::fprintf(stderr, "%s: an interior pixel differs by %d (tolerance %d): at %d, %d cpu %06x gpu %06x\n",
                         f.c_str(), frameInterior, interior, worstX, worstY,
                         unsigned(a.argb[size_t(worstY) * w + worstX] & 0xffffff),
                         unsigned(b.argb[size_t(worstY) * w + worstX] & 0xffffff));
            return 1;
        }
        if (share > edgeShare) {
            std::fprintf(stderr, "%s: %.4f%% of the pixels differ by more than %d (tolerance %.4f%%)\n", f.c_str(),
                         share * 100, edge, edgeShare * 100);
            return 1;
        }
    }
    std::printf("%zu frames within tolerance (worst interior difference %d, at most %.4f%% of the pixels over %d)\n",
                frames.size(), worstInterior, worstShare * 100, edge);
    return 0;
}
