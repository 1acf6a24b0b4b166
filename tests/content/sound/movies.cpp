// The sound family's movies: sound characters and the timeline tags that
// play them.
#include "tests/content/ContentMovie.h"
#include "tests/content/sound/Signals.h"
#include "tests/media/codecs/AudioReference.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

using contentMovie::Bytes;
using contentMovie::Movie;
using namespace qeltest;

namespace {

// An MPEG-1 layer 3 frame's length in bytes at 44.1 kHz, 0 for no header.
size_t mp3FrameBytes(const uint8_t* b) {
    static const int kRates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    if (b[0] != 0xFF || (b[1] & 0xFE) != 0xFA || ((b[2] >> 2) & 3) != 0) return 0;
    const int rate = kRates[b[2] >> 4];
    return rate ? size_t(144 * rate * 1000 / 44100 + ((b[2] >> 1) & 1)) : 0;
}

// Sounds 1 and 2 (their DefineSound bodies) with the movie's code on a
// timeline of two frames, both started on the first: the first `loops`
// times, the second once.
Bytes twoSounds(Movie& m, const Bytes& first, const Bytes& second, uint16_t loops) {
    m.tag(movietags::kDefineSound, first);
    m.tag(movietags::kDefineSound, second);
    m.script();
    m.tag(movietags::kStartSound, startSoundBody(1, 0x04, loops));
    m.tag(movietags::kStartSound, startSoundBody(2));
    m.showFrame();
    m.showFrame();
    return m.swf.build();
}

// A timeline of `fps` frames a second with the movie's code and a stream
// head of the format and samples a frame.
void streamMovie(Movie& m, int fps, uint8_t format, uint16_t perFrame) {
    m.swf = SwfMovie(13, 11000, 8000, uint16_t(fps << 8));
    m.swf.tag(69, fileAttributesBody(0x08));
    m.script();
    m.tag(movietags::kSoundStreamHead2, soundStreamHeadBody(format, format, perFrame));
}

// A timeline of 25 frames a second (a stream block is a whole number of
// frames) with the movie's code and the stream head of the sawtooth's
// blocks; `frames` frames each carry block f modulo the block count.
void sawStream(Movie& m, int frames) {
    streamMovie(m, 25, 0x3F, soundfamily::kStreamBlockFrames);
    const std::vector<int16_t> saw = soundfamily::streamSaw();
    for (int f = 0; f < frames; ++f) {
        const long b = f % soundfamily::kStreamBlocks;
        std::vector<int16_t> block(saw.begin() + b * soundfamily::kStreamBlockFrames * 2,
                                   saw.begin() + (b + 1) * soundfamily::kStreamBlockFrames * 2);
        m.tag(movietags::kSoundStreamBlock, soundfamily::bytesOf(block));
        m.showFrame();
    }
}


// An event sound made from ffmpeg's coding of half a second of two tones
// (FfmpegEvents' variants): the sound's data as the SWF sound holds it,
// under its format byte and sample count. The file ffmpeg wrote stays
// beside the movie for the check of the mix against ffmpeg's decode.
struct FfmpegSound {
    uint8_t format = 0;
    uint32_t samples = 0;
    Bytes data;
};

FfmpegSound ffmpegSound(const std::string& kind) {
    const std::string base = "content/sound/FfmpegEvents" + kind;
    const std::string tones = "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*440*t)+0.2*sin(2*PI*3000*t*t)|"
                              "0.4*sin(2*PI*700*t):s=44100:d=0.5\" ";
    FfmpegSound s;
    if (kind == "Pcm16") {
        audioref::ffmpeg(tones + "-f s16le " + base + ".raw");
        s.data = audioref::readFile(base + ".raw");
        s.format = 0x3F;
        s.samples = uint32_t(s.data.size() / 4);
    } else if (kind == "Pcm8") {
        audioref::ffmpeg(tones + "-ac 1 -f u8 " + base + ".u8");
        s.data = audioref::readFile(base + ".u8");
        s.format = 0x3C;
        s.samples = uint32_t(s.data.size());
    } else if (kind == "Adpcm") {
        // ffmpeg's packets of 4096 frames, each with its own code size and
        // padded to a byte, joined into one SWF ADPCM stream.
        audioref::ffmpeg(tones + "-c:a adpcm_swf " + base + ".flv");
        const std::vector<Bytes> packets = audioref::flvAudioPayloads(audioref::readFile(base + ".flv"));
        s.data = audioref::joinAdpcm(packets, 2);
        s.format = 0x1F;
        s.samples = uint32_t(packets.size() * 4096);
    } else if (kind == "Nellymoser") {
        audioref::ffmpeg(tones + "-ac 1 -c:a nellymoser " + base + ".flv");
        for (const Bytes& packet : audioref::flvAudioPayloads(audioref::readFile(base + ".flv")))
            s.data.insert(s.data.end(), packet.begin(), packet.end());
        s.format = 0x6E;
        s.samples = uint32_t(s.data.size() * 4);
    } else if (kind == "Mp3") {
        audioref::ffmpeg(tones + "-c:a libmp3lame -b:a 192k -write_xing 0 -id3v2_version 0 " + base + ".mp3");
        const Bytes mp3 = audioref::readFile(base + ".mp3");
        // The seek samples (0), then the frames.
        s.data = {0, 0};
        for (size_t at = 0; at + 4 <= mp3.size();) {
            const size_t n = mp3FrameBytes(mp3.data() + at);
            if (n == 0 || at + n > mp3.size()) break;
            s.data.insert(s.data.end(), mp3.begin() + long(at), mp3.begin() + long(at + n));
            s.samples += 1152;
            at += n;
        }
        s.format = 0x2F;
    }
    return s;
}

// The sound of the kind, started on the first frame.
Bytes ffmpegEventMovie(Movie& m, const std::string& kind) {
    m.documentClass = "FfmpegEvents";
    const FfmpegSound s = ffmpegSound(kind);
    m.tag(movietags::kDefineSound, defineSoundBody(1, s.format, s.samples, s.data));
    m.script();
    m.tag(movietags::kStartSound, startSoundBody(1));
    m.showFrame();
    m.showFrame();
    return m.swf.build();
}
} // namespace

// Sound 1 (frames of 16-bit stereo at 44.1 kHz) and sprite 2, whose
// timeline starts it.
void soundClip(Movie& m, const std::vector<int16_t>& samples) {
    m.tag(movietags::kDefineSound, defineSoundBody(1, 0x3F, uint32_t(samples.size() / 2), soundfamily::bytesOf(samples)));
    m.tag(movietags::kDefineSprite, defineSpriteBody(2, 1, contentMovie::join({tag(movietags::kStartSound, startSoundBody(1)),
                                                                              tag(tags::kShowFrame, {})})));
}

// A tenth of a second of 8000 on the left, silence on the right.
std::vector<int16_t> leftOnly() {
    std::vector<int16_t> left(4410 * 2, 0);
    for (size_t i = 0; i < left.size(); i += 2) left[i] = 8000;
    return left;
}

int main(int argc, char** argv) {
    return contentMovie::run(argc, argv, {
        {"EventSounds", [](Movie& m) {
             // Three loops of the first, one play of the second.
             return twoSounds(m, defineSoundBody(1, 0x3F, 2205, soundfamily::bytesOf(soundfamily::stereoSaw())),
                              defineSoundBody(2, 0x34, 1000, soundfamily::narrowRamp()), 3);
         }},
        {"SoundTiming", [](Movie& m) {
             // A tenth of a second of 8000 on the left (sound 1) and of
             // 4000 on the right (sound 2): the second frame starts the
             // first, the third the second, the fourth stops the first.
             std::vector<int16_t> right(4410 * 2, 0);
             for (size_t i = 1; i < right.size(); i += 2) right[i] = 4000;
             m.tag(movietags::kDefineSound, defineSoundBody(1, 0x3F, 4410, soundfamily::bytesOf(leftOnly())));
             m.tag(movietags::kDefineSound, defineSoundBody(2, 0x3F, 4410, soundfamily::bytesOf(right)));
             m.script();
             m.showFrame();
             m.tag(movietags::kStartSound, startSoundBody(1));
             m.showFrame();
             m.tag(movietags::kStartSound, startSoundBody(2));
             m.showFrame();
             m.tag(movietags::kStartSound, startSoundBody(1, 0x20)); // sync stop
             for (int f = 3; f < 12; ++f) m.showFrame();
             return m.swf.build();
         }},
        {"MixerAccess", [](Movie& m) {
             // The sawtooth looped on the timeline for a long while: a
             // timeline sound of the application's own movie.
             m.tag(movietags::kDefineSound, defineSoundBody(1, 0x3F, 2205, soundfamily::bytesOf(soundfamily::stereoSaw())));
             m.script();
             m.tag(movietags::kStartSound, startSoundBody(1, 0x04, 60000));
             m.showFrame();
             m.showFrame();
             return m.swf.build();
         }},
        {"MixerAccessStream", [](Movie& m) {
             // MixerAccess's code over twelve seconds of stream sound
             // instead: a stream sound of the application's own movie.
             m.documentClass = "MixerAccess";
             sawStream(m, 300);
             return m.swf.build();
         }},
        {"NestedTransforms", [](Movie& m) {
             // The left-only sound started by "inner", a sprite inside the
             // sprite "outer".
             soundClip(m, leftOnly());
             m.tag(movietags::kDefineSprite,
                   defineSpriteBody(3, 1, contentMovie::join({contentMovie::placeTag(1, 2, "inner"),
                                                              tag(tags::kShowFrame, {})})));
             m.swf.raw(contentMovie::placeTag(1, 3, "outer"));
             m.script();
             for (int f = 0; f < 10; ++f) m.showFrame();
             return m.swf.build();
         }},
        {"ScriptSpriteTransform", [](Movie& m) {
             // The left-only sound started by "clip" on the root timeline.
             soundClip(m, leftOnly());
             m.swf.raw(contentMovie::placeTag(1, 2, "clip"));
             m.script();
             for (int f = 0; f < 10; ++f) m.showFrame();
             return m.swf.build();
         }},
        {"RootSoundTransform", [](Movie& m) {
             // A fifth of a second of 8000 on both sides, started by a clip
             // on the root timeline.
             soundClip(m, std::vector<int16_t>(8820 * 2, 8000));
             m.swf.raw(contentMovie::placeTag(1, 2, "clip"));
             m.script();
             for (int f = 0; f < 10; ++f) m.showFrame();
             return m.swf.build();
         }},
        {"RemovedClipSound", [](Movie& m) {
             // RootSoundTransform's constant, started by an unnamed clip,
             // which the second frame removes; it lasts 0.3 s, to be heard
             // past the tick after the fourth frame's collection.
             soundClip(m, std::vector<int16_t>(13230 * 2, 8000));
             m.swf.raw(contentMovie::placeTag(1, 2));
             m.script();
             m.showFrame();
             m.tag(movietags::kRemoveObject2, removeObject2Body(1));
             for (int f = 1; f < 20; ++f) m.showFrame();
             return m.swf.build();
         }},
        {"ScriptSounds", [](Movie& m) {
             // A tenth of a second of the sawtooth, bound to LibSaw.
             std::vector<int16_t> saw = soundfamily::stereoSaw();
             saw.resize(4410 * 2);
             for (size_t i = 2205 * 2; i < saw.size(); ++i) saw[i] = saw[i - 2205 * 2];
             m.tag(movietags::kDefineSound, defineSoundBody(1, 0x3F, 4410, soundfamily::bytesOf(saw)));
             // 2000 frames of 16-bit mono at 11025 Hz: 0, 100, 200 and so on.
             std::vector<int16_t> ramp(2000);
             for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i * 100 % 30000);
             m.tag(movietags::kDefineSound, defineSoundBody(2, 0x36, 2000, soundfamily::bytesOf(ramp)));
             // Format 9 is no format: id 3 stays undefined, and its class
             // is bound to nothing (not to the root).
             m.tag(movietags::kDefineSound, defineSoundBody(3, 0x9E, 2000, soundfamily::bytesOf(ramp)));
             m.script({{1, "LibSaw"}, {2, "LibRamp"}, {3, "LibOdd"}});
             m.showFrame();
             m.showFrame();
             return m.swf.build();
         }},
        {"StreamLateSound", [](Movie& m) {
             // The stream of StreamSound; frame 4 also defines the
             // sawtooth event sound and starts it, a frame the stream's
             // feeder reads before the timeline does.
             streamMovie(m, 25, 0x3F, soundfamily::kStreamBlockFrames);
             const std::vector<int16_t> saw = soundfamily::streamSaw();
             for (int f = 0; f < soundfamily::kStreamBlocks; ++f) {
                 if (f == 3) {
                     m.tag(movietags::kDefineSound,
                           defineSoundBody(1, 0x3F, 2205, soundfamily::bytesOf(soundfamily::stereoSaw())));
                     m.tag(movietags::kStartSound, startSoundBody(1));
                 }
                 std::vector<int16_t> block(saw.begin() + f * soundfamily::kStreamBlockFrames * 2,
                                            saw.begin() + (f + 1) * soundfamily::kStreamBlockFrames * 2);
                 m.tag(movietags::kSoundStreamBlock, soundfamily::bytesOf(block));
                 m.showFrame();
             }
             for (int f = 0; f < 5; ++f) m.showFrame();
             return m.swf.build();
         }},
        {"StreamSound", [](Movie& m) {
             sawStream(m, soundfamily::kStreamBlocks);
             // Frames without blocks, so that the last block is heard whole
             // before the timeline stops.
             for (int f = 0; f < 5; ++f) m.showFrame();
             return m.swf.build();
         }},
        {"Mp3Stream", [](Movie& m) {
             // ffmpeg's MP3 (44.1 kHz stereo, 1152 samples a frame, after
             // 50 ms of silence that the stream's fade-in passes over) cut
             // into one block a frame of a 25 fps timeline: each block holds
             // the MP3 frames that reach the frame's end, its seek the
             // samples by which it starts before the frame. The MP3 stays
             // beside the movie for the check of its mix.
             const char* mp3 = "content/sound/Mp3Stream.mp3";
             const std::string make = std::string("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                                  "\"sine=f=440:d=3\" -f lavfi -i \"sine=f=550:d=3\" -filter_complex "
                                                  "\"[0][1]amerge=inputs=2,volume=3,adelay=50|50[a]\" -map \"[a]\" -c:a libmp3lame "
                                                  "-b:a 128k -ar 44100 -write_xing 0 -id3v2_version 0 ") + mp3 + " < /dev/null";
             if (std::system(make.c_str()) != 0) std::fprintf(stderr, "ffmpeg wrote no %s\n", mp3);
             std::ifstream in(mp3, std::ios::binary);
             const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
             constexpr int kPerFrame = 1764;
             streamMovie(m, 25, 0x2F, kPerFrame);
             size_t at = 0;
             int64_t samples = 0;
             for (int frame = 0; at + 4 <= data.size(); ++frame) {
                 const int64_t before = samples;
                 std::vector<uint8_t> frames;
                 while (samples < int64_t(frame + 1) * kPerFrame && at + 4 <= data.size()) {
                     const size_t n = mp3FrameBytes(data.data() + at);
                     if (n == 0 || at + n > data.size()) {
                         at = data.size();
                         break;
                     }
                     frames.insert(frames.end(), data.begin() + long(at), data.begin() + long(at + n));
                     at += n;
                     samples += 1152;
                 }
                 const int64_t count = samples - before, seek = int64_t(frame) * kPerFrame - before;
                 Bytes block(frames.size() + 4);
                 block[0] = uint8_t(count & 0xFF);
                 block[1] = uint8_t(count >> 8);
                 block[2] = uint8_t(seek & 0xFF);
                 block[3] = uint8_t((seek >> 8) & 0xFF);
                 std::copy(frames.begin(), frames.end(), block.begin() + 4);
                 if (!frames.empty()) m.tag(movietags::kSoundStreamBlock, block);
                 m.showFrame();
             }
             // A second of frames without blocks, so that the sound ends
             // before the timeline stops.
             for (int f = 0; f < 25; ++f) m.showFrame();
             return m.swf.build();
         }},
        {"SpeexEvent", [](Movie& m) {
             // ffmpeg's Speex packets of a sweep from 200 to 800 Hz (16 kHz,
             // a frame of 320 samples each) as one event sound's data, under ffmpeg's header byte; the
             // FLV stays beside the movie for the check of its mix.
             const char* flv = "content/sound/SpeexEvent.flv";
             const std::string make = std::string("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                                  "\"aevalsrc=0.4*sin(2*PI*(200+200*t)*t):s=16000:d=1.5\" -ac 1 "
                                                  "-c:a libspeex ") + flv + " < /dev/null";
             if (std::system(make.c_str()) != 0) std::fprintf(stderr, "ffmpeg wrote no %s\n", flv);
             const std::vector<uint8_t> file = audioref::readFile(flv);
             std::vector<uint8_t> data;
             uint32_t samples = 0;
             for (const auto& packet : audioref::flvAudioPayloads(file)) {
                 data.insert(data.end(), packet.begin(), packet.end());
                 samples += 320;
             }
             const auto tags = audioref::flvTagPayloads(file, 8, 0);
             const uint8_t header = tags.empty() ? 0xB6 : tags[0][0];
             m.tag(movietags::kDefineSound, defineSoundBody(1, header, samples, data));
             m.script({{1, "LibSpeex"}});
             m.tag(movietags::kStartSound, startSoundBody(1));
             m.showFrame();
             m.showFrame();
               return m.swf.build();
           }},
        {"SoundTransforms", [](Movie& m) {
             // A tenth of a second of a constant frame (10000, -6000): the
             // root starts it, and so does the one-frame sprite it places.
             std::vector<int16_t> level(4410 * 2);
             for (size_t f = 0; f < 4410; ++f) {
                 level[f * 2] = 10000;
                 level[f * 2 + 1] = -6000;
             }
             m.tag(movietags::kDefineSound, defineSoundBody(1, 0x3F, 4410, soundfamily::bytesOf(level)));
             m.tag(movietags::kDefineSprite,
                   defineSpriteBody(2, 1, contentMovie::join({qeltest::tag(movietags::kStartSound, startSoundBody(1)),
                                                qeltest::tag(1, {})})));
             m.script();
             m.swf.raw(contentMovie::placeTag(1, 2, "child"));
             m.tag(movietags::kStartSound, startSoundBody(1));
             for (int f = 0; f < 6; ++f) m.showFrame();
             return m.swf.build();
         }},
        {"FfmpegEvents", [](Movie& m) { return ffmpegEventMovie(m, "Pcm16"); }},
        {"FfmpegEventsPcm8", [](Movie& m) { return ffmpegEventMovie(m, "Pcm8"); }},
        {"FfmpegEventsAdpcm", [](Movie& m) { return ffmpegEventMovie(m, "Adpcm"); }},
        {"FfmpegEventsNellymoser", [](Movie& m) { return ffmpegEventMovie(m, "Nellymoser"); }},
        {"FfmpegEventsMp3", [](Movie& m) { return ffmpegEventMovie(m, "Mp3"); }},
        {"G711Events", [](Movie& m) {
             // ffmpeg's A-law and mu-law codes of two tones, declared 44.1
             // kHz mono: the A-law sound (5000 samples) plays twice, the
             // mu-law one (7000) once; the codes stay beside the movie for
             // the check of the mix against ffmpeg's decode.
             const std::string make = std::string("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                                  "\"aevalsrc=0.6*sin(2*PI*523*t):s=44100\" -f lavfi -i "
                                                  "\"aevalsrc=0.3*sin(2*PI*1200*t*(1+t)):s=44100\" -map 0 "
                                                  "-af atrim=end_sample=5000 -f alaw content/sound/G711Events.alaw "
                                                  "-map 1 -af atrim=end_sample=7000 -f mulaw "
                                                  "content/sound/G711Events.mulaw < /dev/null");
             if (std::system(make.c_str()) != 0) std::fprintf(stderr, "ffmpeg wrote no G.711 codes\n");
             const std::vector<uint8_t> alaw = audioref::readFile("content/sound/G711Events.alaw");
             const std::vector<uint8_t> mulaw = audioref::readFile("content/sound/G711Events.mulaw");
             return twoSounds(m, defineSoundBody(1, 0x7E, uint32_t(alaw.size()), alaw),
                              defineSoundBody(2, 0x8E, uint32_t(mulaw.size()), mulaw), 2);
         }},
        {"ZeroBlockStream", [](Movie& m) {
             // A stream head of 0 samples a frame over blocks of raw sound
             // (100 frames of 16-bit stereo each) on a 24 fps timeline: the
             // head gives no pace, so the timer's frames play one a tick.
             streamMovie(m, 24, 0x3F, 0);
             const std::vector<int16_t> block(200, 3000);
             for (int f = 0; f < 40; ++f) {
                 m.tag(movietags::kSoundStreamBlock, soundfamily::bytesOf(block));
                 m.showFrame();
             }
             return m.swf.build();
         }},
        {"StreamPacing", [](Movie& m) {
             // 30 frames a second, but a block of sound lasts 40 ms: the
             // stream's pace (25 a second) holds the frames back.
             streamMovie(m, 30, 0x34, soundfamily::kPacedBlockFrames);
             for (int b = 0; b < soundfamily::kPacedBlocks; ++b) {
                 m.tag(movietags::kSoundStreamBlock,
                       std::vector<uint8_t>(soundfamily::kPacedBlockFrames, soundfamily::pacedMark(b)));
                 m.showFrame();
             }
             return m.swf.build();
         }},
    });
}
