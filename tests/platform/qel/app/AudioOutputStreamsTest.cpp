// The host's audio output plays the queues of streamed audio beside the
// mix: each stream's device widens what its queue plays to 44100 Hz stereo
// and is heard from the frame after its queue opened, summed into every
// frame written with saturation; a halted output lets the time pass in
// silence for the streams too.
#include "platform/qel/app/AudioOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "media/codecs/StreamAudioQueue.h"

namespace {

// Fills every buffer with one 16-bit value and counts the fills.
struct ConstantSource : qelmedia::StreamAudioQueue::Source {
    int16_t value = 0;
    std::atomic<int> fills{0};
    int32_t fillQueueBuffer(uint8_t* data, int32_t capacity) override {
        for (int32_t i = 0; i + 1 < capacity; i += 2) std::memcpy(data + i, &value, 2);
        ++fills;
        return capacity;
    }
};

std::vector<int16_t> readWav(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out((all.size() - 44) / 2);
    std::memcpy(out.data(), all.data() + 44, out.size() * 2);
    return out;
}

std::string scratch(const char* name) { return std::string(::testing::TempDir()) + name; }

} // namespace

TEST(AudioOutputStreams, AStreamIsHeardWithTheMixFromTheFrameAfterItOpened) {
    const std::string path = scratch("streams.wav");
    qelapp::AudioOutput out;
    std::string error;
    ASSERT_TRUE(out.open("wav:" + path, error)) << error;
    std::vector<int16_t> mix(size_t(4410) * 2, 100);
    out.write(mix.data(), 441); // 10 ms before the stream
    ConstantSource source;
    source.value = 3000;
    auto d = out.makeDevice(22050, 1, 16);
    ASSERT_TRUE(d.device && d.clock);
    qelmedia::StreamAudioQueue queue(source, *d.device, *d.clock);
    qelmedia::StreamAudioQueue::Format f;
    f.rate = 22050;
    ASSERT_TRUE(queue.open(f));
    d.device->bind(&queue);
    EXPECT_EQ(out.streamDevices(), 1u);
    // 300 ms in chunks of 10 ms: the stream's 100 ms buffers come back and
    // are filled again as the output reaches them.
    for (int i = 0; i < 30; ++i) out.write(mix.data(), 441);
    EXPECT_GE(source.fills.load(), 4);
    // Saturation: a loud mix with the stream stays in range.
    std::vector<int16_t> loud(size_t(441) * 2, 32000);
    out.write(loud.data(), 441);
    d.device->bind(nullptr);
    queue.close();
    out.releaseDevice(d.device);
    EXPECT_EQ(out.streamDevices(), 0u);
    out.write(mix.data(), 441); // gone: the mix alone
    out.close();
    const std::vector<int16_t> s = readWav(path);
    ASSERT_EQ(s.size(), size_t(441) * 33 * 2);
    for (size_t i = 0; i < 441; ++i) ASSERT_EQ(s[2 * i], 100) << i;
    // Past the widening filter's first taps the sum is the stream's level
    // over the mix's, left and right.
    for (size_t i = 441 + 100; i < 441 * 31; ++i) {
        ASSERT_NEAR(s[2 * i], 3100, 40) << i;
        ASSERT_NEAR(s[2 * i + 1], 3100, 40) << i;
    }
    for (size_t i = 441 * 31; i < 441 * 32; ++i) ASSERT_EQ(s[2 * i], 32767) << i;
    for (size_t i = 441 * 32; i < 441 * 33; ++i) ASSERT_EQ(s[2 * i], 100) << i;
    std::remove(path.c_str());
}

// While the output is halted the streams' queues pass the time in silence:
// nothing comes back to be filled, and the file holds silence for it.
TEST(AudioOutputStreams, AHaltedOutputHaltsTheStreamsToo) {
    const std::string path = scratch("halted.wav");
    qelapp::AudioOutput out;
    std::string error;
    ASSERT_TRUE(out.open("wav:" + path, error)) << error;
    out.start(0);
    ConstantSource source;
    source.value = 2000;
    auto d = out.makeDevice(16000, 1, 16);
    qelmedia::StreamAudioQueue queue(source, *d.device, *d.clock);
    qelmedia::StreamAudioQueue::Format f;
    f.rate = 16000;
    f.speech = true;
    ASSERT_TRUE(queue.open(f));
    d.device->bind(&queue);
    EXPECT_EQ(source.fills.load(), 2);
    out.halt();
    EXPECT_TRUE(d.device->halted());
    for (int i = 0; i < 20; ++i) out.skip(441);
    EXPECT_EQ(source.fills.load(), 2);
    ASSERT_TRUE(out.restart());
    std::vector<int16_t> mix(size_t(441) * 2, 0);
    for (int i = 0; i < 10; ++i) out.write(mix.data(), 441);
    EXPECT_GT(source.fills.load(), 2);
    d.device->bind(nullptr);
    queue.close();
    out.releaseDevice(d.device);
    out.close();
    const std::vector<int16_t> s = readWav(path);
    ASSERT_EQ(s.size(), size_t(441) * 30 * 2);
    for (size_t i = 0; i < 441 * 20; ++i) ASSERT_EQ(s[2 * i], 0) << i;
    // After the halt the 40 ms buffers play again at the stream's level.
    EXPECT_NEAR(s[2 * (441 * 25)], 2000, 40);
    std::remove(path.c_str());
}
