// MP4/MOV files: the boxes, the sample index, the synthesised script data,
// bad files, and a file played through the stream engine.
#include "media/Mp4Reader.h"
#include "tests/media/Mp4Boxes.h"
#include "media/NetStreamEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace qelmedia;
using coreplayer::NetStreamReport;

namespace {

using namespace mp4boxes;

// A full box: version 0, flags 0, then 32-bit words.
Bytes full(const char* type, std::initializer_list<uint32_t> words) {
    // A version byte and three flag bytes, all zero, come before the words, so the first word sits
    // at payload offset 4. An empty list still gives a four-byte payload, which the "pdin without
    // entries" case relies on.
    Bytes b = {0, 0, 0, 0};
    for (uint32_t w : words)
        be(b, w, 4);
    return box(type, b);
}

// Builds a version 0 media header. The 11 zeros cover the flags and the two 32-bit dates, which
// puts the timescale at payload offset 12 and the duration at 16. A version 1 header has 64-bit
// dates and would need another layout.
Bytes mdhd(uint32_t scale, uint32_t duration) {
    Bytes b = {0};
    b.insert(b.end(), 11, 0);
    be(b, scale, 4);
    be(b, duration, 4);
    // Three 5-bit letters counted from 0x60: e is 5, n is 14, g is 7, and 5 * 1024 + 14 * 32 + 7 =
    // 0x15c7.
    be(b, 0x15c7, 2); // "eng"
    be(b, 0, 2);
    return box("mdhd", b);
}

// Builds a sound sample entry: eight bytes common to sample entries, a version 0 sound
// description, two channels, 16 bits and the sample rate. Fields are positional, so each zero run
// must keep its length.
Bytes mp3Entry() {
    Bytes e(8, 0);
    be(e, 0, 2); // version
    e.insert(e.end(), 6, 0);
    be(e, 2, 2);
    be(e, 16, 2);
    e.insert(e.end(), 4, 0);
    // The rate is 16.16 fixed point. The cast is needed because 44100 << 16 is 2890137600, which
    // does not fit a signed 32-bit int.
    be(e, uint64_t(44100) << 16, 4);
    return box(".mp3", e);
}

// Builds a tx3g entry: display flags, justification, background colour, text box, default style,
// then a font table. The numbers 0 to 6 fill the four box edges and the start, end and font id of
// the style; face 1, size 18 and the colour follow. The font name has a one-byte length, so the 5
// must match "Serif".
Bytes textEntry() {
    Bytes e(8, 0);
    be(e, 0, 4);
    e.push_back(1);
    e.push_back(0xff);
    be(e, 0x11223344, 4);
    for (int i = 0; i < 7; i++)
        be(e, uint64_t(i), 2);
    e.push_back(1);
    e.push_back(18);
    be(e, 0xffffffff, 4);
    Bytes fonts;
    be(fonts, 1, 2);
    be(fonts, 1, 2);
    fonts.push_back(5);
    fonts.insert(fonts.end(), {'S', 'e', 'r', 'i', 'f'});
    return cat({box("tx3g", cat({e, box("ftab", fonts)}))});
}

// The entry must already be a complete box with its own size and type, since it is placed right
// after the entry count of 1.
Bytes stsd(const Bytes& entry) {
    Bytes b = {0, 0, 0, 0};
    be(b, 1, 4);
    return box("stsd", cat({b, entry}));
}

// Filled by position in the tests, as in {entry, scale, duration, samples, delta, size, perChunk,
// offsets}, so a field added or moved in the middle silently changes the meaning of those lists.
struct TrackSpec {
    Bytes entry;
    uint32_t scale = 1000, duration = 3000;
    uint32_t samples = 0, delta = 0, size = 0;
    uint32_t perChunk = 1;
    // One absolute file offset per chunk. Together with perChunk it should cover the sample count:
    // 3 samples need one offset at 3 per chunk, or three offsets at 1 per chunk.
    std::vector<uint32_t> offsets;
    int sizeTableLength = -1; // -1: constant size
};

// Turns a TrackSpec into nested boxes, trak > mdia > (mdhd, minf > stbl). Samples share one
// duration and one size, so a track with differing sizes has to build its own stsz, as movie()
// does for the captions.
Bytes trak(const TrackSpec& t) {
    Bytes stsz;
    if (t.sizeTableLength < 0) {
        stsz = full("stsz", {t.size, t.samples});
    } else {
        Bytes b = {0, 0, 0, 0};
        be(b, 0, 4);
        // The declared count stays t.samples even when fewer sizes are written below. With 3
        // samples and a table length of 2 the box announces three entries and holds two, which is
        // how BadFiles makes a short table.
        be(b, t.samples, 4);
        for (int i = 0; i < t.sizeTableLength; i++)
            be(b, t.size, 4);
        stsz = box("stsz", b);
    }
    Bytes stco = {0, 0, 0, 0};
    be(stco, t.offsets.size(), 4);
    for (uint32_t o : t.offsets)
        be(stco, o, 4);
    // Both tables have a single run. The stts words say that t.samples samples last t.delta each;
    // the stsc words say that from chunk 1 on, a chunk holds t.perChunk samples of sample
    // description 1.
    const Bytes stbl = box("stbl", cat({stsd(t.entry), full("stts", {1, t.samples, t.delta}),
                                        full("stsc", {1, 1, t.perChunk, 1}), stsz, box("stco", stco)}));
    return box("trak", box("mdia", cat({mdhd(t.scale, t.duration), box("minf", stbl)})));
}

// Sets the movie timescale to 1000, so movie times are milliseconds, and leaves the other fields
// zero, the duration among them.
Bytes mvhd() {
    Bytes b = {0};
    b.insert(b.end(), 11, 0);
    be(b, 1000, 4);
    b.insert(b.end(), 80, 0);
    return box("mvhd", b);
}

// A caption is a 16-bit byte count, the text, then optional modifier boxes outside that count.
// "Hello" gives 2 + 5 = 7 bytes; "Hi" with a one-byte twrp box gives 2 + 2 + 9 = 13.
Bytes textSample(const std::string& text, const Bytes& modifiers = {}) {
    Bytes b;
    be(b, text.size(), 2);
    b.insert(b.end(), text.begin(), text.end());
    b.insert(b.end(), modifiers.begin(), modifiers.end());
    return b;
}

// The data box starts with the value type 1, meaning UTF-8 text, and a zero locale, each 32 bits;
// the title runs to the end of the box without a length or terminator.
Bytes titleTag(const std::string& title) {
    Bytes data = {0, 0, 0, 1, 0, 0, 0, 0};
    data.insert(data.end(), title.begin(), title.end());
    return box("\xa9nam", box("data", data));
}

// A file: ftyp, mdat with 3 MP3 "frames" of 100 bytes and two captions,
// then moov (or moov first) with an MP3 track and a text track.
Bytes movie(bool moovFirst, int extraTags = 0, bool withAudio = true) {
    // The second caption carries a wrap modifier so that the two differ in size. They are 7 and 13
    // bytes, which makes the media payload 320 bytes with the 300 bytes of sound in front.
    const Bytes cue1 = textSample("Hello"), cue2 = textSample("Hi", box("twrp", {1}));
    Bytes media(300, 0xAB);
    media.insert(media.end(), cue1.begin(), cue1.end());
    media.insert(media.end(), cue2.begin(), cue2.end());
    const Bytes ftyp = box("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0});
    Bytes items = titleTag("Clip Title");
    for (int i = 0; i < extraTags; i++)
        items = cat({items, titleTag("t" + std::to_string(i))});
    // Here meta is a full box, so four bytes of version and flags must precede ilst. Without them
    // the ilst size would be read as the version field.
    const Bytes udta = box("udta", box("meta", cat({Bytes{0, 0, 0, 0}, box("ilst", items)})));
    // Builds moov for a given file offset of the first mdat payload byte, because chunk offsets
    // count from the start of the file and so depend on where mdat lands.
    auto moovWith = [&](uint32_t mdatPayload) {
        // One chunk holds the three frames of 100 bytes. A step of 1000 at timescale 1000 puts
        // them at 0, 1000 and 2000 ms.
        TrackSpec audio{mp3Entry(), 1000, 3000, 3, 1000, 100, 3, {mdatPayload}};
        TrackSpec text{textEntry(), 1000, 2500, 2, 1000, 0, 1,
                       {mdatPayload + 300, mdatPayload + 300 + uint32_t(cue1.size())}};
        text.sizeTableLength = 0;
        // Two samples of different sizes.
        Bytes stsz = {0, 0, 0, 0};
        // A common size of 0 tells the reader that a table of single sizes follows the count.
        be(stsz, 0, 4);
        be(stsz, 2, 4);
        be(stsz, cue1.size(), 4);
        be(stsz, cue2.size(), 4);
        Bytes t = trak(text);
        // Patch: rebuild with a real size table.
        const Bytes stco = [&] {
            Bytes b = {0, 0, 0, 0};
            be(b, 2, 4);
            be(b, text.offsets[0], 4);
            be(b, text.offsets[1], 4);
            return box("stco", b);
        }();
        const Bytes stbl = box("stbl", cat({stsd(text.entry), full("stts", {1, 2, 1000}), full("stsc", {1, 1, 1, 1}),
                                            box("stsz", stsz), stco}));
        t = box("trak", box("mdia", cat({mdhd(1000, 2500), box("minf", stbl)})));
        return box("moov", withAudio ? cat({mvhd(), trak(audio), t, udta}) : cat({mvhd(), t, udta}));
    };
    if (moovFirst) {
        // moov must be known in size before its offsets can be filled in. Building it once with
        // offset 0 is enough for that, since an offset takes four bytes whatever its value; the 8
        // added below is the mdat header.
        const size_t moovSize = moovWith(0).size();
        return cat({ftyp, moovWith(uint32_t(ftyp.size() + moovSize + 8)), box("mdat", media)});
    }
    // ftyp is 16 bytes, so the payload starts at 24 and the captions at 324 and 331.
    return cat({ftyp, box("mdat", media), moovWith(uint32_t(ftyp.size() + 8))});
}

// Finds raw bytes anywhere, without regard to the structure around them, so a hit does not prove
// that a key has the right value. A needle with NUL bytes must be a std::string built with an
// explicit length.
bool contains(const Bytes& hay, const std::string& needle) {
    const Bytes n(needle.begin(), needle.end());
    return std::search(hay.begin(), hay.end(), n.begin(), n.end()) != hay.end();
}

} // namespace

// Runs the same checks with moov before and after the media data: only the chunk offsets differ
// between the two, so tracks, order and times must come out alike.
TEST(Mp4Reader, TracksIndexAndScriptData) {
    for (bool moovFirst : {true, false}) {
        const Bytes f = movie(moovFirst);
        Mp4Parser p;
        ASSERT_EQ(p.parse(f.data(), f.size(), int64_t(f.size())), Mp4Parser::Result::kOk);
        ASSERT_EQ(p.tracks.size(), 2u);
        EXPECT_EQ(p.audioKind, 8);
        EXPECT_TRUE(p.hasText);
        ASSERT_EQ(p.tags.size(), 1u);
        EXPECT_EQ(p.tags[0].text, "Clip Title");
        const std::vector<Mp4SampleRecord> r = buildMp4Index(p);
        // Interleaved by time, the lower track first on a tie.
        ASSERT_EQ(r.size(), 5u);
        const int types[] = {kMp4Mp3, kMp4Text, kMp4Mp3, kMp4Text, kMp4Mp3};
        const int times[] = {0, 0, 1000, 1000, 2000};
        for (size_t i = 0; i < r.size(); i++) {
            EXPECT_EQ(r[i].type, types[i]) << i;
            EXPECT_EQ(r[i].time, times[i]) << i;
        }
        // Records 0 and 2 are the first two sound frames, with a caption between them in time but
        // not in the file. Being neighbours in one chunk they lie exactly one frame size apart.
        EXPECT_EQ(r[2].offset - r[0].offset, 100);
        const Bytes meta = buildMp4MetaData(p, true);
        for (const char* key : {"onMetaData", "duration", "moovposition", "audiocodecid", ".mp3", "trackinfo",
                                "sampledescription", "tx3g", "fonttable", "Serif", "\xc2\xa9nam", "Clip Title",
                                "audiosamplerate", "language", "eng"})
            EXPECT_TRUE(contains(meta, key)) << key;
        FlvTag tag;
        // Record 3 is the second caption, the one with the twrp box. The caller passes a pointer
        // to the sample itself, so the record's offset is added to the file start here.
        ASSERT_TRUE(packageMp4Record(p, r[3], f.data() + r[3].offset, tag, true));
        EXPECT_EQ(tag.type, 18);
        EXPECT_TRUE(contains(tag.data, "onTextData"));
        EXPECT_TRUE(contains(tag.data, "wrapflag"));
        ASSERT_TRUE(packageMp4Record(p, r[0], f.data() + r[0].offset, tag, true));
        // The 100 bytes of the frame follow one FLV sound header byte. 0x2F is format 2 (MP3),
        // rate 3 (44 kHz), 16 bits, stereo, in agreement with the sample entry.
        EXPECT_EQ(tag.data.size(), 101u);
        EXPECT_EQ(tag.data[0], 0x2F);
    }
}

// Needs no file: one empty track and a movie timescale are enough for buildMp4TextData, so each
// modifier box can be tried alone.
TEST(Mp4Reader, TimedTextModifiers) {
    Mp4Parser p;
    p.tracks.resize(1);
    p.movieTimescale = 1000;
    // Checks key names, not values. In the last case the box claims 12 bytes but 10 are there, and
    // its field must still appear.
    struct Case {
        Bytes modifiers;
        std::vector<std::string> keys;
    } cases[] = {
        {box("twrp", {1}), {"wrapflag"}},
        {box("hlit", {0, 1, 0, 2}), {"highlight", "startchar", "endchar"}},
        {box("styl", {0, 1, 0, 0, 0, 2, 0, 1, 1, 12, 0xff, 0, 0, 0xff}), {"style", "fontsize", "textcolor"}},
        {box("href", {0, 0, 0, 1, 3, 'u', 'r', 'l', 1, 'a'}), {"hypertext", "url", "alt"}},
        {box("krok", {0, 0, 0, 10, 0, 1, 0, 0, 0, 20, 0, 0, 0, 1}), {"karaoke", "starttime", "endtime"}},
        {cat({box("dlay", {0, 0, 1, 0}), box("drpo", {0xff, 0xff, 0, 2})}),
         {"scrolldelay", "dropshadowoffsetx", "dropshadowoffsety"}},
        // Cut short: the field keeps the bytes that are there.
        {Bytes{0, 0, 0, 12, 't', 'b', 'o', 'x', 0, 1}, {"textbox"}},
    };
    for (const Case& c : cases) {
        const Bytes s = textSample("Hi", c.modifiers);
        const Bytes out = buildMp4TextData(p, 0, s.data(), s.size());
        EXPECT_TRUE(contains(out, "Hi"));
        for (const std::string& k : c.keys)
            EXPECT_TRUE(contains(out, k)) << k;
    }
    // There is one track, so index 1 is out of range and must give an empty result instead of an
    // access beyond the vector.
    EXPECT_TRUE(buildMp4TextData(p, 1, nullptr, 0).empty());
}

TEST(Mp4Reader, BadFiles) {
    const Bytes good = movie(true);
    const Bytes ftyp = box("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0});
    // Wraps a fragment in a sound ftyp, moov and mvhd, so that a failure comes from the fragment
    // and not from what surrounds it.
    auto withMoov = [&](const Bytes& inside) { return cat({ftyp, box("moov", cat({mvhd(), inside}))}); };
    TrackSpec audio{mp3Entry(), 1000, 3000, 3, 1000, 100, 3, {0}};
    // The free box claims 4 bytes, less than its own 8-byte header; stepping on by that size would
    // land inside the header.
    Bytes small = ftyp;
    be(small, 4, 4);
    small.insert(small.end(), {'f', 'r', 'e', 'e'});
    small.insert(small.end(), 16, 0);
    // A 32-bit size of 1 means that a 64-bit size follows the type. The value is the largest
    // signed 64-bit number, so adding it to the box start at 16 overflows.
    Bytes huge = ftyp;
    be(huge, 1, 4);
    huge.insert(huge.end(), {'f', 'r', 'e', 'e'});
    be(huge, 0x7fffffffffffffffull, 8);
    huge.insert(huge.end(), 16, 0);
    struct Case {
        const char* name;
        Bytes file;
        Mp4Parser::Result want;
    } cases[] = {
        {"box size below 8", small, Mp4Parser::Result::kInvalid},
        {"size overflow", huge, Mp4Parser::Result::kInvalid},
        {"count beyond the box", withMoov(box("trak", box("stbl", full("stco", {100000, 1})))),
         Mp4Parser::Result::kInvalid},
        {"track box before a track", withMoov(full("stts", {1, 1, 1})), Mp4Parser::Result::kInvalid},
        {"second mdhd", withMoov(box("trak", cat({mdhd(1000, 1), mdhd(1000, 1)}))), Mp4Parser::Result::kInvalid},
        {"child past its container", cat({ftyp, box("moov", Bytes{0, 0, 1, 0, 'm', 'v', 'h', 'd'})}),
         Mp4Parser::Result::kInvalid},
        {"no moov at the end", cat({ftyp, box("mdat", Bytes(40, 0))}), Mp4Parser::Result::kInvalid},
        {"moov beyond the file", Bytes(good.begin(), good.end() - 400), Mp4Parser::Result::kInvalid},
        {"65 tracks", [&] {
             // Well-formed tracks, but one more than 64, so the expected answer is kUnsupported
             // and not kInvalid.
             Bytes t;
             for (int i = 0; i < 65; i++)
                 t = cat({t, trak(audio)});
             return withMoov(t);
         }(), Mp4Parser::Result::kUnsupported},
        {"chapters before a track", withMoov(box("udta", box("chpl", Bytes{0, 0, 0, 0, 0}))),
         Mp4Parser::Result::kInvalid},
        {"chapter time negative", withMoov(cat({trak(audio), box("udta", box("chpl", [] {
             // One chapter with an empty title. Its 64-bit time has the top bit set and is
             // therefore negative when read as signed.
             Bytes b = {0, 0, 0, 0, 1};
             be(b, 0x8000000000000000ull, 8);
             b.push_back(0);
             return b;
         }()))})), Mp4Parser::Result::kInvalid},
        {"second pdin", cat({ftyp, full("pdin", {1000, 2}), full("pdin", {1000, 2}), box("moov", mvhd())}),
         Mp4Parser::Result::kInvalid},
        {"pdin without entries", cat({ftyp, full("pdin", {}), box("moov", mvhd())}), Mp4Parser::Result::kInvalid},
        {"more samples than bytes", withMoov(trak({mp3Entry(), 1000, 3000, 1000000, 1, 1, 1000000, {0}})),
         Mp4Parser::Result::kUnsupported},
    };
    // Each case gets a new parser, so no state of one bad file can affect the next result.
    for (const Case& c : cases) {
        Mp4Parser p;
        EXPECT_EQ(p.parse(c.file.data(), c.file.size(), int64_t(c.file.size())), c.want) << c.name;
    }
    // Not there yet: a moov after the media data, cut, waits for more
    // while the size is not known.
    const Bytes late = movie(false);
    Mp4Parser p;
    // moov is last in this layout, so dropping 50 bytes cuts it. The size -1 means unknown and
    // gives kNeedMore, while a cut moov with a known size is invalid, as in the table above. The
    // same parser then takes the whole file.
    EXPECT_EQ(p.parse(late.data(), late.size() - 50, -1), Mp4Parser::Result::kNeedMore);
    EXPECT_EQ(p.parse(late.data(), late.size(), int64_t(late.size())), Mp4Parser::Result::kOk);
    // 257 metadata values: the first 256 are kept.
    const Bytes many = movie(true, 256);
    ASSERT_EQ(p.parse(many.data(), many.size(), int64_t(many.size())), Mp4Parser::Result::kOk);
    EXPECT_EQ(p.tags.size(), 256u);
    // A size table shorter than the chunks end the whole index there.
    const Bytes shortTable = withMoov(trak({mp3Entry(), 1000, 3000, 3, 1000, 100, 1, {0, 100, 200}, 2}));
    Bytes f = shortTable;
    f.insert(f.end(), 300, 0);
    ASSERT_EQ(p.parse(f.data(), f.size(), int64_t(f.size())), Mp4Parser::Result::kOk);
    // Three chunks of one sample are declared but two sizes exist. Parsing still succeeds; the
    // index stops before the third sample and keeps the first two.
    EXPECT_EQ(buildMp4Index(p).size(), 2u);
    // No track this stream plays: an index without records.
    Bytes other = mp3Entry();
    // The type follows the four size bytes, so this renames the entry from .mp3 to an unknown type
    // and leaves the box size valid.
    std::copy_n("abcd", 4, other.begin() + 4);
    const Bytes none = withMoov(trak({other, 1000, 3000, 3, 1000, 100, 3, {0}}));
    ASSERT_EQ(p.parse(none.data(), none.size(), int64_t(none.size())), Mp4Parser::Result::kOk);
    EXPECT_TRUE(buildMp4Index(p).empty());
}

// Chapters (version 0 only, the first list kept), download information
// and cover images, in the metadata as the consumer reads them.
TEST(Mp4Reader, ChaptersDownloadInfoAndCovers) {
    const Bytes ftyp = box("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0});
    // The payload is a version, three flag bytes and a one-byte count, then for each chapter a
    // 64-bit time, a one-byte title length and the title. Lists and titles must therefore stay
    // below 256.
    auto chpl = [](int version, std::initializer_list<std::pair<uint64_t, std::string>> list) {
        Bytes b = {uint8_t(version), 0, 0, 0, uint8_t(list.size())};
        for (const auto& [t, title] : list) {
            be(b, t, 8);
            b.push_back(uint8_t(title.size()));
            b.insert(b.end(), title.begin(), title.end());
        }
        return box("chpl", b);
    };
    // The kind is the low byte of the 32-bit value type: 14 marks PNG and 13 JPEG. Four zero
    // locale bytes come before the image.
    auto cover = [](int kind, const Bytes& image) {
        Bytes d = {0, 0, 0, uint8_t(kind), 0, 0, 0, 0};
        d.insert(d.end(), image.begin(), image.end());
        return box("data", d);
    };
    const Bytes png = {0x89, 'P', 'N', 'G', 1, 2, 3}, jpeg = {0xFF, 0xD8, 9};
    const Bytes items = box("ilst", box("covr", cat({cover(14, png), cover(13, jpeg)})));
    TrackSpec audio{mp3Entry(), 1000, 3000, 3, 1000, 100, 3, {0}};
    const Bytes f = cat({ftyp, full("pdin", {64000, 2500, 128000, 1200}),
                         box("moov", cat({mvhd(), trak(audio),
                                          box("udta", cat({chpl(0, {{0, "One"}, {1500, "Two"}}), chpl(0, {{9, "X"}}),
                                                           box("meta", cat({Bytes{0, 0, 0, 0}, items}))}))}))});
    Mp4Parser p;
    ASSERT_EQ(p.parse(f.data(), f.size(), int64_t(f.size())), Mp4Parser::Result::kOk);
    ASSERT_EQ(p.chapters.size(), 2u);
    EXPECT_EQ(p.chapters[1].time, 1500);
    EXPECT_EQ(p.chapters[1].title, "Two");
    ASSERT_EQ(p.downloadInfo.size(), 2u);
    // The pdin words are pairs of rate and delay, so the second entry comes from words three and
    // four.
    EXPECT_EQ(p.downloadInfo[1].rate, 128000u);
    EXPECT_EQ(p.downloadInfo[1].initialDelay, 1200u);
    // The one covr item holds two data boxes, and each becomes a tag of its own.
    ASSERT_EQ(p.tags.size(), 2u);
    const Bytes meta = buildMp4MetaData(p, true);
    for (const char* key : {"chapters", "One", "Two", "progressivedownloadinfo", "initialdelay", "covr"})
        EXPECT_TRUE(contains(meta, key)) << key;
    // Proves that the second chapter list was dropped. This works as long as no other text in the
    // metadata has a capital X.
    EXPECT_FALSE(contains(meta, "X"));
    // The PNG as an AMF3 byte array: switch, marker 12, length 7 as U29 15.
    EXPECT_TRUE(contains(meta, std::string("\x11\x0c\x0f\x89PNG\x01\x02\x03", 11)));
    // The JPEG has 3 bytes, so its length byte is 3 * 2 + 1 = 7.
    EXPECT_TRUE(contains(meta, std::string("\x11\x0c\x07\xff\xd8\x09", 6)));
    // Without AMF3 data an image tag is the number 0 and no bytes go.
    const Bytes plain = buildMp4MetaData(p, false);
    EXPECT_FALSE(contains(plain, "PNG"));
    const Bytes image = buildMp4ImageData(p, 0, png.data(), png.size(), false);
    EXPECT_TRUE(contains(image, "trackid"));
    EXPECT_FALSE(contains(image, "data"));
    EXPECT_TRUE(contains(buildMp4ImageData(p, 0, png.data(), png.size(), true), "data"));
    EXPECT_TRUE(buildMp4ImageData(p, 1, png.data(), png.size(), true).empty());
    // Lengths in every U29 form (length * 2 + 1).
    const struct {
        size_t length;
        std::string u29;
    } forms[] = {{63, "\x7f"}, {64, "\x81\x01"}, {0x10000, "\x88\x80\x01"}, {0x100000, "\x80\xc0\x80\x01"}};
    // The lengths sit at the form limits. 64 becomes 129, two 7-bit groups of 1, so 81 01.
    // 0x100000 becomes 2097153, just past 21 bits; the four-byte form then keeps 8 bits in its
    // last byte, giving 80 C0 80 01.
    for (const auto& f : forms) {
        const Bytes sample(f.length, 7);
        const Bytes out = buildMp4ImageData(p, 0, sample.data(), sample.size(), true);
        EXPECT_TRUE(contains(out, "\x11\x0c" + f.u29 + "\x07")) << f.length;
        // An empty image already has a one-byte length, so the size grows by the image plus the
        // length bytes beyond the first. For 64 bytes that is 64 + 2 - 1 = 65.
        EXPECT_EQ(out.size(), buildMp4ImageData(p, 0, nullptr, 0, true).size() + f.length + f.u29.size() - 1)
            << f.length;
    }
    // A chapter list of another version is not read.
    const Bytes v1 = cat({ftyp, box("moov", cat({mvhd(), trak(audio), box("udta", chpl(1, {{0, "One"}}))}))});
    ASSERT_EQ(p.parse(v1.data(), v1.size(), int64_t(v1.size())), Mp4Parser::Result::kOk);
    // The parser still held two chapters from the first file, so this also shows that a new parse
    // clears them.
    EXPECT_TRUE(p.chapters.empty());
}

// Where the XMP packet is looked for, as the file arrives.
TEST(Mp4Reader, XmpScanner) {
    const Bytes ftyp = box("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0});
    const uint8_t id[16] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                            0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};
    // The scanner has to tell packets apart by the 16 id bytes that open the payload; with xmpType
    // false the first one is changed, and the box must be passed over.
    auto uuid = [&](const std::string& text, bool xmpType = true) {
        Bytes b(id, id + 16);
        if (!xmpType)
            b[0] = 0;
        b.insert(b.end(), text.begin(), text.end());
        return box("uuid", b);
    };
    const Bytes moov = box("moov", mvhd()), mdat = box("mdat", Bytes(40, 1));
    struct Case {
        const char* name;
        Bytes file;
        bool found;
        std::string xmp;
    } cases[] = {
        {"before the movie box", cat({ftyp, uuid("<a/>"), mdat, moov}), true, "<a/>"},
        {"after it, behind another uuid", cat({ftyp, moov, uuid("x", false), uuid("<b/>"), mdat}), true, "<b/>"},
        {"behind media data after the movie box", cat({ftyp, moov, mdat, uuid("<c/>")}), false, ""},
        {"none", cat({ftyp, mdat, moov}), false, ""},
        {"text up to its first NUL", cat({ftyp, moov, uuid(std::string("<d/>\0junk", 9))}), true, "<d/>"},
        {"box size 0", cat({ftyp, Bytes{0, 0, 0, 0, 'u', 'u', 'i', 'd'}}), false, ""},
    };
    for (const Case& c : cases) {
        // In pieces while the size is unknown, then whole.
        Mp4XmpScanner s;
        // Steps of 5 bytes end inside box headers, ids and text, so the scanner must pick up again
        // with a longer buffer that still begins at the file start.
        for (size_t have = 0; have < c.file.size() && !s.done; have += 5)
            s.scan(c.file.data(), have, -1);
        // Called even if the loop ended early, so a finished scanner must keep its result. For
        // files without a packet this is the call that tells it no more bytes will come.
        s.scan(c.file.data(), c.file.size(), int64_t(c.file.size()));
        // Done means that the search is over, not that it succeeded, so it must hold for the cases
        // without a packet too.
        EXPECT_TRUE(s.done) << c.name;
        EXPECT_EQ(s.found, c.found) << c.name;
        EXPECT_EQ(s.xmp, c.xmp) << c.name;
    }
    // A cut packet waits for the rest while the file goes on.
    const Bytes f = cat({ftyp, moov, uuid("<e/>")});
    Mp4XmpScanner s;
    s.scan(f.data(), f.size() - 2, int64_t(f.size()));
    EXPECT_FALSE(s.done);
    EXPECT_FALSE(s.found);
    s.scan(f.data(), f.size(), int64_t(f.size()));
    EXPECT_TRUE(s.found);
    // 70000 is 0x00011170, more than a 16-bit length can hold, so four length bytes 00 01 11 70
    // are expected after the marker.
    const Bytes data = buildMp4XmpData(std::string(70000, 'x'));
    // A long string (marker 12) past 65535 bytes.
    EXPECT_TRUE(contains(data, std::string("\x0c\x00\x01\x11\x70", 5)));
}

TEST(Mp4Reader, SeekRecord) {
    std::vector<Mp4SampleRecord> r(6);
    const int times[] = {0, 0, 500, 1000, 1000, 1500};
    const uint8_t sync[] = {1, 0, 0, 1, 0, 0};
    for (size_t i = 0; i < r.size(); i++)
        r[i].time = times[i], r[i].syncKind = sync[i];
    // Without video the result is the last time not after the target, and the first record of that
    // time: 700 gives record 2 at 500, and 1000 gives 3, not 4. With video it goes back to a sync
    // record, so 900 gives 0 because record 3 is still ahead. Past the last time the result is -1.
    struct {
        double t;
        bool video;
        long want;
    } cases[] = {{0, false, 0}, {700, false, 2}, {1000, false, 3}, {1200, true, 3}, {900, true, 0},
                 {1500, false, 5}, {1501, false, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(findMp4SeekRecord(r, c.t, c.video), c.want) << c.t;
}

TEST(Mp4Reader, PlaysThroughTheEngine) {
    struct Case {
        Bytes file;
        std::vector<std::string> codes;
    } cases[] = {
        // Without sound the wall clock runs the captions.
        {movie(false, 0, false), {"NetStream.Play.Start"}},
        {cat({box("ftyp", {'i', 's', 'o', 'm'}), box("mdat", Bytes(20, 0))}), {"NetStream.Play.FileStructureInvalid"}},
    };
    for (const Case& c : cases) {
        NetStreamEngine engine;
        const int32_t id = engine.create(13);
        engine.play(id, coreplayer::NetStreamService::kPlayFile);
        std::vector<NetStreamReport> out;
        // In pieces: the moov at the end arrives last.
        for (size_t at = 0; at < c.file.size(); at += 37)
            engine.feed(id, c.file.data() + at, std::min<size_t>(37, c.file.size() - at), double(c.file.size()));
        engine.end(id, false);
        std::vector<std::string> codes, data;
        // 200 steps of 33 ms reach 6567 ms, well past the last caption at 1000, so playback has
        // time to end by itself.
        for (int i = 0; i < 200; i++) {
            engine.tick(id, i * 33.0, out);
            for (const NetStreamReport& r : out) {
                if (r.kind == NetStreamReport::kStatus && r.code.rfind("NetStream.Play", 0) == 0)
                    codes.push_back(r.code);
                // The payload starts with a string marker and a 16-bit length, hence the 3 skipped
                // bytes; onMetaData and onTextData both have 10 characters. The report time is in
                // seconds and is compared in milliseconds.
                if (r.kind == NetStreamReport::kData)
                    data.push_back(r.payload.substr(3, 10) + "@" + std::to_string(int(r.time * 1000)));
            }
            out.clear();
        }
        ASSERT_GE(codes.size(), 1u);
        EXPECT_EQ(codes[0], c.codes[0]);
        if (c.codes[0] == "NetStream.Play.Start") {
            // The metadata has to come before the first caption although both carry time 0.
            const std::vector<std::string> want = {"onMetaData@0", "onTextData@0", "onTextData@1000"};
            EXPECT_EQ(data, want);
            EXPECT_EQ(codes.back(), "NetStream.Play.Stop");
        }
        engine.destroy(id);
    }
}

// Files written by ffmpeg: MP3 with a text track in MOV and MP4, and H.264.
TEST(Mp4Reader, FilesOfAnotherWriter) {
    // Gives an empty buffer when the file cannot be opened, which the ASSERT_FALSE below reports
    // by name.
    auto load = [](const char* name) {
        Bytes b;
        if (FILE* f = std::fopen((std::string(QEL_SOURCE_DIR "/tests/media/mp4/") + name).c_str(), "rb")) {
            // Must be an int: in a char, a 0xFF byte could not be told from EOF and might end the
            // file early.
            int ch;
            while ((ch = std::fgetc(f)) != EOF)
                b.push_back(uint8_t(ch));
            std::fclose(f);
        }
        return b;
    };
    for (const char* name : {"seed.mov", "seed.mp4"}) {
        const Bytes f = load(name);
        ASSERT_FALSE(f.empty()) << name;
        Mp4Parser p;
        ASSERT_EQ(p.parse(f.data(), f.size(), int64_t(f.size())), Mp4Parser::Result::kOk) << name;
        EXPECT_EQ(p.audioKind, 8) << name;
        EXPECT_TRUE(p.hasText) << name;
        const std::vector<Mp4SampleRecord> r = buildMp4Index(p);
        size_t text = 0, mp3 = 0;
        for (const Mp4SampleRecord& x : r) {
            text += x.type == kMp4Text;
            mp3 += x.type == kMp4Mp3;
        }
        EXPECT_GE(text, 1u) << name;
        EXPECT_GE(mp3, 10u) << name;
        bool title = false;
        // The key is the four type bytes as one big-endian number: A9, then 6E 61 6D for "nam",
        // the item that titleTag() writes.
        for (const Mp4Tag& t : p.tags)
            title |= t.key == 0xA96E616D && t.text == "T";
        EXPECT_TRUE(title) << name;
    }
    const Bytes avc = load("seedavc.mp4");
    Mp4Parser p;
    ASSERT_EQ(p.parse(avc.data(), avc.size(), int64_t(avc.size())), Mp4Parser::Result::kOk);
    EXPECT_TRUE(p.hasAvc);
    EXPECT_EQ(p.tracks[size_t(p.videoTrack)].displayWidth, 64);
    const std::vector<Mp4SampleRecord> r = buildMp4Index(p);
    // The index adds a configuration record in front and an end record behind, so three is the
    // least with one real picture. Record 1 is that first picture and must be a sync sample for
    // decoding to start there.
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r.front().type, kMp4AvcConfig);
    EXPECT_EQ(r[1].syncKind, 1);
    EXPECT_EQ(r.back().type, kMp4AvcEnd);
    EXPECT_EQ(r.back().time, 300);
}

// Seeks of a played MP4: past the last sample fails with the last time;
// inside, the stream resumes there with the caption shown there sent again,
// and the seek is told complete (its sound starts at the target itself).
TEST(Mp4Reader, SeeksThroughTheEngine) {
    const Bytes f = movie(true, 0, false);
    NetStreamEngine engine;
    const int32_t id = engine.create(13);
    engine.play(id, coreplayer::NetStreamService::kPlayFile);
    engine.feed(id, f.data(), f.size(), double(f.size()));
    engine.end(id, false);
    std::vector<NetStreamReport> out, now;
    // One tick at time 0 before the first seek lets playback begin, and the reports of that start
    // are cleared before the cases look at theirs.
    engine.tick(id, 0, out);
    struct {
        double ms;
        std::string code, details, firstText, completion;
    } cases[] = {
        {5000, "NetStream.Seek.InvalidTime", "1", "", ""},
        {1000, "NetStream.Seek.Notify", "", "Hello", "Seek Complete 1000"},
    };
    // The clock goes on across the cases and does not jump with the seek. It reaches 330 ms in
    // all, so the caption at 1000 cannot arrive by plain playback, and the failed seek expects no
    // caption.
    double clock = 0;
    for (const auto& c : cases) {
        engine.seek(id, c.ms, now);
        std::string code, details, text, completion;
        for (int i = 0; i < 5; i++) {
            out.clear();
            engine.tick(id, clock += 33, out);
            for (const NetStreamReport& r : out) {
                // Complete is tested first because it also has the NetStream.Seek prefix and would
                // otherwise overwrite the Notify code.
                if (r.kind == NetStreamReport::kStatus && r.code == "NetStream.Seek.Complete")
                    completion = r.description;
                else if (r.kind == NetStreamReport::kStatus && r.code.rfind("NetStream.Seek", 0) == 0)
                    code = r.code, details = r.details;
                // Keeps the first caption after the seek. For the target 1000 that must be
                // "Hello", which starts at 0; "Hi" would show up as "other".
                if (r.kind == NetStreamReport::kData && text.empty() && r.payload.find("onTextData") != std::string::npos)
                    text = r.payload.find("Hello") != std::string::npos ? "Hello" : "other";
            }
        }
        EXPECT_EQ(code, c.code) << c.ms;
        EXPECT_EQ(details, c.details) << c.ms;
        EXPECT_EQ(text, c.firstText) << c.ms;
        EXPECT_EQ(completion, c.completion) << c.ms;
    }
    engine.destroy(id);
}
