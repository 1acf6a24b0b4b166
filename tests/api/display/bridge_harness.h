// A headless player over the script bridge: a virtual clock, the core with
// both built-in blocks, the movie's DoABC and SymbolClass tags handed over as
// the movie loader does, and frames stepped by hand. Console lines are kept.
#pragma once

#include "api/display/PlayerNatives.h"
#include "player/PlayerAvmCore.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace bridgeTest {

struct VirtualHost : coreplayer::MovieHost {
    double now = 1000;
    int invalid = 0;
    double currentTimeMs() const override { return now; }
    void setContentInvalid() override { invalid++; }
};

inline std::vector<uint8_t> readMovie(const std::string& name) {
    std::string path = std::string(BRIDGE_MOVIES) + "/" + name + ".swf";
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tags of a movie the script bridge hears of.
struct MovieTags {
    struct Block {
        std::vector<uint8_t> bytes;
        uint32_t flags = 0;
        std::string name;
    };
    std::vector<Block> blocks;
    std::vector<std::pair<uint16_t, std::string>> symbols;
    double frameRate = 24;
};

inline uint32_t u32le(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

inline MovieTags parseMovie(const std::vector<uint8_t>& swf) {
    MovieTags out;
    if (swf.size() < 8)
        return out;
    std::vector<uint8_t> body;
    if (swf[0] == 'F') {
        body.assign(swf.begin() + 8, swf.end());
    } else {
        body.resize(u32le(&swf[4]) - 8);
        uLongf len = body.size();
        uncompress(body.data(), &len, swf.data() + 8, uLong(swf.size() - 8));
        body.resize(len);
    }
    size_t rectBits = 5 + 4 * size_t(body[0] >> 3);
    size_t pos = (rectBits + 7) / 8;
    out.frameRate = body[pos + 1] + body[pos] / 256.0;
    pos += 4;
    while (pos + 2 <= body.size()) {
        uint16_t head = uint16_t(body[pos] | (body[pos + 1] << 8));
        pos += 2;
        uint32_t code = head >> 6, len = head & 0x3F;
        if (len == 0x3F) {
            len = u32le(&body[pos]);
            pos += 4;
        }
        const uint8_t* p = &body[pos];
        if (code == 0)
            break;
        if (code == 72) {
            out.blocks.push_back({std::vector<uint8_t>(p, p + len), 0, ""});
        } else if (code == 82) {
            const uint8_t* q = p + 4;
            while (*q)
                q++;
            out.blocks.push_back({std::vector<uint8_t>(q + 1, p + len), u32le(p),
                                  std::string(reinterpret_cast<const char*>(p + 4))});
        } else if (code == 76) {
            uint32_t count = uint32_t(p[0] | (p[1] << 8));
            const uint8_t* q = p + 2;
            for (uint32_t i = 0; i < count; i++) {
                uint16_t id = uint16_t(q[0] | (q[1] << 8));
                std::string name(reinterpret_cast<const char*>(q + 2));
                out.symbols.emplace_back(id, name);
                q += 2 + name.size() + 1;
            }
        }
        pos += len;
    }
    return out;
}

class BridgeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QzGC::GCHeapConfig hc;
        hc.returnMemory = false;
        QzGC::GCHeap::init(hc);
        gc = new QzGC::GC(QzGC::GCHeap::getHeap(), QzGC::GCConfig());
        enter = new QzGC::GCScopedEnter(gc);
    }
    void TearDown() override {
        delete core;
        delete enter;
        delete gc;
        QzGC::GCHeap::destroy();
    }

    // A fresh collector and no core, for the next case of a table.
    void restart() {
        TearDown();
        SetUp();
        core = nullptr;
        settings = coreplayer::PlayerAvmSettings();
        lines.clear();
        frameNumber = 0;
        host = VirtualHost();
    }

    // Starts the core; `adjust` may change the settings first.
    template <class F>
    void startCore(F&& adjust) {
        settings.block = &coreplayer::playerBlockTables();
        settings.host = &host;
        settings.consoleLine = [this](const std::string& line) { lines.push_back(line); };
        // Far above the content default: the sanitizer build on a loaded
        // machine runs the bigger scripts for many seconds. Tests of the
        // time-out itself set their own.
        settings.scriptTimeoutSeconds = 60;
        // The version the movies here are compiled at (their code's level
        // follows it); no movie object hands it over.
        settings.swfVersion = 13;
        adjust(settings);
        core = new coreplayer::PlayerAvmCore(gc, settings);
        ASSERT_TRUE(core->start()) << (lines.empty() ? "" : lines.back());
    }
    void startCore() {
        startCore([](coreplayer::PlayerAvmSettings&) {});
    }

    // Hands the movie's tags over as the loader does at the end of frame 1.
    void loadTags(const MovieTags& tags) {
        for (auto& b : tags.blocks)
            core->loadAbcBlock(nullptr, b.bytes.data(), b.bytes.size(), b.flags, b.name.c_str());
        for (auto& [id, name] : tags.symbols)
            core->bindSymbolClass(nullptr, id, name.c_str());
        frameMs = 1000.0 / (tags.frameRate > 0 ? tags.frameRate : 24);
        core->movieFrameReady(nullptr, 0);
    }
    void loadMovie(const std::string& name) {
        std::vector<uint8_t> swf = readMovie(name);
        ASSERT_FALSE(swf.empty()) << name;
        loadTags(parseMovie(swf));
    }

    // One frame: enterFrame (from the second on), the queued actions with
    // the root's frame scripts, then the clock moves on and timers run.
    void frame() {
        core->frame(++frameNumber);
        host.now += frameMs;
        core->runTimers();
    }
    void frames(int n) {
        for (int i = 0; i < n; i++)
            frame();
    }
    // Moves the clock in steps, running timers at each.
    void advance(double ms, double step) {
        for (double t = 0; t < ms; t += step) {
            host.now += step;
            core->runTimers();
        }
    }

    std::string joined() const {
        std::string all;
        for (auto& l : lines)
            all += l + "\n";
        return all;
    }

    QzGC::GC* gc = nullptr;
    QzGC::GCScopedEnter* enter = nullptr;
    coreplayer::PlayerAvmSettings settings;
    coreplayer::PlayerAvmCore* core = nullptr;
    VirtualHost host;
    std::vector<std::string> lines;
    int frameNumber = 0;
    double frameMs = 1000.0 / 24;
};

} // namespace bridgeTest
