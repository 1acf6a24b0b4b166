// The ID3 reader on version 2.4 tags (the content tests carry version 2.3
// and mutagen's tags): per-frame flags, the data-length indicator with
// compression, per-frame unsynchronisation, an extended header that counts
// itself, and frames refused for their flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "player/movie/Id3Reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Spreads the low 28 bits over four bytes, seven to a byte with the top bit clear, and drops
// anything higher. 200 is 128 + 72 and becomes 0, 0, 1, 72.
Bytes synchsafe(uint32_t n) {
    return {uint8_t((n >> 21) & 0x7F), uint8_t((n >> 14) & 0x7F), uint8_t((n >> 7) & 0x7F), uint8_t(n & 0x7F)};
}

// The size counts the whole body, so a caller puts a grouping byte or data length that the format
// flags announce at the front of body. id must have at least four characters.
Bytes frame4(const char* id, const Bytes& body, uint8_t status = 0, uint8_t format = 0) {
    Bytes f(id, id + 4);
    const Bytes size = synchsafe(uint32_t(body.size()));
    f.insert(f.end(), size.begin(), size.end());
    f.push_back(status);
    f.push_back(format);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// The size leaves out the ten header bytes but counts everything in frames, including an extended
// header placed there.
Bytes tag4(const Bytes& frames, uint8_t flags = 0) {
    Bytes t = {'I', 'D', '3', 4, 0, flags};
    const Bytes size = synchsafe(uint32_t(frames.size()));
    t.insert(t.end(), size.begin(), size.end());
    t.insert(t.end(), frames.begin(), frames.end());
    return t;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A plain literal converts only up to its first NUL; the explicit lengths used below keep the
// bytes after it.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Returns "no tag" when readHeader gives 0 or less, so an empty string means the tag was accepted
// but gave no frames.
std::string frames(const Bytes& data) {
    coreplayer::Id3Reader r;
    if (r.readHeader(data.data(), data.size()) <= 0) return "no tag";
    std::string out, id, value;
    while (r.nextFrame(id, value)) out += id + "=" + value + ";";
    return out;
}

} // namespace

TEST(Id3Reader, Version4Frames) {
    Bytes packed(64);
    // compress reads this as the room available and overwrites it with the length used, to which
    // packed is then cut.
    uLongf packedSize = packed.size();
    // Seven bytes with the leading encoding byte, which is the length the good compressed row
    // declares; the row with 9 must fail.
    const Bytes plain = text(std::string("\0zipped", 7));
    ASSERT_EQ(compress(packed.data(), &packedSize, plain.data(), uLong(plain.size())), Z_OK);
    packed.resize(packedSize);
    // A damaged frame ends the walk, so the TPE1 after it is lost, while a skipped one lets the
    // TPE1 through. The extended header's size of 6 includes its own four bytes; adding them again
    // would start reading inside TIT2. In the unsynchronised row FF 00 E0 becomes FF E0, two
    // Latin-1 letters written out as UTF-8.
    const struct {
        const char* name;
        Bytes data;
        const char* want;
    } cases[] = {
        {"a compressed frame with its data length", tag4(frame4("TIT2", synchsafe(7) + packed, 0, 0x09)), "TIT2=zipped;"},
        {"compressed without a length: damaged", tag4(frame4("TIT2", packed, 0, 0x08) + frame4("TPE1", text("\3x"))), ""},
        {"a wrong length: damaged", tag4(frame4("TIT2", synchsafe(9) + packed, 0, 0x09)), ""},
        {"a grouping byte", tag4(frame4("TIT2", Bytes{7} + text("\3grouped"), 0, 0x40)), "TIT2=grouped;"},
        {"encrypted: skipped", tag4(frame4("TIT2", Bytes{1} + text("\3secret"), 0, 0x04) + frame4("TPE1", text("\3x"))),
         "TPE1=x;"},
        {"an unknown flag: skipped", tag4(frame4("TIT2", text("\3odd"), 0x01) + frame4("TPE1", text("\3x"))), "TPE1=x;"},
        {"a frame's own unsynchronisation", tag4(frame4("TIT2", Bytes{0, 'A', 0xFF, 0, 0xE0}, 0, 0x02)), "TIT2=A\xC3\xBF\xC3\xA0;"},
        {"an extended header counting itself",
         tag4(synchsafe(6) + Bytes{1, 0} + frame4("TIT2", text("\3after")), 0x40), "TIT2=after;"},
        {"a footer flag", tag4(frame4("TIT2", text("\3foot")), 0x10), "TIT2=foot;"},
        {"text values: the first", tag4(frame4("TPE1", text(std::string("\3one\0two", 8)))), "TPE1=one;"},
        {"URL and user frames", tag4(frame4("WOAR", text("http://a/")) + frame4("WXXX", text(std::string("\1\xFF\xFE" "d\0\0\0http://b/", 16))) +
                                     frame4("TXXX", text(std::string("\3key\0value", 10)))),
         "WOAR=http://a/;WXXX=http://b/;TXXX=value;"},
        {"other frames are not given", tag4(frame4("APIC", text("\0image/png")) + frame4("PRIV", text("x"))), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(frames(c.data), c.want) << c.name;
}

TEST(Id3Reader, Headers) {
    const Bytes ok = tag4(frame4("TIT2", text("\3t")));
    coreplayer::Id3Reader r;
    // 22 bytes here: ten of tag header, ten of frame header and two of text. One byte less gives
    // 0, meaning wait for more, while -1 is a refusal.
    EXPECT_EQ(r.readHeader(ok.data(), ok.size()), int64_t(ok.size()));
    EXPECT_EQ(r.readHeader(ok.data(), ok.size() - 1), 0) << "a tag still arriving";
    EXPECT_EQ(r.readHeader(ok.data(), 9), -1) << "no whole header";
    Bytes bad = ok;
    bad[5] = 0x20;
    EXPECT_EQ(r.readHeader(bad.data(), bad.size()), -1) << "an unknown flag";
    // Restores the flags byte, so the version is the only thing wrong in the next check.
    bad = ok;
    bad[3] = 5;
    EXPECT_EQ(r.readHeader(bad.data(), bad.size()), -1) << "an unknown version";
    // The ten header bytes are enough to work out the full 22.
    EXPECT_EQ(coreplayer::Id3Reader::declaredSize(ok.data(), 10), int64_t(ok.size()));
}
