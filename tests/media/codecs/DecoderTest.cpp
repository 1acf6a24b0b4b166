// The decoders against ffmpeg's encoders and decoders.
#include <gtest/gtest.h>

#include "AudioReference.h"
#include <cstring>
#include "media/codecs/G711Concealer.h"
#include "media/codecs/Mp3Decoder.h"
#include "media/codecs/Nellymoser.h"
#include "media/codecs/SoundDecoder.h"
#include "player/movie/SyntheticMovie.h"

using namespace qelmedia;

namespace {

// A source with tones and noise, so that every code size and step is used.
std::string source(int rate, int channels, double seconds) {
    return "-f lavfi -i \"aevalsrc='0.6*sin(2*PI*440*t)+0.3*sin(2*PI*3150*t)*sin(2*PI*2*t)+0.05*(random(0)-0.5)|"
           "0.5*sin(2*PI*660*t+1)+0.2*(random(1)-0.5)':s=" +
           std::to_string(rate) + ":d=" + std::to_string(seconds) + "\" -ac " + std::to_string(channels) + " ";
}

int rateCode(int rate) { return rate == 5512 ? 0 : rate == 11025 ? 1 : rate == 22050 ? 2 : 3; }

std::vector<int16_t> decodeAll(SoundDecoder& d, SoundInput& in, int channels, int32_t chunk) {
    std::vector<int16_t> out;
    std::vector<int16_t> buf(size_t(chunk) * channels);
    for (;;) {
        const int32_t got = d.decode(reinterpret_cast<uint8_t*>(buf.data()), chunk);
        if (got <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + long(got) * channels);
        if (got < chunk) break;
    }
    (void)in;
    return out;
}

} // namespace

TEST(SoundDecoderTest, AdpcmMatchesTheReferenceBitForBit) {
    if (!audioref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string dir = audioref::scratchDir();
    struct Case {
        int rate, channels;
    } cases[] = {{11025, 2}, {22050, 1}, {44100, 2}, {44100, 1}};
    for (const Case& k : cases) {
        const std::string flv = dir + "/a.flv", raw = dir + "/a.raw";
        ASSERT_TRUE(audioref::ffmpeg(source(k.rate, k.channels, 1.3) + "-c:a adpcm_swf " + flv));
        ASSERT_TRUE(audioref::ffmpeg("-i " + flv + " -f s16le " + raw));
        const std::vector<int16_t> ref = audioref::readS16(raw);
        const std::vector<uint8_t> p = audioref::joinAdpcm(audioref::flvAudioPayloads(audioref::readFile(flv)), k.channels);
        SoundInput in;
        in.format = kCodecAdpcm | (rateCode(k.rate) << 2) | 2 | (k.channels == 2);
        in.data = p.data();
        in.length = int32_t(p.size());
        std::unique_ptr<SoundDecoder> d = createSoundDecoder(kCodecAdpcm);
        d->attach(&in, true, false);
        const std::vector<int16_t> got = decodeAll(*d, in, k.channels, 1000);
        ASSERT_GE(got.size(), ref.size()) << k.rate;
        const audioref::Match m = audioref::align(ref, got, k.channels, 0);
        EXPECT_EQ(m.differing, 0u) << k.rate << " Hz, " << k.channels << " channels";
        EXPECT_EQ(m.compared, ref.size());
    }
}

TEST(SoundDecoderTest, AdpcmSkipLandsWhereDecodingWould) {
    if (!audioref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string dir = audioref::scratchDir();
    ASSERT_TRUE(audioref::ffmpeg(source(22050, 2, 1) + "-c:a adpcm_swf " + dir + "/a.flv"));
    const std::vector<uint8_t> p = audioref::joinAdpcm(audioref::flvAudioPayloads(audioref::readFile(dir + "/a.flv")), 2);
    SoundInput in;
    in.format = kCodecAdpcm | (2 << 2) | 3;
    in.data = p.data();
    in.length = int32_t(p.size());
    for (int32_t skip : {1, 4095, 4096, 4097, 8192, 9000}) {
        std::unique_ptr<SoundDecoder> plain = createSoundDecoder(kCodecAdpcm), skipping = createSoundDecoder(kCodecAdpcm);
        plain->attach(&in, true, false);
        skipping->attach(&in, true, false);
        std::vector<int16_t> a(size_t(skip + 300) * 2), b(600);
        ASSERT_EQ(plain->decode(reinterpret_cast<uint8_t*>(a.data()), skip + 300), skip + 300);
        ASSERT_EQ(skipping->decode(nullptr, skip), skip);
        ASSERT_EQ(skipping->decode(reinterpret_cast<uint8_t*>(b.data()), 300), 300);
        EXPECT_TRUE(std::equal(b.begin(), b.end(), a.begin() + long(skip) * 2)) << skip;
    }
}

TEST(SoundDecoderTest, G711MatchesTheReferenceBitForBit) {
    if (!audioref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string dir = audioref::scratchDir();
    for (const char* law : {"alaw", "mulaw"}) {
        const std::string coded = dir + "/g." + law, raw = dir + "/g.raw";
        ASSERT_TRUE(audioref::ffmpeg(source(8000, 1, 1) + "-ar 8000 -f " + law + " " + coded));
        ASSERT_TRUE(audioref::ffmpeg(std::string("-f ") + law + " -ar 8000 -ac 1 -i " + coded + " -f s16le " + raw));
        const std::vector<uint8_t> codes = audioref::readFile(coded);
        const std::vector<int16_t> ref = audioref::readS16(raw);
        SoundInput in;
        const int32_t codec = law[0] == 'a' ? kCodecAlaw : kCodecMulaw;
        in.format = codec | 2;
        in.data = codes.data();
        in.length = int32_t(codes.size());
        std::unique_ptr<SoundDecoder> d = createSoundDecoder(codec);
        d->attach(&in, true, false);
        // Frames of one size (8000 samples in 25): the output runs 30
        // samples behind, through the concealer's history.
        const std::vector<int16_t> got = decodeAll(*d, in, 1, 320);
        ASSERT_EQ(got.size(), ref.size()) << law;
        const audioref::Match m = audioref::align(ref, got, 1, 40);
        EXPECT_EQ(m.lag, G711Concealer::kDelay) << law;
        EXPECT_EQ(m.differing, 0u) << law;
    }
}

TEST(SoundDecoderTest, Mp3MatchesTheReferenceAbove60Db) {
    if (!audioref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string dir = audioref::scratchDir();
    struct Case {
        int rate, channels;
        const char* bitrate;
    } cases[] = {{44100, 2, "128k"}, {22050, 1, "64k"}, {11025, 2, "32k"}};
    for (const Case& k : cases) {
        const std::string mp3 = dir + "/m.mp3", raw = dir + "/m.raw";
        ASSERT_TRUE(audioref::ffmpeg(source(k.rate, k.channels, 2) + "-c:a libmp3lame -b:a " + k.bitrate +
                                     " -write_xing 0 -id3v2_version 0 " + mp3));
        ASSERT_TRUE(audioref::ffmpeg("-i " + mp3 + " -f s16le " + raw));
        const std::vector<uint8_t> data = audioref::readFile(mp3);
        const std::vector<int16_t> ref = audioref::readS16(raw);
        SoundInput in;
        in.format = kCodecMp3 | (rateCode(k.rate) << 2) | 2 | (k.channels == 2);
        in.data = data.data();
        in.length = int32_t(data.size());
        in.sampleCount = 0x7fffffff;
        in.validateSampleCount();
        Mp3Decoder d;
        d.attach(&in, true, false);
        const std::vector<int16_t> got = decodeAll(d, in, k.channels, 1000);
        const audioref::Match m = audioref::align(ref, got, k.channels, 2000);
        EXPECT_GE(m.snrDb, 60) << k.rate << " Hz lag " << m.lag;
        EXPECT_EQ(got.size(), size_t(in.sampleCount) * k.channels) << k.rate;
        EXPECT_EQ(d.mp3Rate(), k.rate);
    }
}

TEST(SoundDecoderTest, Mp3AtAnotherRateIsHeldToTheDeclaredRate) {
    if (!audioref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string dir = audioref::scratchDir();
    ASSERT_TRUE(audioref::ffmpeg(source(22050, 2, 1) + "-c:a libmp3lame -b:a 64k -write_xing 0 " + dir + "/m.mp3"));
    const std::vector<uint8_t> data = audioref::readFile(dir + "/m.mp3");
    SoundInput narrow, wide;
    narrow.format = kCodecMp3 | (2 << 2) | 3;
    wide.format = kCodecMp3 | (3 << 2) | 3;
    for (SoundInput* in : {&narrow, &wide}) {
        in->data = data.data();
        in->length = int32_t(data.size());
    }
    Mp3Decoder a, b;
    a.attach(&narrow, true, false);
    b.attach(&wide, true, false);
    const std::vector<int16_t> x = decodeAll(a, narrow, 2, 500), y = decodeAll(b, wide, 2, 1000);
    ASSERT_GT(x.size(), 10000u);
    // Each frame of the MP3 comes out twice.
    for (size_t f = 0; f + 1 < x.size() / 2 && 2 * f + 1 < y.size() / 2; ++f) {
        ASSERT_EQ(y[4 * f], x[2 * f]) << f;
        ASSERT_EQ(y[4 * f + 2], x[2 * f]) << f;
    }
}

TEST(SoundDecoderTest, FrameHeaders) {
    struct Case {
        uint8_t b[4];
        bool valid;
        int32_t bytes, samples, rate, channels;
    } cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, true, 417, 1152, 44100, 2},
        {{0xFF, 0xFB, 0x90, 0xC4}, true, 417, 1152, 44100, 1},
        {{0xFF, 0xF3, 0x90, 0x64}, true, 0, 576, 22050, 2},
        {{0xFF, 0xE3, 0x90, 0x64}, true, 0, 576, 11025, 2},
        {{0xFF, 0xFB, 0x9C, 0x64}, false, 0, 0, 0, 0}, // rate index 3
        {{0xFF, 0xFB, 0xF0, 0x64}, false, 0, 0, 0, 0}, // bit-rate index 15
        {{0xFF, 0xFB, 0x00, 0x64}, false, 0, 0, 0, 0}, // free format
        {{0xFF, 0xEB, 0x90, 0x64}, false, 0, 0, 0, 0}, // version bits 01
        {{0xFF, 0xF9, 0x90, 0x64}, false, 0, 0, 0, 0}, // layer bits 00
        {{0xFE, 0xFB, 0x90, 0x64}, false, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        coreplayer::Mp3FrameInfo f;
        ASSERT_EQ(coreplayer::parseMp3FrameHeader(k.b, 4, f), k.valid) << int(k.b[1]) << " " << int(k.b[2]);
        if (!k.valid) {
            EXPECT_EQ(f.samples, 0);
            continue;
        }
        if (k.bytes) {
            EXPECT_EQ(f.bytes, k.bytes);
        }
        EXPECT_EQ(f.samples, k.samples);
        EXPECT_EQ(f.sampleRate, k.rate);
        EXPECT_EQ(f.channels, k.channels);
    }
    coreplayer::Mp3FrameInfo f;
    const uint8_t h[4] = {0xFF, 0xFB, 0x90, 0x64};
    ASSERT_TRUE(coreplayer::parseMp3FrameHeader(h, 4, f));
    EXPECT_NEAR(f.durationMs, 26.12, 0.01);
}

TEST(SoundDecoderTest, GarbageAndTruncationGiveSilenceNotACrash) {
    std::vector<uint8_t> junk(20000);
    uint32_t seed = 7;
    for (uint8_t& b : junk) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    // Sync words scattered through the noise, to make the parsers try.
    for (size_t i = 0; i + 4 < junk.size(); i += 397) {
        junk[i] = 0xFF;
        junk[i + 1] = 0xFB;
    }
    for (int32_t codec : {kCodecRawNative, kCodecAdpcm, kCodecMp3, kCodecAlaw, kCodecMulaw}) {
        for (int32_t length : {0, 1, 3, 7, 100, 20000}) {
            SoundInput in;
            in.format = codec | 0xf;
            in.data = junk.data();
            in.length = length;
            in.sampleCount = 1 << 20;
            in.validateSampleCount();
            // G.711 keeps its count: its decoder stops where the data does.
            if (codec != kCodecAlaw && codec != kCodecMulaw) {
                EXPECT_LE(in.sampleCount, std::max(length * 4, 1 << 12)) << codec << " " << length;
            }
            std::unique_ptr<SoundDecoder> d = createSoundDecoder(codec);
            ASSERT_TRUE(d);
            d->attach(&in, true, false);
            std::vector<int16_t> out(4096 * 2);
            int32_t total = 0;
            for (int i = 0; i < 200; ++i) {
                const int32_t got = d->decode(reinterpret_cast<uint8_t*>(out.data()), 4096);
                ASSERT_GE(got, 0);
                ASSERT_LE(got, 4096);
                total += got;
                if (got == 0) break;
            }
            EXPECT_LE(total, std::max<int32_t>(in.sampleCount, length * 4 + 4096)) << codec << " " << length;
        }
    }
    EXPECT_FALSE(createSoundDecoder(kCodecAac));
    EXPECT_FALSE(isSupportedAudioFormat(9 << 4));
    for (int c : {12, 13, 14, 15}) EXPECT_FALSE(isSupportedAudioFormat(c << 4));
    for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11}) EXPECT_TRUE(isSupportedAudioFormat(c << 4));
}

TEST(SoundDecoderTest, RawPcmStopsAtTheKnownTotal) {
    std::vector<uint8_t> data(40);
    SoundInput in;
    in.format = kCodecRawLittle | 0xf;
    in.data = data.data();
    in.length = 40;
    in.sampleCount = 10;
    std::unique_ptr<SoundDecoder> d = createSoundDecoder(kCodecRawLittle);
    d->attach(&in, true, false);
    std::vector<uint8_t> out(64);
    EXPECT_EQ(d->decode(out.data(), 7), 7);
    EXPECT_EQ(d->decode(out.data(), 10), 3);
    EXPECT_EQ(d->decode(out.data(), 10), 0);
}

namespace {

// A speech-like source: a voiced tone with its harmonics under a slow
// vibrato, and a little noise.
std::string speech(int rate, double seconds) {
    return "-f lavfi -i \"aevalsrc='0.4*sin(2*PI*(220+20*sin(2*PI*3*t))*t)+0.2*sin(2*PI*660*t)+0.1*sin(2*PI*1320*t)+"
           "0.02*(random(0)-0.5)':s=" +
           std::to_string(rate) + ":d=" + std::to_string(seconds) + "\" -ac 1 ";
}

std::vector<uint8_t> joinPayloads(const std::vector<std::vector<uint8_t>>& tags) {
    std::vector<uint8_t> out;
    for (const auto& t : tags) out.insert(out.end(), t.begin(), t.end());
    return out;
}

// The signs of the coefficients coded with no bits are noise, which the
// reference draws its own way: ours are fixed so that a run repeats.
void fixNellyNoise() {
    static uint32_t noise = 1;
    noise = 1;
    setNellyNoise([] { return (noise = noise * 1103515245u + 12345u) >> 17; });
}

// Nellymoser blocks through our decoder, as a sound of the codec plays.
std::vector<int16_t> decodeNelly(const std::vector<uint8_t>& blocks, int32_t codec) {
    SoundInput in;
    in.format = codec | 2;
    in.data = blocks.data();
    in.length = int32_t(blocks.size());
    in.sampleCount = in.length * 4;
    std::unique_ptr<SoundDecoder> d = createSoundDecoder(codec);
    if (!d) return {};
    d->attach(&in, true, false);
    return decodeAll(*d, in, 1, 300);
}

} // namespace

TEST(SoundDecoderTest, NellymoserMatchesTheReferenceAbove40Db) {
    if (!audioref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    // 42 to 58 dB by rate, with the noise fixed.
    fixNellyNoise();
    const std::string dir = audioref::scratchDir();
    // The FLV codecs: 16 kHz (0x40), 8 kHz (0x50) and the rated one (0x60).
    struct Case {
        int rate;
        int32_t codec;
    } cases[] = {{16000, kCodecNelly16}, {8000, kCodecNelly8}, {11025, kCodecNelly}, {22050, kCodecNelly},
                 {44100, kCodecNelly}};
    for (const Case& k : cases) {
        const std::string flv = dir + "/n.flv", raw = dir + "/n.raw";
        ASSERT_TRUE(audioref::ffmpeg(speech(k.rate, 1.5) + "-c:a nellymoser " + flv)) << k.rate;
        ASSERT_TRUE(audioref::ffmpeg("-i " + flv + " -f s16le " + raw));
        const std::vector<int16_t> ref = audioref::readS16(raw);
        const std::vector<uint8_t> p = joinPayloads(audioref::flvAudioPayloads(audioref::readFile(flv)));
        ASSERT_EQ(p.size() % 64, 0u);
        const std::vector<int16_t> got = decodeNelly(p, k.codec);
        EXPECT_EQ(got.size(), p.size() * 4) << k.rate;
        const audioref::Match m = audioref::align(ref, got, 1, 300);
        EXPECT_EQ(m.lag, 0) << k.rate;
        EXPECT_GE(m.snrDb, 40) << k.rate;
        EXPECT_GT(m.compared, ref.size() * 9 / 10) << k.rate;
    }
    setNellyNoise(nullptr);
}

TEST(SoundDecoderTest, NellymoserBadHandlesAndShortData) {
    NellyHandle* h = nullptr;
    ASSERT_EQ(nellyCreateDecoder(&h), kNellyOk);
    int16_t samples[256];
    uint8_t block[64] = {};
    NellyRequest r;
    EXPECT_EQ(nellyDecode(h, nullptr), kNellyNoRequest);
    EXPECT_EQ(nellyDecode(h, &r), kNellyNoData);
    r.data = block;
    EXPECT_EQ(nellyDecode(h, &r), kNellyNoSamples);
    r.samples = samples;
    EXPECT_EQ(nellyDecode(h, &r), kNellyReadByte); // a data size of 0
    r.dataSize = 64;
    r.readBit = 8;
    EXPECT_EQ(nellyDecode(h, &r), kNellyReadBit);
    r.readBit = 0;
    // Silence decodes to low-level noise within the sample range.
    EXPECT_EQ(nellyDecode(h, &r), kNellyOk);
    EXPECT_EQ(r.produced, 256);
    EXPECT_EQ(nellyDestroyDecoder(h), kNellyOk);
    EXPECT_EQ(nellyDestroyDecoder(nullptr), kNellyNoRequest);

    // Frames given before the data runs out stay given: one block and part
    // of another give 256 frames, and then nothing.
    std::vector<uint8_t> data(64 + 40, 0x5A);
    SoundInput in;
    in.format = kCodecNelly8 | 2;
    in.data = data.data();
    in.length = int32_t(data.size());
    std::unique_ptr<SoundDecoder> d = createSoundDecoder(kCodecNelly8);
    d->attach(&in, true, false);
    std::vector<int16_t> out(300);
    EXPECT_EQ(d->decode(reinterpret_cast<uint8_t*>(out.data()), 300), 256);
    EXPECT_EQ(d->decode(reinterpret_cast<uint8_t*>(out.data()), 300), 0);
}

namespace {

// Our Nellymoser blocks of mono samples (whole blocks only).
std::vector<uint8_t> nellyEncodeAll(const std::vector<int16_t>& samples) {
    NellyHandle* h = nullptr;
    EXPECT_EQ(nellyCreateEncoder(&h), kNellyOk);
    std::vector<uint8_t> out;
    std::vector<int16_t> block(kNellyBlockSamples);
    uint8_t coded[kNellyBlockBytes];
    for (size_t at = 0; at + kNellyBlockSamples <= samples.size(); at += kNellyBlockSamples) {
        std::copy_n(samples.begin() + long(at), kNellyBlockSamples, block.begin());
        NellyRequest r;
        r.samples = block.data();
        r.data = coded;
        r.dataSize = kNellyBlockBytes;
        EXPECT_EQ(nellyEncode(h, &r), kNellyOk);
        // Exactly one block: 116 + 198 + 198 bits.
        EXPECT_EQ(r.writeByte, 0);
        EXPECT_EQ(r.writeBit, 0);
        out.insert(out.end(), coded, coded + kNellyBlockBytes);
    }
    EXPECT_EQ(nellyDestroyEncoder(h), kNellyOk);
    return out;
}

// An FLV file of one audio header byte and the blocks, eight to a tag.
std::vector<uint8_t> nellyFlv(const std::vector<uint8_t>& blocks, uint8_t header, int rate) {
    std::vector<uint8_t> f = {'F', 'L', 'V', 1, 4, 0, 0, 0, 9, 0, 0, 0, 0};
    for (size_t at = 0, n = 0; at < blocks.size(); at += 512, ++n) {
        const size_t size = std::min<size_t>(512, blocks.size() - at) + 1;
        const uint32_t ms = uint32_t(n * 8 * 256 * 1000 / uint64_t(rate));
        const uint8_t tag[11] = {8, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), uint8_t(ms >> 16),
                                 uint8_t(ms >> 8), uint8_t(ms), uint8_t(ms >> 24), 0, 0, 0};
        f.insert(f.end(), tag, tag + 11);
        f.push_back(header);
        f.insert(f.end(), blocks.begin() + long(at), blocks.begin() + long(at + size - 1));
        const uint32_t back = uint32_t(11 + size);
        const uint8_t tail[4] = {uint8_t(back >> 24), uint8_t(back >> 16), uint8_t(back >> 8), uint8_t(back)};
        f.insert(f.end(), tail, tail + 4);
    }
    return f;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace

// Our encoding against the reference decoder and against the reference
// encoder. A transform coder with about 1.5 bits a coefficient keeps the
// waveform only roughly, so the bound is not a fixed figure: ffmpeg's
// decoding of our blocks must stay within 1 dB of the SNR that ffmpeg's own
// encoder reaches on the same source (17.8 to 24.8 dB by rate, and ours
// equal to a tenth of a dB), and above 12 dB, which a transform off by a
// factor of two (6 dB), a wrong band or a wrong bit order do not reach.
TEST(SoundDecoderTest, NellymoserEncoderAgainstTheReference) {
    if (!audioref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    fixNellyNoise();
    const std::string dir = audioref::scratchDir();
    struct Case {
        int rate;
        uint8_t header; // codec, rate code, 16-bit, mono
        int32_t codec;
    } cases[] = {{8000, 0x52, kCodecNelly8}, {16000, 0x42, kCodecNelly16}, {11025, 0x66, kCodecNelly},
                 {22050, 0x6A, kCodecNelly}, {44100, 0x6E, kCodecNelly}};
    for (const Case& k : cases) {
        const std::string src = dir + "/src.raw", ours = dir + "/ours.flv", oursRaw = dir + "/ours.raw";
        const std::string theirs = dir + "/theirs.flv", theirsRaw = dir + "/theirs.raw";
        ASSERT_TRUE(audioref::ffmpeg(speech(k.rate, 1.5) + "-f s16le " + src)) << k.rate;
        const std::vector<int16_t> source = audioref::readS16(src);
        const std::vector<uint8_t> blocks = nellyEncodeAll(source);
        ASSERT_EQ(blocks.size(), source.size() / 256 * 64);
        writeFile(ours, nellyFlv(blocks, k.header, k.rate));
        ASSERT_TRUE(audioref::ffmpeg("-i " + ours + " -f s16le " + oursRaw)) << k.rate;
        const std::vector<int16_t> decoded = audioref::readS16(oursRaw);
        ASSERT_TRUE(audioref::ffmpeg("-f s16le -ar " + std::to_string(k.rate) + " -ac 1 -i " + src +
                                     " -c:a nellymoser " + theirs));
        ASSERT_TRUE(audioref::ffmpeg("-i " + theirs + " -f s16le " + theirsRaw));
        const std::vector<int16_t> reference = audioref::readS16(theirsRaw);
        // Both decodings are a half block (128 samples) late.
        const audioref::Match m = audioref::align(source, decoded, 1, 300);
        const audioref::Match r = audioref::align(source, reference, 1, 300);
        EXPECT_EQ(m.lag, 128) << k.rate;
        EXPECT_GE(m.snrDb, r.snrDb - 1) << k.rate << ": ours " << m.snrDb << " dB, ffmpeg's encoder " << r.snrDb;
        EXPECT_GE(m.snrDb, 12) << k.rate;
        // Our decoder hears our blocks as the reference decoder does, but
        // for the noise of the coefficients coded with no bits.
        const std::vector<int16_t> got = decodeNelly(blocks, k.codec);
        EXPECT_EQ(got.size(), blocks.size() * 4);
        const audioref::Match same = audioref::align(decoded, got, 1, 300);
        EXPECT_EQ(same.lag, 0) << k.rate;
        EXPECT_GE(same.snrDb, 40) << k.rate;
        std::printf("nellymoser %d Hz: ours %.1f dB, ffmpeg's encoder %.1f dB, our decoder against ffmpeg's %.1f dB\n",
                    k.rate, m.snrDb, r.snrDb, same.snrDb);
    }
    setNellyNoise(nullptr);
}

TEST(SoundDecoderTest, NellymoserEncoderHandlesAndSilence) {
    NellyHandle* e = nullptr;
    NellyHandle* d = nullptr;
    ASSERT_EQ(nellyCreateEncoder(&e), kNellyOk);
    ASSERT_EQ(nellyCreateDecoder(&d), kNellyOk);
    int16_t samples[256] = {};
    uint8_t block[64];
    std::memset(block, 0xFF, sizeof block);
    NellyRequest r;
    EXPECT_EQ(nellyEncode(d, &r), kNellyNotEncoder);
    EXPECT_EQ(nellyDecode(e, &r), kNellyNotDecoder);
    EXPECT_EQ(nellyEncode(e, nullptr), kNellyNoRequest);
    EXPECT_EQ(nellyEncode(e, &r), kNellyNoData);
    r.data = block;
    EXPECT_EQ(nellyEncode(e, &r), kNellyNoSamples);
    r.samples = samples;
    EXPECT_EQ(nellyEncode(e, &r), kNellyReadByte);
    r.dataSize = 64;
    r.writeBit = 9;
    EXPECT_EQ(nellyEncode(e, &r), kNellyWriteBit);
    r.writeBit = 0;
    r.writeByte = 64;
    EXPECT_EQ(nellyEncode(e, &r), kNellyWriteByte);
    r.writeByte = 0;
    // Silence codes to the lowest energies: band 0's first entry, then the
    // step nearest to no change.
    ASSERT_EQ(nellyEncode(e, &r), kNellyOk);
    EXPECT_EQ(block[0] & 0x3F, 0);
    // A block written from the middle of the buffer wraps to its start.
    r.writeByte = 32;
    ASSERT_EQ(nellyEncode(e, &r), kNellyOk);
    EXPECT_EQ(r.writeByte, 32);
    EXPECT_EQ(nellyDestroyEncoder(d), kNellyNotEncoder);
    EXPECT_EQ(nellyDestroyDecoder(e), kNellyNotEncoder);
    EXPECT_EQ(nellyDestroyEncoder(e), kNellyOk);
    EXPECT_EQ(nellyDestroyDecoder(d), kNellyOk);
    EXPECT_EQ(nellyDestroyEncoder(nullptr), kNellyNoRequest);
}

TEST(SoundDecoderTest, SpeexMatchesLibspeexBitForBit) {
    if (!audioref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string dir = audioref::scratchDir();
    const std::string flv = dir + "/s.flv", raw = dir + "/s.raw";
    ASSERT_TRUE(audioref::ffmpeg(speech(16000, 1.5) + "-c:a libspeex -ar 16000 " + flv));
    ASSERT_TRUE(audioref::ffmpeg("-c:a libspeex -i " + flv + " -f s16le " + raw));
    const std::vector<int16_t> ref = audioref::readS16(raw);
    // Each FLV packet decodes on its own, as a stream's messages do.
    std::vector<int16_t> got;
    std::unique_ptr<SoundDecoder> d = createSoundDecoder(kCodecSpeex);
    ASSERT_TRUE(d);
    size_t packets = 0;
    for (const auto& packet : audioref::flvAudioPayloads(audioref::readFile(flv))) {
        SoundInput in;
        in.format = kCodecSpeex | 2;
        in.data = packet.data();
        in.length = int32_t(packet.size());
        d->attach(&in, false, false);
        std::vector<int16_t> buf(320 * 8);
        const int32_t n = d->decode(reinterpret_cast<uint8_t*>(buf.data()), int32_t(buf.size()));
        ASSERT_EQ(n % 320, 0);
        got.insert(got.end(), buf.begin(), buf.begin() + n);
        ++packets;
    }
    ASSERT_GT(packets, 10u);
    const audioref::Match m = audioref::align(ref, got, 1, 0);
    EXPECT_EQ(m.differing, 0u);
    EXPECT_EQ(got.size(), ref.size());
    // A lost packet is concealed with one frame.
    std::vector<int16_t> frame(640);
    EXPECT_EQ(d->conceal(reinterpret_cast<uint8_t*>(frame.data()), 640), 320);
}

TEST(SoundDecoderTest, SpeexOfRandomBitsEndsQuietly) {
    std::vector<uint8_t> junk(4000);
    uint32_t x = 12345;
    for (uint8_t& b : junk) b = uint8_t((x = x * 1103515245 + 12345) >> 24);
    SoundInput in;
    in.format = kCodecSpeex | 2;
    in.data = junk.data();
    in.length = int32_t(junk.size());
    std::unique_ptr<SoundDecoder> d = createSoundDecoder(kCodecSpeex);
    d->attach(&in, true, false);
    std::vector<int16_t> out(320 * 4);
    int64_t total = 0;
    for (int i = 0; i < 200; ++i) {
        const int32_t n = d->decode(reinterpret_cast<uint8_t*>(out.data()), 1280);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 1280);
        total += n;
        if (n == 0) break;
    }
    // At most one frame of 320 samples per 20 bits of data.
    EXPECT_LE(total, int64_t(junk.size()) * 8 / 20 * 320);
}

TEST(SoundDecoderTest, G711CodingEdges) {
    EXPECT_EQ(linearToAlaw(0), 0xD5);
    EXPECT_EQ(linearToAlaw(-1), 0x55);
    EXPECT_EQ(alawToLinear(0xD5), 8);
    EXPECT_EQ(alawToLinear(0x55), -8);
    EXPECT_EQ(linearToMulaw(0), 0xFF);
    EXPECT_EQ(linearToMulaw(32767), 0x80);
    EXPECT_EQ(linearToMulaw(-32768), 0x00);
    EXPECT_EQ(mulawToLinear(0xFF), 0);
    EXPECT_EQ(mulawToLinear(0x80), 32124);
    // Every code survives a round trip through its linear value.
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(linearToAlaw(alawToLinear(uint8_t(c))), c);
        // 0x7F and 0xFF are both zero.
        if (c != 0x7F) {
            EXPECT_EQ(linearToMulaw(mulawToLinear(uint8_t(c))), c);
        }
    }
}

TEST(SoundDecoderTest, G711ConcealmentRepeatsThePitchAndFades) {
    // A 200 Hz tone (a 40-sample period at 8 kHz) in 80-sample frames.
    G711Concealer c;
    c.init(80);
    auto tone = [](int n) { return int16_t(10000 * std::sin(2 * M_PI * 200 * n / 8000)); };
    std::vector<int16_t> out;
    int t = 0;
    for (int f = 0; f < 20; ++f) {
        int16_t frame[80];
        for (int i = 0; i < 80; ++i) frame[i] = tone(t++);
        c.addGoodFrame(frame);
        out.insert(out.end(), frame, frame + 80);
    }
    // No loss: the input, 30 samples late.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(out[size_t(i)], 0);
    for (int i = 30; i < 1600; ++i) ASSERT_EQ(out[size_t(i)], tone(i - 30)) << i;
    // Lost frames go on with the tone's period, fading; the seventh is silent.
    std::vector<int16_t> lost;
    for (int f = 0; f < 8; ++f) {
        int16_t frame[80];
        c.concealFrame(frame);
        lost.insert(lost.end(), frame, frame + 80);
    }
    double early = 0, late = 0;
    for (int i = 100; i < 180; ++i) early += std::abs(lost[size_t(i)]);
    for (int i = 400; i < 480; ++i) late += std::abs(lost[size_t(i)]);
    EXPECT_GT(early, late * 2);
    // The concealed signal repeats every 40 samples (once past the join).
    for (int i = 120; i < 150; ++i) EXPECT_NEAR(lost[size_t(i)], lost[size_t(i + 40)], 2500) << i;
    for (int i = 30 + 6 * 80; i < 8 * 80; ++i) ASSERT_EQ(lost[size_t(i)], 0) << i;
    EXPECT_EQ(c.frameSize(), 80);
}

TEST(SoundDecoderTest, G711ConcealmentKeepsThePhaseIntoTheNextLostFrames) {
    // A 40-sample period (200 and 400 Hz at 8 kHz) in 80-sample frames.
    G711Concealer c;
    c.init(80);
    auto wave = [](int n) {
        return int16_t(7000 * std::sin(2 * M_PI * 200 * n / 8000) + 4000 * std::sin(2 * M_PI * 400 * n / 8000 + 0.5));
    };
    int t = 0;
    for (int f = 0; f < 20; ++f) {
        int16_t frame[80];
        for (int i = 0; i < 80; ++i) frame[i] = wave(t++);
        c.addGoodFrame(frame);
    }
    std::vector<int16_t> lost;
    for (int f = 0; f < 3; ++f) {
        int16_t frame[80];
        c.concealFrame(frame);
        lost.insert(lost.end(), frame, frame + 80);
    }
    // What the concealer made, before the output's 30-sample delay.
    auto s = [&](int j) { return double(lost[size_t(j + G711Concealer::kDelay)]); };
    // The first lost frame repeats the last period of the sound.
    for (int j = 0; j < 80; ++j) EXPECT_NEAR(s(j), wave(t + j), 200) << j;
    // The second goes on where the first stopped (one more period joins
    // the repetition; its start is where the first frame's reading was),
    // fading from full level by 0.2 over two frames.
    for (int i = 0; i < 80; ++i) {
        const double gain = 1 - i * 0.2 / 160;
        EXPECT_NEAR(s(80 + i), gain * s(40 + i % 40), 300) << i;
    }
}

TEST(SoundDecoderTest, G711DecodesOfAnySizeStayInOrderBehindTheDelay) {
    // Requests longer than the concealer's history are split; a split whose
    // last part ran one sample over the history let that sample skip the
    // delay. Every size must give the codes' samples in order, 30 late.
    std::vector<uint8_t> codes(20000);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = uint8_t((i * 7 + i / 13) & 0xff);
    for (int32_t chunk : {2879, 961, 1921, 930, 931, 17, 4000}) {
        SoundInput in;
        in.format = kCodecMulaw | 2;
        in.data = codes.data();
        in.length = int32_t(codes.size());
        std::unique_ptr<SoundDecoder> d = createSoundDecoder(kCodecMulaw);
        d->attach(&in, true, false);
        const std::vector<int16_t> got = decodeAll(*d, in, 1, chunk);
        ASSERT_EQ(got.size(), codes.size()) << chunk;
        for (size_t i = 0; i < size_t(G711Concealer::kDelay); ++i) ASSERT_EQ(got[i], 0) << chunk << " at " << i;
        for (size_t i = G711Concealer::kDelay; i < got.size(); ++i)
            ASSERT_EQ(got[i], mulawToLinear(codes[i - G711Concealer::kDelay])) << chunk << " at " << i;
    }
}
