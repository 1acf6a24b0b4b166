// The engine's busy flag and the heap's free-memory request: a try scope
// never waits and never takes a busy engine, a waiting one waits for a
// holder on another thread (never for its own thread), and the request drops the system fonts' mapped table pages from
// the process (read again from the file when next used, with the same
// glyphs and places) unless the engine is busy or the change is another.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "text/engine/EngineHost.h"
#include "text/engine/FontFallback.h"
#include "text/engine/LineBreaker.h"
#include "text/engine/SystemFonts.h"

#include <climits>
#include <cstdlib>

using namespace qel::textengine;

namespace {

// Resident kilobytes of this process's mappings of a file (/proc smaps,
// which names a mapping by the file's resolved path: the tests' font folders
// hold links).
long residentKB(const std::string& file) {
    char resolved[PATH_MAX];
    const std::string path = realpath(file.c_str(), resolved) ? std::string(resolved) : file;
    std::ifstream in("/proc/self/smaps");
    std::string line;
    bool inFile = false;
    long kb = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && std::isxdigit(uint8_t(line[0])) && line.find('-') != std::string::npos &&
            line.find(' ') > line.find('-')) {
            inFile = line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0;
            continue;
        }
        if (inFile && line.rfind("Rss:", 0) == 0) kb += std::stol(line.substr(4));
    }
    return kb;
}

// The glyphs of every line of a paragraph in the font (id, x, y each).
std::vector<int64_t> layOut(EngineFont* font) {
    std::string s;
    const char* words[] = {"office", "fluffy", "AVATAR", "Wave", "To.", "efficient", "lorem", "ipsum"};
    for (int i = 0; i < 400; ++i) s += std::string(i ? " " : "") + words[i % 8];
    const std::vector<uint32_t> text = decodeUtf8(s);
    SpaceJustifierServices services(LocaleRecord::root());
    ParagraphRun run;
    run.end = text.size();
    run.font = font;
    Paragraph p(text, {run}, 0, &services);
    std::vector<int64_t> out;
    for (size_t start = 0; start < text.size();) {
        LineBreakResult r = p.breakLine(start, 400 * 2048, false);
        ComposedLine line = p.composeLine(r);
        for (const PlacedGlyph& g : line.glyphs) out.insert(out.end(), {int64_t(g.glyph), g.x, g.y});
        if (r.end <= start) break;
        start = r.end;
    }
    return out;
}

} // namespace

TEST(TextEngineLockTest, TryScopesNeverTakeABusyEngineAndWaitingOnesWaitForTheHolder) {
    {
        TextEngineLock holder;
        ASSERT_TRUE(holder.held());
        TextEngineLock nested; // the holder's own thread: not held, no wait
        EXPECT_FALSE(nested.held());
        TextEngineLock tried(true);
        EXPECT_FALSE(tried.held());
        tried.release(); // not held: changes nothing
        TextEngineLock again(true);
        EXPECT_FALSE(again.held()) << "the flag stays set while its holder keeps it";
    }
    TextEngineLock free(true);
    EXPECT_TRUE(free.held());

    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        TextEngineLock l;
        taken = l.held();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken) << "a waiting scope took the engine while it was held";
    free.release();
    waiter.join();
    EXPECT_TRUE(taken);
}

TEST(EngineMemoryListenerTest, FreeMemoryRequestDropsSystemFontPagesUnlessTheEngineIsBusy) {
    struct Case {
        const char* what;
        QzGC::MemoryStatus status;
        bool busy;
        bool purges;
    };
    const Case cases[] = {
        {"free-memory request", QzGC::kMemFreeRequest, false, true},
        {"free-memory request while a line is made", QzGC::kMemFreeRequest, true, false},
        {"soft limit", QzGC::kMemSoftLimit, false, false},
        {"back to normal", QzGC::kMemNormal, false, false},
    };
    for (const Case& c : cases) {
        EngineStatus st = 0;
        SystemFontCache* cache = SystemFontCache::create(defaultEngineAllocator(), &st);
        ASSERT_TRUE(cache);
        const std::u16string name = utf16Of("DejaVu Sans");
        EngineFont* font = cache->findSystemFont(
            &st, FontKey{reinterpret_cast<const uint16_t*>(name.data()), uint32_t(name.size()), false, false});
        if (!font) {
            cache->destroy();
            GTEST_SKIP() << "DejaVu Sans is not installed";
        }
        const std::string path = systemFontPath(font->fontStream());
        ASSERT_FALSE(path.empty());
        const std::vector<int64_t> before = layOut(font);
        ASSERT_FALSE(before.empty());
        const long resident = residentKB(path);
        ASSERT_GT(resident, 0) << c.what;

        EngineMemoryListener listener(cache);
        {
            TextEngineLock busy(false);
            if (!c.busy) busy.release();
            listener.memoryStatusChange(QzGC::kMemNormal, c.status);
        }
        EXPECT_EQ(listener.purges(), c.purges ? 1 : 0) << c.what;
        if (c.purges)
            EXPECT_EQ(residentKB(path), 0) << c.what;
        else
            EXPECT_GE(residentKB(path), resident) << c.what;
        EXPECT_EQ(layOut(font), before) << c.what;
        cache->destroy();
    }
}
