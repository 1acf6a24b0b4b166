// The MP4 sample index of one hour of 30 fps video with MP3 sound (the
// goal: 50 ms or less): the movie box parsed from memory and the index of
// its 245813 samples built, against a plain copy of the same tables as the
// anchor.
#include "media/Mp4Reader.h"
#include "tests/media/Mp4Boxes.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace qelmedia;

namespace {

using namespace mp4boxes;

// The version byte and three flag bytes, all zero, that open a full box.
Bytes fullHeader() { return Bytes{0, 0, 0, 0}; }

// One track: samples of `size` bytes in chunks of `perChunk`, sync points
// every `syncEvery` samples (0: none).
Bytes track(const Bytes& entry, uint32_t scale, uint32_t delta, uint32_t samples, uint32_t perChunk,
            uint32_t syncEvery, uint32_t size, uint64_t& offset) {
    Bytes mdhd = {0};
    // With the version byte this makes 12 bytes: the flags and two 32-bit times, after which the
    // time scale follows.
    mdhd.insert(mdhd.end(), 11, 0);
    be(mdhd, scale, 4);
    // The duration is in units of scale. For the video it is 1000 * 108000 = 108000000, which at
    // 30000 per second is 3600 s.
    be(mdhd, uint64_t(delta) * samples, 4);
    be(mdhd, 0, 4);
    Bytes stsd = fullHeader();
    be(stsd, 1, 4);
    stsd = cat({stsd, entry});
    Bytes stts = fullHeader();
    be(stts, 1, 4), be(stts, samples, 4), be(stts, delta, 4);
    Bytes stsc = fullHeader();
    be(stsc, 1, 4), be(stsc, 1, 4), be(stsc, perChunk, 4), be(stsc, 1, 4);
    Bytes stsz = fullHeader();
    // A uniform size of zero says that a table with one size per sample follows. The sizes vary by
    // 0 to 7 bytes, so video samples run from 6000 to 6007.
    be(stsz, 0, 4), be(stsz, samples, 4);
    for (uint32_t i = 0; i < samples; i++)
        be(stsz, size + (i & 7), 4);
    // Rounds up for a short last chunk: 137813 audio samples at 8 per chunk need 17227 chunks.
    const uint32_t chunks = (samples + perChunk - 1) / perChunk;
    Bytes stco = fullHeader();
    be(stco, chunks, 4);
    for (uint32_t i = 0; i < chunks; i++) {
        be(stco, offset, 8);
        // The step allows size + 8 bytes per sample, more than the largest sample, so chunks
        // cannot overlap. offset is the caller's variable, so the next track continues behind this
        // one.
        offset += uint64_t(size + 8) * perChunk;
    }
    Bytes stss = fullHeader();
    if (syncEvery) {
        // Sync samples are numbered from 1: 1, 31, 61 and so on for the video, 3600 in all.
        // Without this box each sample counts as a sync point, which suits the sound.
        be(stss, (samples + syncEvery - 1) / syncEvery, 4);
        for (uint32_t i = 0; i < samples; i += syncEvery)
            be(stss, i + 1, 4);
    }
    Bytes stbl = cat({box("stsd", stsd), box("stts", stts), box("stsc", stsc), box("stsz", stsz), box("co64", stco)});
    if (syncEvery)
        stbl = cat({stbl, box("stss", stss)});
    return box("trak", box("mdia", cat({box("mdhd", mdhd), box("minf", box("stbl", stbl))})));
}

Bytes hourFile() {
    Bytes video(8, 0);
    video.insert(video.end(), 16, 0);
    be(video, 640, 2), be(video, 480, 2);
    video.insert(video.end(), 8, 0);
    be(video, 0, 4), be(video, 1, 2);
    video.insert(video.end(), 34, 0);
    be(video, 0xffff, 2);
    Bytes audio(8, 0);
    audio.insert(audio.end(), 8, 0);
    be(audio, 2, 2), be(audio, 16, 2);
    audio.insert(audio.end(), 4, 0);
    // The rate is 16.16 fixed point. It is widened before the shift because 44100 << 16 does not
    // fit a signed 32-bit int.
    be(audio, uint64_t(44100) << 16, 4);
    Bytes mvhd = {0};
    mvhd.insert(mvhd.end(), 11, 0);
    be(mvhd, 1000, 4);
    mvhd.insert(mvhd.end(), 80, 0);
    uint64_t offset = 1 << 20;
    const Bytes v = track(box("VP6F", video), 30000, 1000, 30 * 3600, 1, 30, 6000, offset);
    // 137813 sound frames of 1152 samples at 44100 Hz last just over 3600 s, matching the video.
    const Bytes a = track(box(".mp3", audio), 44100, 1152, 137813, 8, 0, 417, offset);
    const Bytes ftyp = box("ftyp", {'f', '4', 'v', ' ', 0, 0, 0, 1});
    return cat({ftyp, box("moov", cat({box("mvhd", mvhd), v, a}))});
}

void index(benchmark::State& state) {
    const Bytes file = hourFile();
    for (auto _ : state) {
        Mp4Parser p;
        // The buffer holds boxes only, no media data. The chunk offsets reach about 708 MB, so the
        // length passed here is far larger than the buffer to cover them.
        if (p.parse(file.data(), file.size(), int64_t(1) << 34) != Mp4Parser::Result::kOk)
            state.SkipWithError("parse");
        std::vector<Mp4SampleRecord> r = buildMp4Index(p);
        benchmark::DoNotOptimize(r.data());
        state.counters["records"] = double(r.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(index)->Unit(benchmark::kMillisecond);

// The anchor: the same bytes copied and the sample records written plainly.
void anchor(benchmark::State& state) {
    const Bytes file = hourFile();
    for (auto _ : state) {
        Bytes copy(file);
        // 245813 is 108000 video samples plus 137813 sound samples, so it must follow any change
        // to hourFile.
        std::vector<Mp4SampleRecord> r(245813);
        for (size_t i = 0; i < r.size(); i++)
            r[i].time = int32_t(i);
        benchmark::DoNotOptimize(copy.data());
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(anchor)->Unit(benchmark::kMillisecond);

} // namespace
