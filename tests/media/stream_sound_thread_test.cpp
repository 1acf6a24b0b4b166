// A file play's sound is decoded on the stream's sound thread ahead of the
// mix: what the mix hears must be the plain decoding of the file's audio
// tags one after the other (MP3, whose decoder carries its state from tag
// to tag, made by ffmpeg), whatever the thread's pace: the first mixing
// buffer ramps in, every frame after it is the plain decoding's.
#include "media/FlvReader.h"
#include "media/NetStreamEngine.h"
#include "media/StreamSoundDecoder.h"
#include "media/codecs/SoundMix.h"
#include "player/SoundService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

using namespace qelmedia;

namespace {

std::vector<uint8_t> makeMp3Flv() {
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / ("qel-sound-thread-" + std::to_string(::getpid()) + ".flv");
    const std::string make = "ffmpeg -v error -y -f lavfi -i sine=f=300:d=3 -af vibrato=f=2,volume=4 -ac 2 "
                             "-c:a libmp3lame -b:a 128k -ar 44100 " + file.string() + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return {};
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(file);
    return bytes;
}

// Every audio tag decoded in its order by one decoder, its held-back frame
// given at the end.
std::vector<int16_t> plainDecoding(const std::vector<uint8_t>& file) {
    FlvStreamParser parser;
    parser.reset(true);
    parser.push(file.data(), file.size());
    StreamSoundDecoder decoder;
    std::vector<int16_t> out;
    auto take = [&](DecodedSoundTag& got) {
        for (const auto& piece : got.pieces) out.insert(out.end(), piece.begin(), piece.end());
    };
    FlvTag tag;
    while (parser.next(tag) == FlvRead::kOk) {
        if (tag.type != 8 || tag.data.size() < 2) continue;
        DecodedSoundTag got;
        decoder.decode(tag, got);
        take(got);
    }
    DecodedSoundTag last;
    if (decoder.flush(last)) take(last);
    return out;
}

} // namespace

TEST(StreamSoundThread, TheMixHearsThePlainDecodingOfTheTagsInTheirOrder) {
    const std::vector<uint8_t> file = makeMp3Flv();
    if (file.empty()) GTEST_SKIP() << "no ffmpeg with an MP3 encoder";
    const std::vector<int16_t> want = plainDecoding(file);
    ASSERT_GT(want.size(), size_t(44100 * 2 * 2));
    for (int run = 0; run < 3; ++run) {
        SoundMix mix;
        coreplayer::setSoundService(&mix);
        std::vector<int16_t> heard;
        {
            NetStreamEngine engine;
            const int32_t id = engine.create(13);
            engine.play(id, coreplayer::NetStreamService::kPlayFile);
            engine.feed(id, file.data(), file.size(), double(file.size()));
            engine.end(id, false);
            std::vector<coreplayer::NetStreamReport> reports;
            std::vector<int16_t> block(882 * 2);
            // 20 ms frames, the mix pulled for each; the sound thread runs
            // at its own pace beside them.
            for (int frame = 0; frame < 250; ++frame) {
                engine.tick(id, 20.0 * frame, reports);
                engine.endFrame(id);
                mix.render(block.data(), 882, 20.0 * frame);
                heard.insert(heard.end(), block.begin(), block.end());
            }
            engine.destroy(id);
        }
        coreplayer::setSoundService(nullptr);
        // The sound begins at the start of a mixing buffer: the one from
        // which frames 4096 to 8191 of the plain decoding (past the MP3
        // decoder's silent start) are heard as they are.
        const size_t buffer = SoundMix::kBufferFrames;
        size_t start = heard.size();
        for (size_t at = 0; (at + 8192) * 2 <= heard.size() && start == heard.size(); at += buffer)
            if (std::equal(want.begin() + 4096 * 2, want.begin() + 8192 * 2, heard.begin() + ptrdiff_t(at + 4096) * 2))
                start = at;
        ASSERT_LT(start, heard.size()) << "run " << run << ": the sound is not in the mix";
        ASSERT_GE(heard.size(), start * 2 + want.size()) << "run " << run;
        for (size_t f = 0; f < size_t(SoundMix::kBufferFrames); ++f)
            for (size_t c = 0; c < 2; ++c) {
                const int64_t level = int64_t(32768) * int64_t(f) / SoundMix::kBufferFrames;
                ASSERT_EQ(heard[2 * (start + f) + c], int16_t((level * want[2 * f + c]) >> 15))
                    << "run " << run << " frame " << f;
            }
        for (size_t i = size_t(SoundMix::kBufferFrames) * 2; i < want.size(); ++i)
            ASSERT_EQ(heard[start * 2 + i], want[i]) << "run " << run << " frame " << i / 2;
    }
}
