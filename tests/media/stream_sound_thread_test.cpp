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

std::vector<uint8_t> makeMp3Flv(const std::string& codec = "libmp3lame -b:a 128k", int hz = 300) {
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / ("qel-sound-thread-" + std::to_string(::getpid()) + ".flv");
    const std::string make = "ffmpeg -v error -y -f lavfi -i sine=f=" + std::to_string(hz) +
                             ":d=3 -af vibrato=f=2,volume=4 -ac 2 -c:a " + codec + " -ar 44100 " + file.string() +
                             " >/dev/null 2>&1";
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

// The audio tags of a file, in their order.
std::vector<FlvTag> audioTags(const std::vector<uint8_t>& file) {
    FlvStreamParser parser;
    parser.reset(true);
    parser.push(file.data(), file.size());
    std::vector<FlvTag> tags;
    FlvTag tag;
    while (parser.next(tag) == FlvRead::kOk)
        if (tag.type == 8 && tag.data.size() >= 2) tags.push_back(tag);
    return tags;
}

// The tags decoded in their order by one decoder (afresh where a tag begins
// another encoding), without the held-back frame of the end.
std::vector<int16_t> plainDecoding(const std::vector<FlvTag>& tags) {
    StreamSoundDecoder decoder;
    std::vector<int16_t> out;
    for (const FlvTag& tag : tags) {
        DecodedSoundTag got;
        decoder.decode(tag, got);
        for (const auto& piece : got.pieces) out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

// The heard sound is `want` after its first mixing buffer (which fades in),
// from the start of a mixing buffer no later than the first sound heard:
// where it begins, or heard.size().
size_t heardAs(const std::vector<int16_t>& heard, const std::vector<int16_t>& want) {
    const size_t buffer = SoundMix::kBufferFrames;
    const size_t first = size_t(std::find_if(heard.begin(), heard.end(), [](int16_t v) { return v != 0; }) -
                                heard.begin()) / 2;
    for (size_t at = 0; at <= first && want.size() > buffer * 2 && heard.size() >= at * 2 + want.size(); at += buffer)
        if (std::equal(want.begin() + ptrdiff_t(buffer) * 2, want.end(), heard.begin() + ptrdiff_t(at + buffer) * 2))
            return at;
    return heard.size();
}

// The first mixing buffer of the heard sound from `start` is `want` faded
// in: the first frame that is not, or -1.
long fadeMismatch(const std::vector<int16_t>& heard, size_t start, const std::vector<int16_t>& want) {
    for (size_t f = 0; f < size_t(SoundMix::kBufferFrames); ++f)
        for (size_t c = 0; c < 2; ++c) {
            const int64_t level = int64_t(32768) * int64_t(f) / SoundMix::kBufferFrames;
            if (heard[2 * (start + f) + c] != int16_t((level * want[2 * f + c]) >> 15)) return long(f);
        }
    return -1;
}

} // namespace

// A server play decodes its sound on the thread too. A switch of the server
// cuts the buffered sound at its time, a new segment of a play without a
// buffer replaces what waits: what the thread decoded ahead of the cut goes
// with it, and the sound that comes next, another encoding, is decoded
// afresh. What the mix hears is the plain decoding of the tags it played,
// whatever the thread's pace.
TEST(StreamSoundThread, AServerPlayHearsThePlainDecodingAcrossASwitch) {
    struct Case {
        const char* name;
        const char* codec;
        double bufferMs;
        // The sound after the switch starts at this time (ms); a play
        // without a buffer gets it as a new segment from 0.
        uint32_t switchAt;
    };
    const Case cases[] = {
        {"mp3 cut by a switch", "libmp3lame -b:a 128k", 1000, 1200},
        {"aac cut by a switch", "aac -b:a 128k", 1000, 1200},
        {"aac new segment without a buffer", "aac -b:a 128k", 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<FlvTag> first = audioTags(makeMp3Flv(c.codec, 300));
        std::vector<FlvTag> second = audioTags(makeMp3Flv(c.codec, 700));
        if (first.size() < 40 || second.size() < 40) GTEST_SKIP() << "no ffmpeg with " << c.codec;
        for (FlvTag& t : second) t.timestamp += c.switchAt;
        for (int run = 0; run < 3; ++run) {
            SoundMix mix;
            coreplayer::setSoundService(&mix);
            std::vector<int16_t> heard;
            {
                NetStreamEngine engine;
                const int32_t id = engine.create(13);
                engine.setBufferTime(id, c.bufferMs);
                engine.play(id, coreplayer::NetStreamService::kPlayServer);
                auto push = [&](const FlvTag& t) { engine.pushMessage(id, 8, t.timestamp, t.data.data(), t.data.size()); };
                for (const FlvTag& t : first) push(t);
                std::vector<coreplayer::NetStreamReport> reports;
                std::vector<int16_t> block(882 * 2);
                for (int frame = 0; frame < 330; ++frame) {
                    if (frame == 50) {
                        // Let the thread get ahead of the mix, then switch.
                        ::usleep(30000);
                        if (c.bufferMs > 0) engine.cutAt(id, c.switchAt, false);
                        for (const FlvTag& t : second) push(t);
                    }
                    engine.tick(id, 20.0 * frame, reports);
                    engine.endFrame(id);
                    mix.render(block.data(), 882, 20.0 * frame);
                    heard.insert(heard.end(), block.begin(), block.end());
                }
                engine.destroy(id);
            }
            coreplayer::setSoundService(nullptr);
            // The tags played before the switch: those before its time, or
            // (a new segment) as many as the mix had taken.
            std::vector<int16_t> want;
            size_t start = heard.size();
            for (size_t kept = 0; kept < first.size() && start == heard.size(); ++kept) {
                if (c.bufferMs > 0 && first[kept].timestamp < c.switchAt) continue;
                std::vector<FlvTag> played(first.begin(), first.begin() + ptrdiff_t(kept));
                played.insert(played.end(), second.begin(), second.end());
                played[kept].freshSound = true;
                want = plainDecoding(played);
                // Short of the frames the decoders hold at the end.
                want.resize(want.size() - 8192 * 2);
                start = heardAs(heard, want);
                if (c.bufferMs > 0) break;
            }
            ASSERT_LT(start, heard.size()) << c.name << ", run " << run << ": not the plain decoding";
            ASSERT_EQ(fadeMismatch(heard, start, want), -1) << c.name << ", run " << run;
        }
    }
}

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
        ASSERT_EQ(fadeMismatch(heard, start, want), -1) << "run " << run;
        for (size_t i = size_t(SoundMix::kBufferFrames) * 2; i < want.size(); ++i)
            ASSERT_EQ(heard[start * 2 + i], want[i]) << "run " << run << " frame " << i / 2;
    }
}
