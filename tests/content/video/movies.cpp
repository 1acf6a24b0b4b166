// The video family's movies: video characters written here, with Sorenson
// pictures coded by hand (flat colours whose pixels the scripts read back)
// and a character of a codec without a decoder; VP6 characters from the
// test stream writer, one with a flat half-transparent alpha picture.
#include "tests/content/ContentMovie.h"
#include "tests/support/Vp6Writer.h"

#include <algorithm>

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
Bytes flatKeyPicture(const uint8_t (&yuv)[2][3]) {
    Bits b;
    b.put(1, 17);  // start code
    b.put(0, 5);   // version
    b.put(0, 8);   // temporal reference
    b.put(0, 3);   // custom size, 8 bits a side
    b.put(32, 8);
    b.put(16, 8);
    b.put(0, 2);   // key picture
    b.put(0, 1);   // deblocking
    b.put(5, 5);   // quantiser
    b.put(0, 1);   // no extra information
    for (const auto& mb : yuv) {
        b.put(1, 1);   // intra, no chroma coefficients
        b.put(3, 4);   // no luma coefficients
        for (int k = 0; k < 4; ++k) b.put(mb[0], 8);
        b.put(mb[1], 8);
        b.put(mb[2], 8);
    }
    return b.bytes();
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
             vp6writer::Picture p;
             p.rows = 1;
             p.cols = 2;
             p.density = 0.01;
             p.quantiser = 60;
             const Bytes colour = vp6writer::picture(p, rng);
             vp6writer::Picture flat = p;
             flat.density = 0; // every block intra with no coefficients: 128 throughout
             const Bytes alpha = vp6writer::picture(flat, rng);
             const Bytes withAlpha = vp6WithAlpha(colour, alpha);
             m.tag(kDefineVideoStream, defineVideoStream(1, 1, 32, 16, 4));
             m.tag(kVideoFrame, videoFrame(1, 0, colour));
             m.tag(kDefineVideoStream, defineVideoStream(2, 1, 32, 16, 5));
             m.tag(kVideoFrame, videoFrame(2, 0, withAlpha));
             m.tag(26, placeVideo(1, 1, 0, "vp6"));
             m.tag(26, placeVideo(2, 2, 0, "vp6a"));
             m.script();
             m.showFrame();
             m.showFrame();
             return m.swf.build();
         }},
        {"GpuVideo", [](Movie& m) {
             // VP6 pictures of 64 x 48 changing every frame, the same under a
             // flat alpha, and a Sorenson picture: the GPU frame tests draw
             // them from their planes and compare with cpu mode.
             std::mt19937 rng(54);
             vp6writer::Picture p;
             p.rows = 3;
             p.cols = 4;
             p.density = 0.05;
             p.quantiser = 40;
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
