// The host microphone's WAV reading: what a file must be to give sound, and
// the message it gives otherwise (content sees the outcome in the
// microphone content tests).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "media/codecs/LiveAudioStream.h"
#include "platform/qel/app/HostMicrophone.h"

namespace {

// Least significant byte first, each cast keeping only the low eight bits: 0x3F000000 becomes the
// bytes 00 00 00 3F.
std::string le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string le16(uint32_t v) { return std::string{char(v), char(v >> 8)}; }
// Byte rate and block size are derived from the other arguments: two channels of 16 bits at 8000
// give 32000 bytes a second and 4 bytes a frame.
std::string fmt(int encoding, int channels, uint32_t rate, int bits, uint32_t length = 16) {
    std::string body = le16(encoding) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
                       le16(channels * bits / 8) + le16(bits);
    // The fields already fill 16 bytes, so the default changes nothing; a larger length pads with
    // zeros, and the chunk header states the same length.
    body.resize(length, '\0');
    return "fmt " + le32(length) + body;
}
// The RIFF size counts the four bytes of "WAVE" and the chunks, but not the tag or the size field
// itself.
std::string riff(const std::string& chunks) { return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; }

// The counter gives every call its own path within the process. The temporary stream is destroyed
// at the end of its statement, so the file is flushed and closed before the path is handed to a
// reader.
std::string write(const std::string& bytes) {
    static int n = 0;
    const std::string path = testing::TempDir() + "host_mic_" + std::to_string(n++) + ".wav";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(HostMicrophone, WavFiles) {
    // As a signed 16-bit value 0xF000 is -0x1000, which is why the rows using these bytes expect
    // that pair.
    const std::string pcm16 = le16(0x1000) + le16(0xF000);
    // Expected samples are all 16-bit. Stereo is averaged: (0x1000 + 0x3000) / 2 = 0x2000.
    // Eight-bit data is centred on 0x80, so 0xC0 gives (0xC0 - 0x80) * 256 = 0x4000. The float
    // bits 0x3F000000 are 0.5, giving 16384. A data size beyond the end of the file yields the
    // samples that are there.
    struct Case {
        const char* what;
        std::string bytes;
        const char* error; // empty: reads
        std::vector<int16_t> samples;
    } cases[] = {
        {"empty", "", "not a RIFF WAVE file", {}},
        {"no WAVE", "RIFF" + le32(4) + "AVI ", "not a RIFF WAVE file", {}},
        {"no format", riff("data" + le32(4) + pcm16), "no format chunk", {}},
        {"format cut", riff("fmt " + le32(16) + "abcd"), "format chunk is cut short", {}},
        {"no data", riff(fmt(1, 1, 8000, 16)), "no data chunk", {}},
        {"12-bit", riff(fmt(1, 1, 8000, 12) + "data" + le32(4) + pcm16), "is not PCM", {}},
        {"adpcm", riff(fmt(2, 1, 8000, 4) + "data" + le32(4) + pcm16), "is not PCM", {}},
        {"no channels", riff(fmt(1, 0, 8000, 16) + "data" + le32(4) + pcm16), "no sound a microphone gives", {}},
        {"rate 0", riff(fmt(1, 1, 0, 16) + "data" + le32(4) + pcm16), "no sound a microphone gives", {}},
        {"16-bit", riff(fmt(1, 1, 8000, 16) + "data" + le32(4) + pcm16), "", {0x1000, -0x1000}},
        // An odd chunk is padded; unknown chunks are stepped over.
        {"odd chunk", riff(fmt(1, 1, 8000, 16) + "LIST" + le32(3) + "abc" + std::string(1, '\0') + "data" + le32(4) + pcm16),
         "", {0x1000, -0x1000}},
        {"stereo mixed", riff(fmt(1, 2, 8000, 16) + "data" + le32(4) + le16(0x1000) + le16(0x3000)), "", {0x2000}},
        {"8-bit", riff(fmt(1, 1, 8000, 8) + "data" + le32(2) + std::string{char(0x80), char(0xC0)}), "", {0, 0x4000}},
        {"float", riff(fmt(3, 1, 8000, 32) + "data" + le32(4) + le32(0x3F000000)), "", {16384}},
        {"data past the end", riff(fmt(1, 1, 8000, 16) + "data" + le32(1000000) + pcm16), "", {0x1000, -0x1000}},
    };
    for (const Case& c : cases) {
        qelapp::WavSound sound;
        std::string error;
        const bool ok = sound.read(write(c.bytes), error);
        // A non-empty error text marks a row that must fail. It is matched as a substring, so the
        // message may carry more detail around it.
        if (*c.error) {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        } else {
            EXPECT_TRUE(ok) << c.what << ": " << error;
            EXPECT_EQ(sound.samples, c.samples) << c.what;
            EXPECT_EQ(sound.rate, 8000) << c.what;
        }
    }
    qelapp::WavSound missing;
    std::string error;
    EXPECT_FALSE(missing.read(testing::TempDir() + "no_such_file.wav", error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(HostMicrophone, ToneAndSpecs) {
    qelapp::HostMicrophones mics;
    std::string error, warning;
    EXPECT_EQ(mics.count(), 0);
    // A refused specification, whether a zero frequency or an unknown word, must add no device.
    EXPECT_FALSE(mics.configure("tone:0", error, warning));
    EXPECT_FALSE(mics.configure("beep", error, warning));
    EXPECT_EQ(mics.count(), 0);
    ASSERT_TRUE(mics.configure("tone:1000", error, warning));
    EXPECT_EQ(mics.count(), 1);
    EXPECT_EQ(mics.deviceName(0), "iOSMicrophone");
    // 1 kHz at 8 kHz: eight samples a cycle, peak 8192.
    EXPECT_EQ(mics.sampleAt(0, 8000), 0);
    // Sample 2 of 8 is a quarter of the cycle, the positive peak; sample 6 is three quarters, the
    // negative one.
    EXPECT_EQ(mics.sampleAt(2, 8000), 8192);
    EXPECT_EQ(mics.sampleAt(6, 8000), -8192);
    // 8000 * 3600 is a multiple of 8, so this index has the same phase as sample 2; any rounding
    // error that grew with the index would show here.
    EXPECT_EQ(mics.sampleAt(8000 * 3600 + 2, 8000), 8192); // an hour on, still exact
}

// Echo suppression counts the sound output busy while the mixer's output is
// open or a live audio stream has sound.
TEST(HostMicrophone, LiveStreamsKeepTheOutputBusy) {
    qelapp::HostMicrophones mics;
    EXPECT_TRUE(mics.outputIdle());
    mics.setOutputOpen(true);
    EXPECT_FALSE(mics.outputIdle());
    // With the mixer's output closed again, only the live stream can make the output busy below.
    mics.setOutputOpen(false);
    // The stream is never handed to mics, so its activity has to reach outputIdle through state
    // the two share.
    qelmedia::LiveAudioStream live(nullptr, nullptr);
    qelmedia::LiveAudioMessage m;
    // One leading byte plus 882 zero bytes; a payload of zeros still counts as sound.
    m.data.assign(1 + 441 * 2, 0);
    m.data[0] = 0x0a;
    live.pushMessage(m);
    EXPECT_FALSE(mics.outputIdle());
    // A message without data ends the busy state at once, although nothing has played the earlier
    // sound.
    live.pushMessage(qelmedia::LiveAudioMessage());
    EXPECT_TRUE(mics.outputIdle());
}

} // namespace
