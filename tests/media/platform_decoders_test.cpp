// The platform's H.264 and AAC decoders with messages they must refuse, and
// with noise after a configuration: refused or decoded, never a crash, and
// what comes out is well formed.
#include "media/PlatformDecoders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace qelmedia;

namespace {

struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
};

} // namespace

TEST(PlatformDecoders, AvcRefusesMalformedMessages) {
    const Case cases[] = {
        {"empty", {}},
        {"shorter than its header", {0x17, 0x01, 0, 0}},
        {"another codec", {0x12, 0x01, 0, 0, 0, 1, 2, 3}},
        {"NAL units before any configuration", {0x17, 0x01, 0, 0, 0, 0, 0, 0, 1, 0x65}},
        {"configuration of version 0", {0x17, 0x00, 0, 0, 0, 0, 0x42, 0, 0x1e, 0xff, 0xe1, 0}},
        {"configuration cut short", {0x17, 0x00, 0, 0, 0, 1, 0x42}},
        {"unknown packet type", {0x17, 0x09, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PlatformAvcDecoder d;
        EXPECT_FALSE(d.decode(c.bytes.data(), c.bytes.size(), 0)) << c.name;
        EXPECT_FALSE(d.lastError().empty()) << c.name;
        coreplayer::VideoPicture p;
        EXPECT_FALSE(d.take(1e9, p)) << c.name;
    }
    // An end of sequence is taken at any time.
    const uint8_t end[] = {0x17, 0x02, 0, 0, 0};
    PlatformAvcDecoder d;
    EXPECT_TRUE(d.decode(end, sizeof end, 0));
}

TEST(PlatformDecoders, AvcNoiseNeverBreaksIt) {
    std::mt19937 rng(51);
    PlatformAvcDecoder d;
    ASSERT_TRUE(d.configure(nullptr, 0)); // Annex B: parameter sets come in line
    for (int i = 0; i < 300; i++) {
        std::vector<uint8_t> unit(1 + rng() % 2000);
        for (auto& b : unit)
            b = uint8_t(rng());
        // Start codes now and then, so that the noise reaches the parser.
        if (unit.size() > 8 && i % 3 == 0) {
            unit[0] = unit[1] = 0;
            unit[2] = 1;
            unit[3] = uint8_t(0x60 | (rng() % 8));
        }
        d.decodeUnit(unit.data(), unit.size(), i * 40);
        coreplayer::VideoPicture p;
        if (d.take(i * 40, p)) {
            EXPECT_GT(p.width, 0);
            EXPECT_EQ(p.pixels.size(), size_t(p.width) * size_t(p.height));
        }
        EXPECT_LE(d.queued(), PlatformAvcDecoder::kMaxQueued);
    }
    d.drain();
}

TEST(PlatformDecoders, AacRefusesMalformedMessages) {
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0xaf}},
        {"another codec", {0x2f, 0x01, 0xff}},
        {"a frame before the AudioSpecificConfig", {0xaf, 0x01, 0x21, 0x10, 0x04}},
        {"unknown packet type", {0xaf, 0x07, 0x12, 0x10}},
    };
    for (const Case& c : cases) {
        PlatformAacDecoder d;
        std::vector<int16_t> out;
        EXPECT_FALSE(d.decode(c.bytes.data(), c.bytes.size(), out)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

TEST(PlatformDecoders, AacNoiseNeverBreaksIt) {
    std::mt19937 rng(16);
    PlatformAacDecoder d;
    const uint8_t config[] = {0xaf, 0x00, 0x12, 0x10}; // AAC LC, 44100 Hz, stereo
    std::vector<int16_t> none;
    ASSERT_TRUE(d.decode(config, sizeof config, none));
    EXPECT_TRUE(none.empty());
    std::vector<int16_t> out;
    for (int i = 0; i < 300; i++) {
        std::vector<uint8_t> frame(3 + rng() % 800);
        frame[0] = 0xaf;
        frame[1] = 0x01;
        for (size_t k = 2; k < frame.size(); k++)
            frame[k] = uint8_t(rng());
        d.decode(frame.data(), frame.size(), out);
        EXPECT_EQ(out.size() % 2, 0u);
    }
    d.flush();
}
