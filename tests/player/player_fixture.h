// A process heap, a virtual clock and movie files on disk for player tests.
#pragma once

#include "player/CorePlayer.h"

#include "gc/GCHeap.h"
#include "tests/support/SwfWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace qelplayertest {

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QzGC::GCHeap::getHeap(), nullptr) << "a previous test leaked the heap";
        QzGC::GCHeapConfig c;
        c.initialSize = 64;
        c.heapLimit = heapLimit();
        c.heapSoftLimit = 0;
        QzGC::GCHeap::init(c);
        char tmpl[] = "/tmp/qel-player-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        if (QzGC::GCHeap::getHeap())
            QzGC::GCHeap::destroy();
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir;
    }
    virtual uint32_t heapLimit() const { return QzGC::GCHeapConfig::kNoLimit; }

    virtual coreplayer::PlayerSettings settings() {
        coreplayer::PlayerSettings s;
        s.clock = &clock;
        s.dataDirectory = dir;
        return s;
    }

    // Writes a movie of `frames` frames at `rate88` (8.8 frames per second).
    std::string writeMovie(const std::string& name, int frames, uint16_t rate88,
                           qeltest::SwfMovie::Compression c = qeltest::SwfMovie::Compression::None, int version = 10) {
        qeltest::SwfMovie movie(version, 11000, 8000, rate88);
        for (int i = 0; i < frames; i++)
            movie.showFrame();
        return writeFile(name, movie.build(c));
    }
    std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            ADD_FAILURE() << "cannot write " << path;
            return path;
        }
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    // Ticks the player every `tickMs` of virtual time until `untilMs`.
    // Tick times are computed from the start, not summed, as a display link's are.
    void runUntil(coreplayer::CorePlayer& player, double untilMs, double tickMs = 1000.0 / 60) {
        double start = clock.nowMs();
        for (int k = 1;; k++) {
            double t = start + k * tickMs;
            if (t > untilMs + 1e-6)
                break;
            clock.setMs(t);
            player.doPlay();
        }
    }

    coreplayer::VirtualClock clock;
    std::string dir;
};

} // namespace qelplayertest
