// The video family's movies: video characters written here, with Sorenson
// pictures coded by hand (flat colours whose pixels the scripts read back)
// and a character of a codec without a decoder; VP6 characters from the
// test stream writer, one with a flat half-transparent alpha picture.
#include "tests/content/ContentMovie.h"
#include "tests/support/DeflateWriter.h"
#include "tests/support/Vp6Writer.h"

#include <algorithm>
#include <array>
#include <vector>

using contentMovie::Bytes;
using contentMovie::Movie;
using namespace qeltest;

namespace {

class Bits {
public:
    void put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i, ++pos_) {
            if ((pos_ >> 3) >= bytes_.size()) bytes_.push_back(0);
            if ((v >> i) & 1) bytes_[pos_ >> 3] |= uint8_t(0x80 >> (pos_ & 7));
        }
    }
    Bytes bytes() const { return bytes_; }

private:
    Bytes bytes_;
    size_t pos_ = 0;
};

// A 32 x 16 key picture of two macroblocks whose blocks are all flat: each
// macroblock's four luma blocks take y, its chroma blocks cb and cr.
// A key picture's header of a custom size: 8 bits a side (size code 0) or
// 16 (size code 1).
void keyHeader(Bits& b, uint32_t w, uint32_t h, int bitsPerSide) {
    b.put(1, 17);  // start code
    b.put(0, 5);   // version
    b.put(0, 8);   // temporal reference
    b.put(bitsPerSide == 8 ? 0 : 1, 3);
    b.put(w, bitsPerSide);
    b.put(h, bitsPerSide);
    b.put(0, 2);   // key picture
    b.put(0, 1);   // deblocking
    b.put(5, 5);   // quantiser
    b.put(0, 1);   // no extra information
}

// A key picture one macroblock high with one flat macroblock per entry.
Bytes flatKeyRow(const std::vector<std::array<uint8_t, 3>>& yuv) {
    Bits b;
    keyHeader(b, uint32_t(16 * yuv.size()), 16, 8);
    for (const auto& mb : yuv) {
        b.put(1, 1);   // intra, no chroma coefficients
        b.put(3, 4);   // no luma coefficients
        for (int k = 0; k < 4; ++k) b.put(mb[0], 8);
        b.put(mb[1], 8);
        b.put(mb[2], 8);
    }
    return b.bytes();
}

Bytes flatKeyPicture(const uint8_t (&yuv)[2][3]) {
    return flatKeyRow({{yuv[0][0], yuv[0][1], yuv[0][2]}, {yuv[1][0], yuv[1][1], yuv[1][2]}});
}

// Sorenson pictures of 32 x 16, 48 x 16 and 32 x 16 again, each size over
// `repeat` pictures, the second of a run in another colour.
std::vector<Bytes> sizeChangingPictures(int repeat) {
    const std::array<uint8_t, 3> red = {81, 90, 240}, blue = {41, 240, 110};
    std::vector<Bytes> out;
    for (size_t side : {2, 3, 2})
        for (int k = 0; k < repeat; ++k)
            out.push_back(flatKeyRow(std::vector<std::array<uint8_t, 3>>(side, k == 1 ? blue : red)));
    return out;
}

Bytes defineVideoStream(uint16_t id, uint16_t frames, uint16_t w, uint16_t h, uint8_t codec) {
    return {uint8_t(id), uint8_t(id >> 8), uint8_t(frames), uint8_t(frames >> 8), uint8_t(w), uint8_t(w >> 8),
            uint8_t(h), uint8_t(h >> 8), 0, codec};
}

Bytes videoFrame(uint16_t id, uint16_t frame, const Bytes& data) {
    Bytes out(4 + data.size());
    out[0] = uint8_t(id);
    out[1] = uint8_t(id >> 8);
    out[2] = uint8_t(frame);
    out[3] = uint8_t(frame >> 8);
    std::copy(data.begin(), data.end(), out.begin() + 4);
    return out;
}

Bytes placeVideo(uint16_t depth, int id, int ratio, const std::string& name) {
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.ratio = ratio;
    p.name = name;
    p.move = id < 0;
    return placeObject2Body(p);
}

// A VP6-with-alpha payload: the colour picture's 24-bit length, the colour
// picture, the alpha picture.
Bytes vp6WithAlpha(const Bytes& colour, const Bytes& alpha) {
    Bytes out = {uint8_t(colour.size() >> 16), uint8_t(colour.size() >> 8), uint8_t(colour.size())};
    out.insert(out.end(), colour.begin(), colour.end());
    out.insert(out.end(), alpha.begin(), alpha.end());
    return out;
}

constexpr int kDefineVideoStream = 60, kVideoFrame = 61;

// Two flat Sorenson pictures over four frames (first, second, first,
// first) and a character of a codec without a decoder.
Bytes twoPictureTimeline(Movie& m) {
    // Red and green on the left and right; then blue and white.
    const uint8_t first[2][3] = {{81, 90, 240}, {145, 54, 34}};
    const uint8_t second[2][3] = {{41, 240, 110}, {235, 128, 128}};
    m.tag(kDefineVideoStream, defineVideoStream(1, 2, 32, 16, 2));
    m.tag(kVideoFrame, videoFrame(1, 0, flatKeyPicture(first)));
    m.tag(kVideoFrame, videoFrame(1, 1, flatKeyPicture(second)));
    // A codec this player has no decoder for shows nothing.
    m.tag(kDefineVideoStream, defineVideoStream(2, 1, 32, 16, 7));
    m.tag(kVideoFrame, videoFrame(2, 0, Bytes(40, 0x17)));
    m.tag(26, placeVideo(1, 1, 0, "sorenson"));
    m.tag(26, placeVideo(2, 2, 0, "other"));
    m.script();
    m.showFrame();
    m.tag(26, placeVideo(1, -1, 1, ""));
    m.showFrame();
    // Back to the first picture: the decoder starts again.
    m.tag(26, placeVideo(1, -1, 0, ""));
    m.showFrame();
    m.showFrame();
    return m.swf.build();
}

// Screen video version 2 pictures of one 128 x 128 block (49,152 bytes of
// pixels) in an FLV file: a key picture, a block primed with the one
// before, and a primed difference block that changes rows 3 to 5 (counted
// from the bottom). The pixels follow formulas ScreenPrimed.as computes.
Bytes primedScreenFlv() {
    constexpr int32_t kSide = 128;
    constexpr size_t kBytes = size_t(kSide) * kSide * 3, kRow = size_t(kSide) * 3;
    Bytes first(kBytes), second(kBytes), third;
    for (size_t i = 0; i < kBytes; ++i) first[i] = uint8_t((i / 97) * 31 + ((i * 7919) % 16 == 0 ? 1 : 0));
    for (size_t i = 0; i < kBytes; ++i) second[i] = uint8_t(first[(i + 15) % kBytes] ^ (i % 7 == 0 ? 1 : 0));
    third = first;
    for (size_t i = 3 * kRow; i < 6 * kRow; ++i) third[i] = uint8_t(255 - first[i]);
    auto message = [&](bool key, const Bytes& head, const Bytes& z) {
        Bytes m = {uint8_t((key ? 0x10 : 0x20) | 6), 0x70, kSide, 0x70, kSide, 0};
        const size_t size = head.size() + z.size();
        m.push_back(uint8_t(size >> 8));
        m.push_back(uint8_t(size));
        m.insert(m.end(), head.begin(), head.end());
        m.insert(m.end(), z.begin(), z.end());
        return m;
    };
    const Bytes band(third.begin() + long(3 * kRow), third.begin() + long(6 * kRow));
    return vp6writer::flv({message(true, {0x00}, deflateBytes(first)), message(false, {0x01}, deflateBytes(second, &first)),
                           message(false, {0x05, 3, 3}, deflateBytes(band, &first))});
}

// A VP6 key picture of 32 x 16 (two macroblocks) from the test writer.
Bytes smallVp6(std::mt19937& rng, double density, int quantiser) {
    vp6writer::Picture p;
    p.rows = 1;
    p.cols = 2;
    p.density = density;
    p.quantiser = quantiser;
    return vp6writer::picture(p, rng);
}

// The 64 x 48 VP6 key pictures the GPU frame tests draw.
vp6writer::Picture gpuPicture(double density) {
    vp6writer::Picture p;
    p.rows = 3;
    p.cols = 4;
    p.density = density;
    p.quantiser = 40;
    return p;
}

// The key picture of the VP6 stream movies: 64 x 48, sparse.
vp6writer::Picture streamKeyPicture() {
    vp6writer::Picture p;
    p.rows = 3;
    p.cols = 4;
    p.density = 0.1;
    return p;
}

struct Still {
    uint8_t codec;
    uint16_t width, height;
    Bytes frame;
    const char* name;
};

// Two characters of one frame each, placed at depths 1 and 2 under their
// names and shown for two frames.
Bytes twoStills(Movie& m, const Still& a, const Still& b) {
    uint16_t id = 1;
    for (const Still& s : {a, b}) {
        m.tag(kDefineVideoStream, defineVideoStream(id, 1, s.width, s.height, s.codec));
        m.tag(kVideoFrame, videoFrame(id, 0, s.frame));
        ++id;
    }
    m.tag(26, placeVideo(1, 1, 0, a.name));
    m.tag(26, placeVideo(2, 2, 0, b.name));
    m.script();
    m.showFrame();
    m.showFrame();
    return m.swf.build();
}

// Streams of 64 x 48 VP6 pictures changing every frame, the
// same with an alpha picture of its own, and 64 x 16 Sorenson
// pictures of four flat macroblocks in other colours each
// frame: the GPU frame tests draw them from their planes and
// compare with cpu mode.
Bytes gpuStreams(Movie& m) {
    std::mt19937 rng(541);
    const vp6writer::Picture key = gpuPicture(0.3);
    vp6writer::Picture inter = key;
    inter.key = false;
    vp6writer::Picture shape = key;
    shape.density = 0.02;
    vp6writer::Picture shapeInter = shape;
    shapeInter.key = false;
    const int kFrames = 12;
    std::vector<Bytes> colour, alpha, sorenson;
    for (int f = 0; f < kFrames; ++f) {
        const bool isKey = f % 6 == 0;
        const Bytes c = vp6writer::picture(isKey ? key : inter, rng);
        const Bytes a = vp6writer::picture(isKey ? shape : shapeInter, rng);
        colour.push_back(vp6writer::message(isKey, c));
        alpha.push_back(vp6writer::message(isKey, c, &a));
        std::vector<std::array<uint8_t, 3>> row;
        for (int k = 0; k < 4; ++k)
            row.push_back({uint8_t(40 + 47 * ((f + k) % 5)), uint8_t(60 + 31 * ((f * 3 + k) % 6)),
                           uint8_t(200 - 29 * ((f + 2 * k) % 6))});
        Bytes s = {0x12};
        const Bytes picture = flatKeyRow(row);
        s.insert(s.end(), picture.begin(), picture.end());
        sorenson.push_back(s);
    }
    m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(1, vp6writer::flv(colour)));
    m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(2, vp6writer::flv(alpha)));
    m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(3, vp6writer::flv(sorenson)));
    m.script({{1, "Vp6Flv"}, {2, "Vp6AlphaFlv"}, {3, "SorensonFlv"}}).showFrame();
    return m.swf.build();
}

} // namespace

int main(int argc, char** argv) {
    return contentMovie::run(argc, argv, {
        {"TimelineFrames", twoPictureTimeline},
        {"TimelineClear", twoPictureTimeline},
        {"VideoSymbols", [](Movie& m) {
             // A video character bound to a class that extends Video, also
             // placed by the timeline, and an empty sprite bound to another.
             const uint8_t first[2][3] = {{81, 90, 240}, {145, 54, 34}};
             m.tag(kDefineVideoStream, defineVideoStream(1, 1, 32, 16, 2));
             m.tag(kVideoFrame, videoFrame(1, 0, flatKeyPicture(first)));
             m.tag(qeltest::movietags::kDefineSprite,
                   qeltest::defineSpriteBody(3, 1, qeltest::tag(qeltest::tags::kShowFrame, {})));
             m.tag(26, placeVideo(1, 1, 0, "placed"));
             m.script({{1, "LinkedVideo"}, {3, "SpriteVideo"}});
             m.showFrame();
             m.showFrame();
             return m.swf.build();
         }},
        {"TimelineVp6", [](Movie& m) {
             std::mt19937 rng(21);
             const Bytes colour = smallVp6(rng, 0.01, 60);
             // Every block intra with no coefficients: 128 throughout.
             const Bytes alpha = smallVp6(rng, 0, 60);
             return twoStills(m, {4, 32, 16, colour, "vp6"}, {5, 32, 16, vp6WithAlpha(colour, alpha), "vp6a"});
         }},
        {"TimelineVp6Crop", [](Movie& m) {
             // One 32 x 16 coded picture under two characters: one of its
             // coded size and one declared 30 x 14, which shows the picture
             // cropped to its size, pixel for pixel, not scaled into it.
             std::mt19937 rng(33);
             const Bytes colour = smallVp6(rng, 0.2, 40);
             return twoStills(m, {4, 32, 16, colour, "coded"}, {4, 30, 14, colour, "declared"});
         }},
        {"TimelineVp6Sorenson", [](Movie& m) {
             // A VP6 character whose first two frames hold Sorenson
             // pictures (as a mislabelled character carries them), then a
             // VP6 key picture.
             const uint8_t first[2][3] = {{81, 90, 240}, {145, 54, 34}};
             const uint8_t second[2][3] = {{41, 240, 110}, {235, 128, 128}};
             std::mt19937 rng(33);
             m.tag(kDefineVideoStream, defineVideoStream(1, 3, 32, 16, 4));
             m.tag(kVideoFrame, videoFrame(1, 0, flatKeyPicture(first)));
             m.tag(kVideoFrame, videoFrame(1, 1, flatKeyPicture(second)));
             m.tag(kVideoFrame, videoFrame(1, 2, smallVp6(rng, 0.2, 40)));
             m.tag(26, placeVideo(1, 1, 0, "video"));
             m.script();
             m.showFrame();
             for (int ratio : {1, 2}) {
                 m.tag(26, placeVideo(1, -1, ratio, ""));
                 m.showFrame();
             }
             return m.swf.build();
         }},
        {"StreamVp6Crop", [](Movie& m) {
             // A VP6 stream of 64 x 48 coded pictures whose messages carry
             // other crops than their key picture's: 8 x 4 on the first key
             // picture, none and 2 x 1 on the inter pictures after it, none
             // on the second key picture.
             std::mt19937 rng(8);
             const vp6writer::Picture key = streamKeyPicture();
             vp6writer::Picture inter = key;
             inter.key = false;
             const struct {
                 bool key;
                 uint8_t adjustment;
             } frames[] = {{true, 0x84}, {false, 0x00}, {false, 0x21}, {false, 0x00}, {true, 0x00}, {false, 0x84}};
             std::vector<Bytes> messages;
             for (const auto& f : frames) {
                 Bytes message = vp6writer::message(f.key, vp6writer::picture(f.key ? key : inter, rng));
                 message[1] = f.adjustment;
                 messages.push_back(message);
             }
             m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(1, vp6writer::flv(messages)));
             m.script({{1, "CropFlv"}}).showFrame();
             return m.swf.build();
         }},
        {"StreamVp6Bad", [](Movie& m) {
             // Two VP6 streams (without and with alpha) of refused messages
             // around one good key picture of 64 x 48 shown cropped to
             // 56 x 44: an inter picture before any key picture, a version
             // above 8, the reserved bit, zero macroblock rows, a coefficient
             // offset past the picture, a message of two bytes, and alpha
             // offsets past the message.
             std::mt19937 rng(9);
             const vp6writer::Picture key = streamKeyPicture();
             vp6writer::Picture inter = key, v9 = key, zero = key;
             inter.key = false;
             v9.version = 9;
             zero.rows = 0;
             const Bytes good = vp6writer::picture(key, rng), later = vp6writer::picture(inter, rng);
             Bytes reserved = good, offset = good;
             reserved[1] |= 1;
             offset[2] = 0xFF;
             const std::vector<Bytes> bad = {vp6writer::picture(inter, rng), vp6writer::picture(v9, rng), reserved,
                                             vp6writer::picture(zero, rng), offset};
             for (int alpha = 0; alpha < 2; ++alpha) {
                 std::vector<Bytes> messages;
                 // The refused messages ask for no crop: one taken for a
                 // picture would show 64 x 48.
                 auto add = [&](const Bytes& colour, bool isKey, uint8_t adjustment) {
                     messages.push_back(vp6writer::message(isKey, colour, alpha ? &colour : nullptr));
                     messages.back()[1] = adjustment;
                 };
                 for (const Bytes& b : bad) add(b, !(b[0] & 0x80), 0);
                 messages.push_back({uint8_t(alpha ? 0x15 : 0x14), 0}); // no picture at all
                 if (alpha) {
                     Bytes past = vp6writer::message(true, good, &good);
                     past[1] = 0;
                     past[2] = 0x7F; // the alpha offset far past the end
                     messages.push_back(past);
                 }
                 add(good, true, 0x84);
                 // After it the inter picture of the list decodes (keeping
                 // the key picture's crop); the others are refused again.
                 for (const Bytes& b : bad) add(b, !(b[0] & 0x80), 0);
                 add(later, false, 0);
                 m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(uint16_t(1 + alpha), vp6writer::flv(messages)));
             }
             m.script({{1, "BadFlv"}, {2, "BadAlphaFlv"}}).showFrame();
             return m.swf.build();
         }},
        {"RenderState", [](Movie& m) {
             // A timeline character over ratios 0 to 5 (pictures 32, 32, 48,
             // 48, 32 and 32 wide), and such pictures, three of each size,
             // in an FLV stream.
             const std::vector<Bytes> pictures = sizeChangingPictures(2);
             m.tag(kDefineVideoStream, defineVideoStream(1, uint16_t(pictures.size()), 32, 16, 2));
             for (size_t f = 0; f < pictures.size(); ++f)
                 m.tag(kVideoFrame, videoFrame(1, uint16_t(f), pictures[f]));
             std::vector<Bytes> messages;
             for (const Bytes& p : sizeChangingPictures(3)) {
                 Bytes message = {0x12};
                 message.insert(message.end(), p.begin(), p.end());
                 messages.push_back(message);
             }
             m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(2, vp6writer::flv(messages)));
             m.tag(26, placeVideo(1, 1, 0, "timeline"));
             m.script({{2, "SizeFlv"}});
             m.showFrame();
             for (int ratio = 1; ratio < int(pictures.size()); ++ratio) {
                 m.tag(26, placeVideo(1, -1, ratio, ""));
                 m.showFrame();
             }
             // Held on the last picture while the stream plays.
             for (int k = 0; k < 30; ++k) m.showFrame();
             return m.swf.build();
         }},
        {"ScreenPrimed", [](Movie& m) {
             m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(1, primedScreenFlv()));
             m.script({{1, "PrimedFlv"}}).showFrame();
             return m.swf.build();
         }},
        {"TimelineHuge", [](Movie& m) {
             // A Sorenson character whose second frame is a key picture
             // header of 32767 x 16 (too wide to show) between two flat
             // 32 x 16 pictures: red and green, then blue and white.
             const uint8_t first[2][3] = {{81, 90, 240}, {145, 54, 34}};
             const uint8_t third[2][3] = {{41, 240, 110}, {235, 128, 128}};
             Bits huge;
             keyHeader(huge, 32767, 16, 16);
             huge.put(0, 32); // a little of nothing
             m.tag(kDefineVideoStream, defineVideoStream(1, 3, 32, 16, 2));
             m.tag(kVideoFrame, videoFrame(1, 0, flatKeyPicture(first)));
             m.tag(kVideoFrame, videoFrame(1, 1, huge.bytes()));
             m.tag(kVideoFrame, videoFrame(1, 2, flatKeyPicture(third)));
             m.tag(26, placeVideo(1, 1, 0, "sorenson"));
             m.script();
             m.showFrame();
             for (int ratio : {0, 1, 2}) {
                 m.tag(26, placeVideo(1, -1, ratio, ""));
                 m.showFrame();
             }
             return m.swf.build();
         }},
        {"GpuStreamVideo", gpuStreams},
        {"GpuStagePlanes", gpuStreams},
        {"GpuVideoTransforms", gpuStreams},
        {"GpuStreamDropped", [](Movie& m) {
             // Streams with pictures refused on the way, for the GPU frame
             // tests: VP6 with alpha whose fourth message is cut inside its
             // alpha picture and whose sixth is a bare header; Sorenson
             // pictures whose fourth is cut inside its macroblocks and whose
             // sixth holds no picture at all; each followed by whole key
             // pictures. A refused picture leaves the one before it shown.
             std::mt19937 rng(9071);
             const vp6writer::Picture key = gpuPicture(0.3);
             vp6writer::Picture shape = key;
             shape.density = 0.05;
             const int kFrames = 9;
             std::vector<Bytes> alpha, sorenson;
             for (int f = 0; f < kFrames; ++f) {
                 const Bytes c = vp6writer::picture(key, rng), a = vp6writer::picture(shape, rng);
                 Bytes ma = vp6writer::message(true, c, &a);
                 if (f == 3) ma.resize(ma.size() - a.size() / 2);
                 if (f == 5) ma.resize(2);
                 alpha.push_back(ma);
                 std::vector<std::array<uint8_t, 3>> row;
                 for (int k = 0; k < 4; ++k)
                     row.push_back({uint8_t(30 + 41 * ((f + k) % 5)), uint8_t(70 + 23 * ((f * 3 + k) % 6)),
                                    uint8_t(190 - 27 * ((f + 2 * k) % 6))});
                 Bytes s = {0x12};
                 Bytes picture = flatKeyRow(row);
                 if (f == 3) picture.resize(picture.size() / 2);
                 if (f == 5) picture.clear();
                 s.insert(s.end(), picture.begin(), picture.end());
                 sorenson.push_back(s);
             }
             m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(1, vp6writer::flv(alpha)));
             m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(2, vp6writer::flv(sorenson)));
             m.script({{1, "Vp6AlphaFlv"}, {2, "SorensonFlv"}}).showFrame();
             return m.swf.build();
         }},
        {"GpuStreamShapes", [](Movie& m) {
             // Streams of odd sizes for the GPU frame tests: Sorenson
             // pictures of flat macroblocks that go from 101 x 51 to 1 x 1
             // and on to 37 x 23; VP6 pictures of 112 x 64 shown cropped to
             // 101 x 51, changing every frame, whose seventh message is cut
             // short (refused, the sixth picture stays) before a key
             // picture; and VP6 with alpha cropped to 1 x 1.
             std::mt19937 rng(5454);
             vp6writer::Picture key;
             key.rows = 4;
             key.cols = 7;
             key.density = 0.3;
             key.quantiser = 40;
             vp6writer::Picture inter = key;
             inter.key = false;
             vp6writer::Picture tiny = key;
             tiny.rows = tiny.cols = 1;
             const int kFrames = 12;
             std::vector<Bytes> vp6, vp6a, sorenson;
             for (int f = 0; f < kFrames; ++f) {
                 const bool isKey = f == 0 || f == 8;
                 Bytes m6 = vp6writer::message(isKey, vp6writer::picture(isKey ? key : inter, rng));
                 m6[1] = 0xBD;
                 if (f == 6) m6.resize(m6.size() / 2);
                 vp6.push_back(m6);
                 const Bytes c = vp6writer::picture(tiny, rng), a = vp6writer::picture(tiny, rng);
                 Bytes ma = vp6writer::message(true, c, &a);
                 ma[1] = 0xFF;
                 vp6a.push_back(ma);
                 const uint32_t w = f < 4 ? 101 : f < 6 ? 1 : 37, h = f < 4 ? 51 : f < 6 ? 1 : 23;
                 Bits b;
                 keyHeader(b, w, h, 8);
                 for (uint32_t k = 0; k < ((w + 15) / 16) * ((h + 15) / 16); ++k) {
                     b.put(1, 1);
                     b.put(3, 4);
                     for (int q = 0; q < 4; ++q) b.put(40 + 23 * ((f + k + q) % 9), 8);
                     b.put(60 + 31 * ((f * 3 + k) % 6), 8);
                     b.put(200 - 29 * ((f + 2 * k) % 6), 8);
                 }
                 Bytes s = {0x12};
                 const Bytes picture = b.bytes();
                 s.insert(s.end(), picture.begin(), picture.end());
                 sorenson.push_back(s);
             }
             m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(1, vp6writer::flv(vp6)));
             m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(2, vp6writer::flv(vp6a)));
             m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(3, vp6writer::flv(sorenson)));
             m.script({{1, "Vp6Flv"}, {2, "Vp6AlphaFlv"}, {3, "SorensonFlv"}}).showFrame();
             return m.swf.build();
         }},
        {"GpuVideo", [](Movie& m) {
             // VP6 pictures of 64 x 48 changing every frame, the same under a
             // flat alpha, and a Sorenson picture: the GPU frame tests draw
             // them from their planes and compare with cpu mode.
             std::mt19937 rng(54);
             const vp6writer::Picture p = gpuPicture(0.05);
             vp6writer::Picture flat = p;
             flat.density = 0;
             const int kFrames = 4;
             m.tag(kDefineVideoStream, defineVideoStream(1, kFrames, 64, 48, 4));
             m.tag(kDefineVideoStream, defineVideoStream(2, kFrames, 64, 48, 5));
             m.tag(kDefineVideoStream, defineVideoStream(3, 1, 32, 16, 2));
             std::vector<Bytes> colours;
             for (int f = 0; f < kFrames; ++f) colours.push_back(vp6writer::picture(p, rng));
             const Bytes alpha = vp6writer::picture(flat, rng);
             const uint8_t yuv[2][3] = {{81, 90, 240}, {170, 166, 16}};
             for (int f = 0; f < kFrames; ++f) {
                 const Bytes& colour = colours[size_t(f)];
                 m.tag(kVideoFrame, videoFrame(1, uint16_t(f), colour));
                 m.tag(kVideoFrame, videoFrame(2, uint16_t(f), vp6WithAlpha(colour, alpha)));
                 if (f == 0) {
                     m.tag(kVideoFrame, videoFrame(3, 0, flatKeyPicture(yuv)));
                     m.tag(26, placeVideo(1, 1, 0, "vp6"));
                     m.tag(26, placeVideo(2, 2, 0, "vp6a"));
                     m.tag(26, placeVideo(3, 3, 0, "sorenson"));
                     m.script();
                 } else {
                     m.tag(26, placeVideo(1, -1, f, ""));
                     m.tag(26, placeVideo(2, -1, f, ""));
                 }
                 m.showFrame();
             }
             return m.swf.build();
         }},
    });
}
