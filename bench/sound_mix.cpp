// Sound: mixing 32 channels into one 1024-frame buffer (with rate
// conversion and transforms, counting allocations), and decoding MP3, ADPCM
// and Nellymoser beside their anchors: a plain libmad loop over the same
// file, and ffmpeg's decoders timed over the same streams (the decode's time
// less that of copying the stream through, in one process each).
#include <benchmark/benchmark.h>

#include <mad.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/CountingAllocator.h"
#include "tests/media/codecs/AudioReference.h"
#include "media/codecs/SoundDecoder.h"
#include "media/codecs/SoundMix.h"

using namespace qelmedia;

namespace {

const std::string& dir() {
    static const std::string d = [] {
        char name[] = "/tmp/qel-bench-sound-XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return d;
}

// Music-like sound: a minute, or ten for ffmpeg's timing (the process's
// own start and the demuxing are taken out by a run that only copies).
std::string source(int rate, int channels, int seconds = 60) {
    return "-f lavfi -i \"aevalsrc='0.5*sin(2*PI*440*t)+0.2*sin(2*PI*1250*t)*sin(2*PI*0.5*t)+0.05*(random(0)-0.5)|"
           "0.4*sin(2*PI*330*t)+0.1*(random(1)-0.5)':s=" +
           std::to_string(rate) + ":d=" + std::to_string(seconds) + "\" -ac " + std::to_string(channels) + " ";
}

// Seconds ffmpeg spends decoding the file's audio: a run that decodes less
// one that only copies the stream.
double ffmpegDecodeSeconds(const std::string& file) {
    auto timed = [&](const std::string& args) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!audioref::ffmpeg(args)) return -1.0;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double decode = timed("-i " + file + " -f null -"), copy = timed("-i " + file + " -c:a copy -f null -");
        if (decode < 0 || copy < 0) return -1;
        best = std::min(best, decode - copy);
    }
    return std::max(best, 1e-6);
}

// Decodes the data whole per iteration; with an anchor, ffmpeg's rate over
// the long file of the same codec (anchorFrames frames).
void decodeThrough(benchmark::State& state, int32_t format, const std::vector<uint8_t>& data, int32_t sampleCount,
                   const std::string& anchorFile = "", double anchorFrames = 0) {
    if (data.empty()) {
        state.SkipWithError("ffmpeg wrote no stream");
        return;
    }
    std::vector<uint8_t> out(4096 * 4);
    int64_t frames = 0;
    for (auto _ : state) {
        SoundInput in;
        in.format = format;
        in.data = data.data();
        in.length = int32_t(data.size());
        in.sampleCount = sampleCount;
        std::unique_ptr<SoundDecoder> d = createSoundDecoder(soundCodec(format));
        d->attach(&in, true, false);
        int32_t got;
        while ((got = d->decode(out.data(), 4096)) > 0) frames += got;
    }
    state.counters["Mframes/s"] = benchmark::Counter(double(frames) * 1e-6, benchmark::Counter::kIsRate);
    if (!anchorFile.empty()) {
        const double s = ffmpegDecodeSeconds(anchorFile);
        if (s > 0) state.counters["ffmpeg Mframes/s"] = anchorFrames * 1e-6 / s;
    }
}

// 32 script channels: 16 of 44.1 kHz stereo and 16 of 22050 Hz mono (rate
// and channel conversion), each under its own transform and the global one.
void BM_Mix32Channels(benchmark::State& state) {
    SoundMix mixer;
    std::vector<int16_t> stereo(44100 * 2 * 4), mono(22050 * 4);
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = int16_t(8000 * std::sin(double(i) * 0.01));
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = int16_t(6000 * std::sin(double(i) * 0.03));
    for (int c = 0; c < 32; ++c) {
        coreplayer::ScriptSoundPlay play;
        const bool wide = c % 2 == 0;
        play.format = wide ? 0x3F : 0x3A;
        play.data = reinterpret_cast<const uint8_t*>(wide ? stereo.data() : mono.data());
        play.length = int32_t((wide ? stereo.size() : mono.size()) * 2);
        play.sampleCount = wide ? 44100 * 4 : 22050 * 4;
        play.loops = 1000000;
        play.xform.volume = 50 + c;
        play.xform.lr = 10;
        play.xform.rl = 20;
        if (mixer.playScriptSound(play, nullptr) == 0) state.SkipWithError("a channel was refused");
    }
    coreplayer::SoundXform global;
    global.volume = 90;
    mixer.setGlobalTransform(global);
    std::vector<int16_t> out(SoundMix::kBufferFrames * 2);
    mixer.mixBuffer(out.data());
    const long before = benchalloc::allocations.load();
    for (auto _ : state) {
        mixer.mixBuffer(out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocations"] = double(benchalloc::allocations.load() - before);
    state.counters["s/channel"] =
        benchmark::Counter(double(state.iterations()) * 32, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mix32Channels)->Unit(benchmark::kMicrosecond);

const std::string& mp3File() {
    static const std::string f = [] {
        const std::string path = dir() + "/music.mp3";
        audioref::ffmpeg(source(44100, 2) + "-c:a libmp3lame -b:a 128k " + path);
        return path;
    }();
    return f;
}

void BM_Mp3Decode(benchmark::State& state) {
    const std::vector<uint8_t> data = audioref::readFile(mp3File());
    decodeThrough(state, 0x2F, data, 44100 * 61);
}
BENCHMARK(BM_Mp3Decode)->Unit(benchmark::kMillisecond);

// The anchor: libmad's stream, frame and synth over the same bytes, to
// 16-bit samples, as a plain loop.
void BM_LibmadLoop(benchmark::State& state) {
    std::vector<uint8_t> data = audioref::readFile(mp3File());
    data.resize(data.size() + MAD_BUFFER_GUARD, 0);
    std::vector<int16_t> pcm(1152 * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        mad_stream stream;
        mad_frame frame;
        mad_synth synth;
        mad_stream_init(&stream);
        mad_frame_init(&frame);
        mad_synth_init(&synth);
        mad_stream_buffer(&stream, data.data(), data.size());
        for (;;) {
            if (mad_frame_decode(&frame, &stream) != 0) {
                if (MAD_RECOVERABLE(stream.error)) continue;
                break;
            }
            mad_synth_frame(&synth, &frame);
            for (unsigned i = 0; i < synth.pcm.length; ++i)
                for (unsigned c = 0; c < 2; ++c) {
                    const mad_fixed_t v = synth.pcm.samples[synth.pcm.channels > 1 ? c : 0][i] + 4096;
                    pcm[i * 2 + c] = int16_t(std::clamp(v >> 13, -32768, 32767));
                }
            frames += synth.pcm.length;
            benchmark::DoNotOptimize(pcm.data());
        }
        mad_synth_finish(&synth);
        mad_frame_finish(&frame);
        mad_stream_finish(&stream);
    }
    state.counters["Mframes/s"] = benchmark::Counter(double(frames) * 1e-6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibmadLoop)->Unit(benchmark::kMillisecond);

// ADPCM as one event sound: the FLV tags' packets joined behind the first
// tag's code size (4-bit codes at 44.1 kHz stereo).
void BM_AdpcmDecode(benchmark::State& state) {
    const std::string flv = dir() + "/adpcm.flv", anchor = dir() + "/adpcm-long.flv";
    audioref::ffmpeg(source(44100, 2) + "-c:a adpcm_swf " + flv);
    audioref::ffmpeg(source(44100, 2, 600) + "-c:a adpcm_swf " + anchor);
    const std::vector<uint8_t> joined = audioref::joinAdpcm(audioref::flvAudioPayloads(audioref::readFile(flv)), 2);
    decodeThrough(state, 0x1F, joined, 44100 * 61, anchor, 44100.0 * 600);
}
BENCHMARK(BM_AdpcmDecode)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_NellymoserDecode(benchmark::State& state) {
    const std::string flv = dir() + "/nelly.flv", anchor = dir() + "/nelly-long.flv";
    audioref::ffmpeg(source(22050, 1) + "-c:a nellymoser " + flv);
    audioref::ffmpeg(source(22050, 1, 600) + "-c:a nellymoser " + anchor);
    std::vector<uint8_t> data;
    for (const auto& t : audioref::flvAudioPayloads(audioref::readFile(flv))) data.insert(data.end(), t.begin(), t.end());
    decodeThrough(state, 0x62 | (2 << 2), data, int32_t(data.size() * 4), anchor, 22050.0 * 600);
}
BENCHMARK(BM_NellymoserDecode)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
