// Shapes of real third-party movies painted in worker bands give the pixels
// of one thread: every shape and morph-shape character of the corpus movies,
// large enough to be split, at several factors, painted many times in a row
// so that workers are caught both looking for work and parked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "gc/GCHeap.h"
#include "player/kit/CpuWorkerPool.h"
#include "tests/render/raster/CountingExecutor.h"
#include "tests/render/raster/ThirdPartyBytes.h"
#include "tools/swfrender/MovieBitmaps.h"
#include "tools/swfrender/ShapeRender.h"

using namespace coreplayer;

namespace {

// The movies of the corpus folders that hold drawn characters.
std::vector<std::vector<uint8_t>> corpusMovies() {
    namespace fs = std::filesystem;
    std::vector<std::vector<uint8_t>> out;
    const fs::path thirdParty = rastertest::thirdPartyCorpus();
    if (thirdParty.empty()) return out;
    std::vector<fs::path> files;
    std::error_code ec;
    // The shared corpus's folders, or the fixtures' movies (a checkout alone).
    std::vector<fs::path> folders{thirdParty.parent_path() / "npm", thirdParty.parent_path() / "player-crashers"};
    if (!fs::is_directory(folders[0], ec)) folders = {thirdParty};
    for (const fs::path& folder : folders)
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().extension() == ".swf") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (bytes.size() > 8 && bytes[0] == 'F') out.push_back(std::move(bytes));
    }
    return out;
}

// Ids of the movie's shape and morph-shape characters.
std::vector<long> shapeCharacters(const std::vector<uint8_t>& swf) {
    std::vector<long> ids;
    SWFStream s;
    s.attach(swf.data(), 8, static_cast<int32_t>(swf.size()));
    SRECT frame;
    s.readRect(frame);
    s.skipBytes(4);
    for (;;) {
        int32_t length = 0;
        const int code = s.readTagHeader(static_cast<int32_t>(swf.size()), &length);
        if (code <= 0 || s.error()) break;
        const int32_t end = s.position() + length;
        if ((code == 2 || code == 22 || code == 32 || code == 83 || code == 46 || code == 84) && length >= 2)
            ids.push_back(s.readU16());
        s.setPosition(end);
    }
    return ids;
}

} // namespace

TEST(BandsCorpusShapes, BandedShapesMatchOneThread) {
    const auto movies = corpusMovies();
    if (movies.empty()) GTEST_SKIP() << "no third-party corpus beside the checkout";
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    BackgroundThreadManager pool(8);
    rastertest::CountingExecutor executor(pool);
    int shapes = 0;
    for (size_t m = 0; m < movies.size(); ++m) {
        const auto& swf = movies[m];
        swfrender::MovieBitmaps bitmaps(swf);
        auto lookup = [&](uint16_t id) { return bitmaps.find(id); };
        for (long id : shapeCharacters(swf)) {
            swfrender::RenderedShape probe;
            std::string error;
            if (!swfrender::renderShape(swf, id, 1.0, 1, 0xFFFFFF, probe, error, lookup)) continue;
            // About 400 rows, at most 1600 columns.
            const double scale = std::clamp(std::min(400.0 / probe.height, 1600.0 / probe.width), 0.05, 400.0);
            for (int aa : {1, 4, 16}) {
                swfrender::RenderedShape one, banded;
                ASSERT_TRUE(swfrender::renderShape(swf, id, scale, aa, 0x336699, one, error, lookup)) << error;
                for (int round = 0; round < 4; ++round) {
                    if (round == 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ASSERT_TRUE(swfrender::renderShape(swf, id, scale, aa, 0x336699, banded, error, lookup, &executor, 8));
                    ASSERT_TRUE(banded.pixels == one.pixels)
                        << "movie " << m << " character " << id << " aa " << aa << " round " << round << " ("
                        << one.width << "x" << one.height << ")";
                }
            }
            ++shapes;
        }
    }
    EXPECT_GT(shapes, 10);
    EXPECT_GT(executor.posted, 0);
}
