/*
 * Parses the movie box of an MP4 file, merges the sample tables of its tracks into one list of
 * records ordered by decoding time, and wraps samples and metadata as FLV tags and AMF0 messages.
 * Data flows from Mp4Parser::parse through buildMp4Index to findMp4SeekRecord and
 * packageMp4Record. The index is built after a parse that returned kOk and before
 * buildMp4MetaData, because building it fills in the times and offsets of the sync points that the
 * metadata lists. Parsing keeps no place between calls: each attempt starts again from the first
 * byte. Mp4XmpScanner walks the top-level boxes by itself and needs no parser.
 */
#include "media/Mp4Reader.h"

#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qelmedia {

namespace {

// Packs the characters high byte first, the order in which Cursor::be reads a box type, so that
// types compare as integers and can label switch cases: "ftyp" becomes 0x66747970.
constexpr uint32_t fourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// Bits of Mp4Track::seenBoxes: boxes a track holds once.
enum : uint32_t { kSeenMdhd = 1, kSeenStsd = 2, kSeenStts = 4, kSeenCtts = 8, kSeenStsc = 16,
                  kSeenStsz = 32, kSeenStco = 64, kSeenStss = 128 };

// Bounds the recursion between level and box. Containers nested deeper are stepped over unread and
// do not make the file invalid.
constexpr int kMaxDepth = 12;
constexpr uint32_t kMaxTableEntries = 1398101;

bool isVideoFormat(uint32_t f) {
    switch (f) {
    case fourcc("avc1"): case fourcc("H264"): case fourcc("h264"): case fourcc("VP60"): case fourcc("VP61"):
    case fourcc("VP62"): case fourcc("VP6F"): case fourcc("VP6A"): return true;
    default: return false;
    }
}

bool isAvcFormat(uint32_t f) { return f == fourcc("avc1") || f == fourcc("H264") || f == fourcc("h264"); }

// Rounds to the nearest millisecond: 1001 ticks at 30000 per second give (1001000 + 15000) / 30000
// = 33. The product has 128 bits because a 64-bit time multiplied by 1000 can overflow. The clamp
// lets callers cast the result to int32_t without changing it, and a timescale of 0 gives 0
// instead of a division by zero.
int64_t toMs(int64_t t, uint32_t timescale) {
    if (timescale == 0)
        return 0;
    const __int128 v = (__int128(t) * 1000 + timescale / 2) / timescale;
    return int64_t(std::clamp<__int128>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

// Looks at the type of the first box alone. Fewer than 8 bytes give false too, so a caller has to
// wait for 8 before taking false as an answer.
bool looksLikeMp4(const uint8_t* d, size_t n) {
    if (n < 8)
        return false;
    const uint32_t t = uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
    return t == fourcc("ftyp") || t == fourcc("moov") || t == fourcc("wide");
}

// Big-endian reads with a limit: a read past it sets `err` and gives 0.
// Positions are file offsets; the bytes are those of the window that starts
// at `base` (the whole file so far, or, read through a reader, the box being
// parsed).
struct Mp4Parser::Cursor {
    // With a reader, data and base change whenever cover loads another window, so a pointer taken
    // from at() must not be used after a read that may reload it.
    const uint8_t* data;
    // The file offset at which reading stops. level narrows it to the box at hand and puts it back
    // afterwards, so a handler that reads too far fails inside its own box and does not eat into
    // the next.
    int64_t limit;
    int64_t pos = 0;
    bool err = false;
    int64_t base = 0;
    const Mp4ReadAt* reader = nullptr;
    std::vector<uint8_t>* window = nullptr;
    const uint8_t* at(int64_t p) const { return data + (p - base); }
    // Makes [from, to) readable; false when it cannot be read.
    bool cover(int64_t from, int64_t to) {
        // Without a reader the bytes up to the limit are in memory already.
        if (!reader)
            return true;
        // Keeping a window that holds the range is what makes parsing a loaded box cheap: the many
        // small reads inside it cause no further reader call.
        if (from >= base && to <= base + int64_t(window->size()))
            return true;
        if (to - from > kMaxWindow)
            return false;
        window->resize(size_t(to - from));
        if (!(*reader)(from, window->data(), window->size())) {
            // A failed read may have left anything in the buffer. Emptying it keeps a later call
            // from taking those bytes for loaded ones.
            window->clear();
            data = window->data();
            base = from;
            return false;
        }
        data = window->data();
        base = from;
        return true;
    }
    // Reads n bytes high byte first. On failure it sets err, returns 0 and leaves pos where it
    // was, so callers may do a group of reads and test err once at the end. The bound is written
    // as limit - n so that a large pos cannot overflow an addition.
    uint64_t be(int n) {
        if (n > 8 || pos < 0 || pos > limit - n || !cover(pos, std::min(limit, pos + std::max(n, 16)))) {
            err = true;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < n; i++)
            v = v << 8 | at(pos)[i];
        pos += n;
        return v;
    }
    // A skip beyond the limit parks pos one past it, and the next be then fails: with limit 100
    // and pos 90, skip(20) gives 101 and be(1) sets err.
    void skip(int64_t n) { pos = n > limit - pos ? limit + 1 : pos + n; }
    int64_t left() const { return std::max<int64_t>(0, limit - pos); }
};

namespace {
// The top-level boxes the parser reads (any other is passed over unread).
bool parsedBox(uint32_t t) {
    // Asked only about top-level boxes read through a reader, to avoid fetching big ones whose
    // content box() would ignore. A type that box() is to handle at the top level must be listed
    // here as well; moov is missing because level treats it before asking.
    for (const char* name : {"auth", "avcC", "chpl", "co64", "cprt", "ctts", "dscp", "esds", "ilst", "mdhd", "mdia",
                             "meta", "minf", "mvhd", "pdin", "stbl", "stco", "stsc", "stsd", "stss", "stsz", "stts",
                             "titl", "tkhd", "trak", "udta"})
        if (t == (uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
                  uint32_t(uint8_t(name[2])) << 8 | uint8_t(name[3])))
            return true;
    return false;
}
} // namespace

// Both forms of parse begin with this. A file that has grown is parsed again from its start, and
// tracks left from the attempt before would be doubled.
void Mp4Parser::reset() {
    *this = Mp4Parser();
}

// available is how many bytes are here, size the length of the whole file or a negative number
// when unknown. kNeedMore asks the caller to come back with more bytes.
Mp4Parser::Result Mp4Parser::parse(const uint8_t* data, size_t available, int64_t size) {
    reset();
    fileSize = size;
    available_ = int64_t(available);
    Cursor c{data, int64_t(available)};
    level(c, int64_t(available), 0, true);
    return outcome();
}

Mp4Parser::Result Mp4Parser::parse(const Mp4ReadAt& read, int64_t available, int64_t size) {
    reset();
    fileSize = size;
    available_ = available;
    std::vector<uint8_t> window;
    // The window is still empty; the first be goes through cover, which loads it and sets data and
    // base. It belongs to this call, so the cursor must not outlive it.
    Cursor c{window.data(), available};
    c.reader = &read;
    c.window = &window;
    level(c, available, 0, true);
    return outcome();
}

Mp4Parser::Result Mp4Parser::outcome() const {
    // The order decides when several flags are set. A movie box with too many samples sets both
    // unsupported_ and moovSeen_, and has to be reported as unsupported rather than as kOk.
    if (invalid_)
        return Result::kInvalid;
    if (unsupported_)
        return Result::kUnsupported;
    return moovSeen_ ? Result::kOk : Result::kNeedMore;
}

// Walks sibling boxes from c.pos to end and hands each to box, which calls back here for
// containers. The top level stops at the movie box or where the arrived bytes end, while a nested
// box must fit into its container. Trouble is passed on through c.err, invalid_ and unsupported_,
// tested before each box.
void Mp4Parser::level(Cursor& c, int64_t end, int depth, bool top) {
    if (depth > kMaxDepth)
        return;
    for (;;) {
        if (c.err || invalid_ || unsupported_ || (top && moovSeen_))
            return;
        const int64_t start = c.pos;
        // A file of known length that is used up without a movie box is invalid; otherwise the
        // caller would wait for bytes that cannot come. start may lie beyond the arrived bytes,
        // since a box is stepped over by its size alone.
        if (top && fileSize >= 0 && !moovSeen_ && start >= fileSize - 1) {
            invalid_ = true;
            return;
        }
        if (start >= end)
            return;
        uint64_t size = c.be(4);
        const uint32_t type = uint32_t(c.be(4));
        int64_t header = 8;
        if (c.err)
            return;
        // Size 0 means that the box runs to the end of its container, so no sibling can follow and
        // the walk is over.
        if (size == 0) {
            c.pos = end;
            return;
        }
        // Size 1 announces a 64-bit size behind the type, which makes the header 16 bytes long.
        // Values with the top bit set are refused here because the code below casts the size to
        // int64_t.
        if (size == 1) {
            size = c.be(8);
            header = 16;
            if (c.err)
                return;
            if (size > uint64_t(std::numeric_limits<int64_t>::max())) {
                invalid_ = true;
                return;
            }
        }
        // A box smaller than its header, or running past its container.
        if (int64_t(size) < header || int64_t(size) > std::numeric_limits<int64_t>::max() - start ||
            (!top && start + int64_t(size) > end)) {
            invalid_ = true;
            return;
        }
        // Cannot overflow: the size was just limited to the int64_t maximum minus start.
        const int64_t boxEnd = start + int64_t(size);
        if (type == fourcc("moov") && top) {
            moovPosition = c.pos;
            // The movie box is parsed only when it is here as a whole. Setting err ends the walk
            // with moovSeen_ still false, which outcome reports as kNeedMore. A box that reaches
            // past a known file length can never be complete and is invalid instead.
            if (boxEnd > available_) {
                if (fileSize >= 0 && boxEnd > fileSize)
                    invalid_ = true;
                // Wait for the rest of the box.
                c.err = true;
                return;
            }
            // Loads the whole box in one go. The nested reads stay below its end and so find their
            // bytes in the window, which also lets handlers use pointers from at() directly.
            if (!c.cover(start, boxEnd)) {
                // More than a stream reads of a movie box.
                unsupported_ = true;
                return;
            }
            const int64_t saved = c.limit;
            c.limit = boxEnd;
            level(c, boxEnd, depth + 1, false);
            c.limit = saved;
            // An error inside the box does not fail the movie. What was read stays, and a track
            // that lacks one of its tables is left out later because its requiredBoxes count falls
            // short.
            c.err = false;
            if (invalid_)
                return;
            // The total bounds what buildMp4Index reserves and how long it loops, so an excessive
            // one, or one above the number of bytes in the file, is refused before an index is
            // built.
            countSamples();
            if (totalSamples >= kMaxSamples || (fileSize >= 0 && totalSamples > fileSize))
                unsupported_ = true;
            moovSeen_ = true;
            return;
        }
        // Nested boxes need no test, since the top-level box around them was loaded whole. A
        // top-level box that has not fully arrived is stepped over, as is one that is not parsed
        // or cannot be loaded when a reader is used.
        if (!top || (boxEnd <= available_ && (!c.reader || (parsedBox(type) && c.cover(start, boxEnd))))) {
            const int64_t saved = c.limit;
            c.limit = std::min(saved, boxEnd);
            box(c, type, c.pos, boxEnd, depth);
            c.limit = saved;
            // A box cut short inside is given up and skipped.
            c.err = false;
        }
        // The next box is found from this box's size and not from where its handler stopped, so a
        // handler may return early or leave fields unread.
        c.pos = boxEnd;
    }
}

// Gives the track that the box at hand belongs to, which is the one opened last; a table before
// the first trak makes the file invalid. bit names a box allowed once per track, and a second one
// is invalid too. With 0, as for tkhd, repeats are accepted. The pointer holds only until another
// track is added.
Mp4Track* Mp4Parser::trackBox(uint32_t bit) {
    if (tracks.empty()) {
        invalid_ = true;
        return nullptr;
    }
    Mp4Track& t = tracks.back();
    if (bit) {
        if (t.seenBoxes & bit) {
            invalid_ = true;
            return nullptr;
        }
        t.seenBoxes |= bit;
    }
    return &t;
}

// On entry c.pos is at the payload and c.limit no further than the end of the box. Handlers that
// return early leave the track without that box's contribution; only those that set invalid_ or
// unsupported_ end the whole parse.
void Mp4Parser::box(Cursor& c, uint32_t type, int64_t payload, int64_t end, int depth) {
    const int64_t length = end - payload;
    // Full boxes of the sample tables: version 0, a count, then entries of
    // `each` bytes, all inside the box.
    auto table = [&](uint32_t bit, int each, bool emptyOk, uint32_t& count) -> Mp4Track* {
        // The box is marked as seen before its version is looked at: one of another version is
        // ignored, yet a second box of the same type still makes the file invalid.
        Mp4Track* t = trackBox(bit);
        if (!t)
            return nullptr;
        if (c.be(1) != 0)
            return nullptr;
        c.skip(3);
        count = uint32_t(c.be(4));
        if (c.err)
            return nullptr;
        // The count is weighed against the bytes left before a vector is resized, so memory is
        // taken only for entries that are present: 1000 entries of 8 bytes need 8000 bytes in the
        // box.
        if (count >= kMaxTableEntries || (count == 0 && !emptyOk) || int64_t(count) * each > c.left()) {
            invalid_ = true;
            return nullptr;
        }
        // A permitted count of 0 returns null as well, which leaves the caller's vector empty
        // without an error.
        return count ? t : nullptr;
    };
    uint32_t n = 0;
    switch (type) {
    case fourcc("trak"):
        if (int(tracks.size()) >= kMaxTracks) {
            unsupported_ = true;
            return;
        }
        tracks.emplace_back();
        // The movie's scale serves until mdhd gives the track its own. It is copied here, so an
        // mvhd that comes after a trak does not reach that track.
        tracks.back().timescale = movieTimescale;
        level(c, end, depth + 1, false);
        return;
    case fourcc("mdia"): case fourcc("minf"): case fourcc("stbl"): case fourcc("udta"):
        level(c, end, depth + 1, false);
        return;
    case fourcc("meta"):
        // Four bytes of version and flags stand before the child boxes.
        c.skip(4);
        level(c, end, depth + 1, false);
        return;
    case fourcc("mvhd"): {
        if (mvhdSeen_) {
            invalid_ = true;
            return;
        }
        mvhdSeen_ = true;
        const uint64_t v = c.be(1);
        if (v > 1)
            return;
        // Three bytes of flags and two times precede the scale: 3 + 2 * 4 = 11 bytes in version 0
        // and 3 + 2 * 8 = 19 in version 1. The mdhd box begins in the same way.
        c.skip(v == 0 ? 11 : 19);
        movieTimescale = uint32_t(c.be(4));
        return;
    }
    case fourcc("tkhd"): {
        Mp4Track* t = trackBox(0);
        if (!t)
            return;
        const uint64_t v = c.be(1);
        if (v > 1)
            return;
        // Flags take 3 bytes, then times, track number and duration take 20 bytes in version 0 and
        // 32 in version 1, and 16 more bytes lead up to the matrix.
        c.skip(3 + (v == 0 ? 20 : 32) + 16);
        int32_t m[9];
        for (int32_t& w : m)
            w = int32_t(c.be(4));
        // Copied only when all nine words were read, so a short box leaves the matrix as it was.
        // sampleDescriptions multiplies by it, so it counts only for sample entries that come
        // after this box.
        if (!c.err)
            std::memcpy(t->matrix, m, sizeof m);
        return;
    }
    case fourcc("mdhd"): {
        Mp4Track* t = trackBox(kSeenMdhd);
        if (!t)
            return;
        const uint64_t v = c.be(1);
        if (v > 1)
            return;
        c.skip(v == 0 ? 11 : 19);
        const uint32_t scale = uint32_t(c.be(4));
        const int64_t duration = int64_t(c.be(v == 0 ? 4 : 8));
        if (c.err)
            return;
        if (duration < 0) {
            invalid_ = true;
            return;
        }
        // Returning here leaves the box out of requiredBoxes, so a track without a usable scale or
        // duration is not selected, although the file stays valid.
        if (scale == 0 || duration == 0)
            return;
        t->timescale = scale;
        t->duration = duration;
        t->language = int(c.be(2));
        if (!c.err)
            t->requiredBoxes++;
        return;
    }
    case fourcc("stsd"): {
        Mp4Track* t = trackBox(kSeenStsd);
        if (!t || c.be(1) != 0)
            return;
        c.skip(3);
        n = uint32_t(c.be(4));
        if (c.err)
            return;
        // Each entry takes at least 8 bytes.
        if (n == 0 || n > 155344 || int64_t(n) * 8 > c.left()) {
            invalid_ = true;
            return;
        }
        // Counted before the entries are read: a damaged entry ends the loop below, but the
        // entries before it remain usable.
        t->requiredBoxes++;
        // The track is looked up by index each time, because the children of an entry pass through
        // level, and a trak among them would grow the vector and move its elements.
        const int index = int(tracks.size()) - 1;
        for (uint32_t i = 0; i < n && !invalid_; i++) {
            const int64_t at = c.pos;
            const uint64_t size = c.be(4);
            const uint32_t format = uint32_t(c.be(4));
            if (c.err || size < 8 || int64_t(size) > end - at)
                break;
            const int64_t entryEnd = at + int64_t(size);
            tracks[size_t(index)].entries.emplace_back();
            Mp4SampleEntry& e = tracks[size_t(index)].entries.back();
            e.format = format;
            const int64_t saved = c.limit;
            c.limit = entryEnd;
            c.skip(8);
            // Tells the avcC and esds handlers, reached through level, which entry they describe.
            // Outside this loop the pair is null and -1, and both boxes then change nothing in the
            // track.
            entry_ = &e;
            entryTrack_ = index;
            sampleDescriptions(c, tracks[size_t(index)], entryEnd, depth);
            entry_ = nullptr;
            entryTrack_ = -1;
            c.limit = saved;
            c.err = false;
            // Entries follow one another by their stated size, however much of this one was
            // understood.
            c.pos = entryEnd;
        }
        return;
    }
    case fourcc("stts"):
        if (Mp4Track* t = table(kSeenStts, 8, false, n)) {
            t->timeToSample.resize(n);
            for (auto& [count, delta] : t->timeToSample) {
                count = uint32_t(c.be(4));
                // A delta that reads as negative becomes 0, so that decoding time never runs
                // backwards: 0xFFFFFFFF counts as 0 ticks.
                const int32_t d = int32_t(c.be(4));
                delta = d < 0 ? 0 : uint32_t(d);
            }
            t->requiredBoxes++;
        }
        return;
    case fourcc("ctts"):
        // Does not raise requiredBoxes, because a track without composition offsets is complete;
        // buildMp4Index then leaves each offset at its default.
        if (Mp4Track* t = table(kSeenCtts, 8, false, n)) {
            t->compositionOffsets.resize(n);
            for (auto& [count, offset] : t->compositionOffsets) {
                count = uint32_t(c.be(4));
                offset = int32_t(c.be(4));
            }
        }
        return;
    case fourcc("stsc"):
        if (Mp4Track* t = table(kSeenStsc, 12, false, n)) {
            t->chunkRuns.resize(n);
            uint64_t sum = 0;
            for (Mp4ChunkRun& r : t->chunkRuns) {
                // The file counts chunks from 1, while the index of chunkOffsets starts at 0.
                r.firstChunk = int64_t(c.be(4)) - 1;
                r.samplesPerChunk = uint32_t(c.be(4));
                r.descriptionIndex = uint32_t(c.be(4));
                sum += r.samplesPerChunk;
            }
            if (sum >= uint64_t(kMaxSamples)) {
                invalid_ = true;
                return;
            }
            // An end marker behind the real runs. countSamples and buildMp4Index subtract one from
            // the size to leave it out, so it has to be present in each track they walk.
            t->chunkRuns.push_back({-1, 0, 0});
            t->requiredBoxes++;
        }
        return;
    case fourcc("stco"): case fourcc("co64"): {
        const bool wide = type == fourcc("co64");
        // Both widths share one seen bit, so a track that holds an stco and a co64 is invalid.
        if (Mp4Track* t = table(kSeenStco, wide ? 8 : 4, false, n)) {
            t->chunkOffsets.resize(n);
            for (int64_t& o : t->chunkOffsets) {
                o = int64_t(c.be(wide ? 8 : 4));
                if (o < 0) {
                    invalid_ = true;
                    return;
                }
            }
            t->requiredBoxes++;
        }
        return;
    }
    case fourcc("stss"):
        // An empty table is accepted and treated like an absent one. Just the sample numbers are
        // known here; buildMp4Index adds the time and offset of each point when it meets the
        // sample.
        if (Mp4Track* t = table(kSeenStss, 4, true, n)) {
            t->syncPoints.resize(n);
            for (Mp4SyncPoint& p : t->syncPoints)
                p.sampleNumber = uint32_t(c.be(4));
        }
        return;
    case fourcc("stsz"): {
        Mp4Track* t = trackBox(kSeenStsz);
        if (!t || c.be(1) != 0)
            return;
        c.skip(3);
        const uint32_t constant = uint32_t(c.be(4));
        const uint32_t count = uint32_t(c.be(4));
        if (c.err)
            return;
        // The 12 bytes are version and flags, the constant size and the count. The count is cut to
        // the sizes that fit: a length of 52 has room for (52 - 12) / 4 = 10, even when the box
        // announces 20.
        const int64_t fit = std::max<int64_t>(0, (length - 12) / 4);
        const int64_t k = std::min<int64_t>(count, fit);
        if (constant >= uint32_t(kMaxSamples) || k > 4194304 || (k == 0 && constant == 0)) {
            invalid_ = true;
            return;
        }
        if (constant) {
            // A vector of length one stands for the size of every sample; buildMp4Index tests for
            // that length.
            t->sampleSizes.assign(1, constant);
        } else {
            t->sampleSizes.resize(size_t(k));
            for (uint32_t& s : t->sampleSizes)
                s = uint32_t(c.be(4));
        }
        t->requiredBoxes++;
        return;
    }
    case fourcc("avcC"): {
        if (!entry_ || entryTrack_ < 0 || !isAvcFormat(entry_->format)) {
            c.err = true;
            return;
        }
        Mp4Track& t = tracks[size_t(entryTrack_)];
        // Only the place and length in the file are kept. The index later emits them as a record
        // of its own, whose bytes become the decoder configuration.
        entry_->configPosition = payload;
        entry_->configSize = int32_t(std::min<int64_t>(length, std::numeric_limits<int32_t>::max()));
        const uint64_t version = c.be(1);
        t.avcProfile = int(c.be(1));
        c.be(1);
        t.avcLevel = int(c.be(1));
        if (c.err)
            return;
        if (version != 1) {
            invalid_ = true;
            return;
        }
        // The first track with a configuration becomes the supported one. A second AVC track keeps
        // supported at false from this handler and is therefore not selected.
        if (!hasAvc) {
            t.supported = true;
            hasAvc = hasVideo = true;
        }
        return;
    }
    case fourcc("esds"):
        if (entry_ && entryTrack_ >= 0 && entry_->format == fourcc("mp4a"))
            aacConfig(c, end);
        return;
    case fourcc("pdin"): {
        if (pdinSeen_) {
            invalid_ = true;
            return;
        }
        pdinSeen_ = true;
        // Behind version and flags come pairs of 4-byte numbers, hence the multiple of 8: a length
        // of 20 holds (20 - 4) / 8 = 2 pairs.
        if (c.be(1) != 0 || length < 4 || (length - 4) % 8 != 0)
            return;
        c.skip(3);
        const int64_t count = (length - 4) / 8;
        if (count < 1 || count > 2097151) {
            invalid_ = true;
            return;
        }
        downloadInfo.resize(size_t(count));
        for (Mp4DownloadInfo& d : downloadInfo) {
            d.rate = uint32_t(c.be(4));
            d.initialDelay = uint32_t(c.be(4));
        }
        return;
    }
    case fourcc("chpl"): {
        if (tracks.empty()) {
            invalid_ = true;
            return;
        }
        // The first list that yields chapters wins. They are gathered in a separate vector and
        // taken over after the loop, so a list cut short still gives the chapters that were read
        // whole.
        if (!chapters.empty() || c.be(1) != 0)
            return;
        c.skip(3);
        const uint64_t count = c.be(1);
        std::vector<Mp4Chapter> read;
        for (uint64_t i = 0; i < count && !c.err; i++) {
            Mp4Chapter ch;
            ch.time = int64_t(c.be(8));
            if (ch.time < 0) {
                invalid_ = true;
                return;
            }
            const int64_t len = int64_t(c.be(1));
            if (c.err || len > c.left())
                break;
            ch.title.assign(reinterpret_cast<const char*>(c.at(c.pos)), size_t(len));
            // Cuts the text at its first zero byte: abc followed by two zero bytes becomes abc.
            ch.title.resize(std::strlen(ch.title.c_str()));
            c.skip(len);
            read.push_back(std::move(ch));
        }
        chapters = std::move(read);
        return;
    }
    case fourcc("titl"): case fourcc("auth"): case fourcc("cprt"): case fourcc("dscp"): {
        if (int(tags.size()) >= kMaxTags || c.be(1) != 0)
            return;
        c.skip(3);
        Mp4Tag tag;
        // The box type serves as the key and kind 1 marks text, the same form that items gives its
        // entries, so buildMp4MetaData needs no second case.
        tag.key = type;
        tag.kind = 1;
        tag.language = int(c.be(2));
        if (c.err)
            return;
        // 65535 bytes is the most that the 16-bit length of an AMF0 string can state.
        const int64_t k = std::min<int64_t>(c.left(), 65535);
        tag.text.assign(reinterpret_cast<const char*>(c.at(c.pos)), size_t(k));
        tag.text.resize(std::strlen(tag.text.c_str()));
        tags.push_back(std::move(tag));
        return;
    }
    case fourcc("ilst"):
        items(c, end);
        return;
    default:
        // QuickTime user-data strings ('\xA9nam' and the like): a 16-bit
        // length, a Macintosh language code and the text.
        if ((type >> 24) == 0xA9 && int(tags.size()) < kMaxTags && length >= 4) {
            // length - 4 is what remains behind the two 16-bit fields. A stated length above that
            // is cut, so the copy stays within the box.
            const int64_t len = std::min<int64_t>(int64_t(c.be(2)), length - 4);
            c.skip(2);
            if (c.err)
                return;
            Mp4Tag tag;
            tag.key = type;
            tag.kind = 1;
            tag.text.assign(reinterpret_cast<const char*>(c.at(c.pos)), size_t(len));
            tag.text.resize(std::strlen(tag.text.c_str()));
            tags.push_back(std::move(tag));
        }
        return;
    }
}

// Reads the fields fixed by the entry's format, starting behind the part common to all sample
// entries, and marks the track supported where that needs no further box. entry_ must be set, and
// c.limit must be the end of the entry. A format that matches no branch leaves the track as it is.
void Mp4Parser::sampleDescriptions(Cursor& c, Mp4Track& t, int64_t end, int depth) {
    Mp4SampleEntry& e = *entry_;
    const uint32_t f = e.format;
    // Looks for a child box by its type anywhere in the rest of the entry
    // (writers put odd fields before it) and reads the boxes from there.
    auto childFrom = [&](uint32_t want) {
        if (c.err || end - c.pos < 8)
            return;
        // Moves byte by byte. The second condition leaves room for the size field in front of the
        // type: with c.pos at 200 and the type found at 210, reading starts at 206. The bytes are
        // taken through at() without a limit check, which relies on the enclosing box being
        // loaded.
        for (int64_t i = c.pos; i + 4 <= end; i++) {
            const uint8_t* p = c.at(i);
            if ((uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) == want && i - 4 >= c.pos) {
                c.pos = i - 4;
                level(c, end, depth + 1, false);
                return;
            }
        }
    };
    if (isVideoFormat(f)) {
        t.isVideo = true;
        videoTrack = entryTrack_;
        c.skip(16);
        const int64_t w = int64_t(c.be(2)), h = int64_t(c.be(2));
        if (c.err)
            return;
        // The size the track shows at: a turned or mirrored picture has
        // negative terms in its matrix, but its sides are still lengths.
        const int64_t dw = (std::llabs(int64_t(t.matrix[0]) * w + int64_t(t.matrix[3]) * h) + 32768) / 65536;
        // Matrix terms have 16 fraction bits, so 65536 is 1.0 and adding 32768 rounds. For a
        // picture of 640 by 360 turned by a quarter, terms 0, 1, 3 and 4 are 0, 65536, -65536 and
        // 0: the width becomes 360 and the height 640.
        const int64_t dh = (std::llabs(int64_t(t.matrix[1]) * w + int64_t(t.matrix[4]) * h) + 32768) / 65536;
        e.width = t.displayWidth = int(std::clamp<int64_t>(dw, -65536, 65536));
        e.height = t.displayHeight = int(std::clamp<int64_t>(dh, -65536, 65536));
        // An AVC track is marked supported in the avcC handler instead, because its samples are of
        // no use without that configuration.
        if (!isAvcFormat(f)) {
            t.supported = true;
            hasVideo = true;
        }
        c.skip(8);
        const uint64_t reserved = c.be(4);
        const uint64_t frames = c.be(2);
        c.skip(34);
        const uint64_t predefined = c.be(2);
        // The layout fixes these values: a reserved 0, one frame per sample and -1 in the last
        // field. When they differ, the fields are not where they are expected, and the entry is
        // not searched for a configuration.
        if (c.err || reserved != 0 || frames != 1 || predefined != 0xffff)
            return;
        if (f == fourcc("avc1"))
            childFrom(fourcc("avcC"));
        return;
    }
    if (f == fourcc("mp4a") || f == fourcc(".mp3")) {
        t.isAudio = true;
        const uint64_t version = c.be(2);
        c.skip(6);
        e.channels = int(c.be(2));
        e.sampleSize = int(c.be(2));
        c.skip(4);
        // The rate has 16 fraction bits: 0xAC440000 / 65536 = 44100.
        e.sampleRate = double(c.be(4)) / 65536;
        if (c.err)
            return;
        // Version 1 of the QuickTime sound entry has four more 32-bit fields before its child
        // boxes.
        if (version == 1)
            c.skip(16);
        if (f == fourcc(".mp3")) {
            // The first usable audio entry decides: audioKind becomes 8 for MP3 or 10 for AAC, and
            // while it is set no later audio entry marks its track supported.
            if (audioKind == 0) {
                audioKind = 8;
                audioTrack = entryTrack_;
                t.supported = true;
            }
            return;
        }
        childFrom(fourcc("esds"));
        return;
    }
    if (f == fourcc("tx3g")) {
        t.isText = t.supported = hasText = true;
        // Each be moves the position, so the order of these lines is the layout of the entry. In a
        // short entry the skip further down lands past the limit, the font count reads as 0 and no
        // font is added.
        e.displayFlags = uint32_t(c.be(4));
        e.horizontalJustification = int(c.be(1));
        e.verticalJustification = int(c.be(1));
        e.backgroundColor = uint32_t(c.be(4));
        e.top = int(c.be(2));
        e.left = int(c.be(2));
        e.bottom = int(c.be(2));
        e.right = int(c.be(2));
        e.startChar = int(c.be(2));
        e.endChar = int(c.be(2));
        e.fontId = int(c.be(2));
        e.faceStyleFlags = int(c.be(1));
        e.fontSize = int(c.be(1));
        e.textColor = uint32_t(c.be(4));
        // These 8 bytes are the header of the font table box, which is taken to follow the default
        // style directly.
        c.skip(8);
        const uint64_t count = c.be(2);
        for (uint64_t i = 0; i < count && !c.err; i++) {
            Mp4Font font;
            font.id = int(c.be(2));
            const int64_t len = int64_t(c.be(1));
            if (c.err || len > c.left())
                break;
            font.name.assign(reinterpret_cast<const char*>(c.at(c.pos)), size_t(len));
            c.skip(len);
            e.fonts.push_back(std::move(font));
        }
        return;
    }
    if (f == fourcc("text")) {
        t.isText = t.supported = hasText = true;
        return;
    }
    if (f == fourcc("amf0") || f == fourcc("amf3")) {
        // Only the first data track found is marked supported.
        if (!hasData)
            t.supported = true;
        hasData = true;
        return;
    }
    if (f == fourcc("gif ") || f == fourcc("jpeg") || f == fourcc("png ")) {
        t.supported = hasImage = true;
        return;
    }
}

// Steps through the nested descriptors of an esds box: an optional one with tag 3, the decoder
// configuration with tag 4, and tag 5 with the AAC configuration itself. Any other tag at the last
// two places sets err, and the track gets no audio from this entry.
void Mp4Parser::aacConfig(Cursor& c, int64_t end) {
    (void)end;
    // Descriptor lengths hold 7 bits per byte, high bits first, and a set top bit says that
    // another byte follows, up to four: 0x81 0x05 is 1 * 128 + 5 = 133.
    auto varint = [&] {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) {
            const uint64_t b = c.be(1);
            v = v << 7 | uint32_t(b & 0x7f);
            if (!(b & 0x80))
                break;
        }
        return v;
    };
    if (c.be(1) != 0) {
        c.err = true;
        return;
    }
    c.skip(3);
    // Behind tag 3 and its length stand a 2-byte number and a byte of flags. Without that tag just
    // two more bytes are passed.
    if (c.be(1) == 3) {
        varint();
        c.skip(3);
    } else {
        c.skip(2);
    }
    if (c.be(1) != 4) {
        c.err = true;
        return;
    }
    varint();
    // MP3 in an MP4 file: no decoder-specific info follows.
    const uint64_t indication = c.be(1);
    if (!c.err && (indication == 0x6B || indication == 0x69)) {
        if (audioKind == 0) {
            // The entry's format is still mp4a, so this flag is what makes buildMp4Index label the
            // samples as MP3 and leave out the AAC configuration record.
            entry_->mp3 = true;
            tracks[size_t(entryTrack_)].supported = true;
            audioTrack = entryTrack_;
            audioKind = 8;
        }
        return;
    }
    // Stream type, buffer size and two bit rates: 1 + 3 + 4 + 4 bytes.
    c.skip(12);
    if (c.be(1) != 5) {
        c.err = true;
        return;
    }
    const uint32_t size = varint();
    // Checked before the payload is touched. The position is recorded even for an object type that
    // is then refused; only supported and audioTrack show that it was accepted.
    if (c.err || size >= 1048576 || int64_t(size) > c.left() || size < 2)
        return;
    entry_->configPosition = c.pos;
    entry_->configSize = int32_t(size);
    const uint8_t* p = c.at(c.pos);
    // The object type is the top five bits of the first byte: 0x12 >> 3 = 2.
    const int objectType = p[0] >> 3;
    Mp4Track& t = tracks[size_t(entryTrack_)];
    t.aacObjectType = objectType;
    if (objectType != 1 && objectType != 2 && objectType != 5)
        return;
    if (audioKind == 0) {
        t.supported = true;
        audioTrack = entryTrack_;
        audioKind = 10;
    }
}

// An item is a box named by its key that holds one or more data boxes, so there are two loops.
// Each size is checked against the range around it before the position moves. Once kMaxTags is
// reached the rest is dropped without an error.
void Mp4Parser::items(Cursor& c, int64_t end) {
    while (int(tags.size()) < kMaxTags && end - c.pos >= 8) {
        const int64_t itemStart = c.pos;
        const uint64_t size = c.be(4);
        const uint32_t key = uint32_t(c.be(4));
        if (c.err || size == 0 || int64_t(size) > end - itemStart || size < 8)
            return;
        const int64_t itemEnd = itemStart + int64_t(size);
        while (int(tags.size()) < kMaxTags && itemEnd - c.pos >= 8) {
            const int64_t at = c.pos;
            const uint64_t bsize = c.be(4);
            const uint32_t btype = uint32_t(c.be(4));
            if (c.err || bsize < 8 || int64_t(bsize) > itemEnd - at)
                break;
            const int64_t boxEnd = at + int64_t(bsize);
            if (btype == fourcc("data") && boxEnd - c.pos >= 8) {
                // The low 24 bits give the kind of value: 1 text, 13 and 14 images, 21 an integer,
                // 0 unspecified. The two keys below are read as text whatever their box states.
                int kind = int(c.be(4) & 0xffffff);
                if (key == fourcc("egid") || key == fourcc("purl"))
                    kind = 1;
                c.skip(4);
                const int64_t len = boxEnd - c.pos;
                const uint8_t* p = c.at(c.pos);
                Mp4Tag tag;
                tag.key = key;
                tag.kind = kind;
                // Track and disk numbers are 16-bit words behind two unused bytes: 00 00 00 03 00
                // 0C gives 3 and 12. Shorter values fall through to the general number case.
                const bool pair = kind == 0 && (key == fourcc("trkn") || key == fourcc("disk")) && len >= 6;
                if (kind == 1) {
                    tag.text.assign(reinterpret_cast<const char*>(p), size_t(std::min<int64_t>(len, 65535)));
                    tag.text.resize(std::strlen(tag.text.c_str()));
                    tags.push_back(std::move(tag));
                } else if (pair) {
                    tag.numbers = {int32_t(p[2] << 8 | p[3]), int32_t(p[4] << 8 | p[5])};
                    tags.push_back(std::move(tag));
                } else if (kind == 21 || kind == 0) {
                    // Splits the value into words of up to four bytes, at most 64 of them: a
                    // single byte 05 gives 5, and 6 bytes give one word of four bytes and one of
                    // two.
                    for (int64_t i = 0; i < len && tag.numbers.size() < 64; i += 4) {
                        int32_t v = 0;
                        for (int64_t k = i; k < std::min(len, i + 4); k++)
                            v = int32_t(uint32_t(v) << 8 | p[k]);
                        tag.numbers.push_back(v);
                    }
                    tags.push_back(std::move(tag));
                } else if (kind == 13 || kind == 14) {
                    // The image is copied because p points into data that need not outlive the
                    // parse.
                    tag.blob.assign(p, p + std::min<int64_t>(len, 4194304));
                    tags.push_back(std::move(tag));
                }
            }
            c.pos = boxEnd;
        }
        c.pos = itemEnd;
    }
}

// Multiplies the chunks of each run by its samples per chunk. A run lasts until the next one's
// first chunk, the last until the chunk offsets end: with 10 chunks, a run of 3 samples from chunk
// 0 and one of 2 from chunk 4 give 4 * 3 + 6 * 2 = 24.
void Mp4Parser::countSamples() {
    totalSamples = 0;
    for (const Mp4Track& t : tracks) {
        if (!t.takesPart())
            continue;
        const int64_t chunks = int64_t(t.chunkOffsets.size());
        const size_t runs = t.chunkRuns.size() - 1; // without the sentinel
        for (size_t i = 0; i < runs; i++) {
            const int64_t from = std::max<int64_t>(0, t.chunkRuns[i].firstChunk);
            int64_t to = chunks;
            if (i + 1 < runs)
                to = std::min(to, t.chunkRuns[i + 1].firstChunk);
            if (to > from)
                totalSamples += (to - from) * int64_t(t.chunkRuns[i].samplesPerChunk);
            // Leaving as soon as the limit is reached keeps the sum from overflowing; level
            // refuses the movie on the same comparison.
            if (totalSamples >= kMaxSamples)
                return;
        }
    }
    // Room for records that are not samples: the AVC configuration and end, and below it the AAC
    // configuration.
    if (hasAvc)
        totalSamples += 2;
    if (audioKind == 10)
        totalSamples += 1;
}

// ---- the index --------------------------------------------------------

namespace {

// The place of one track during the merge. chunk, inChunk and sample tell which sample comes next;
// stts, ctts and sync are the table entries in use, and run is the next chunk run to begin.
// sttsUsed and cttsUsed count the samples that the current entry has served. started says that
// position was set for the current chunk.
struct Walk {
    int64_t dts = 0, position = 0;
    size_t chunk = 0, run = 0, stts = 0, ctts = 0, sync = 0;
    uint32_t inChunk = 0, samplesPerChunk = 0, sttsUsed = 0, cttsUsed = 0;
    size_t sample = 0;
    int64_t lastDescription = -1;
    uint8_t runType = 0;
    bool keyFramesMatter = false, started = false, finished = false, endGiven = false, firstAvc = true;
};

} // namespace

// Merges the tracks by decoding time. Each round picks the track whose next sample is earliest,
// then either emits a record for it or just moves its state on, as at a change of chunk. The
// parser is not const because the sync points get their times and offsets here. A total of 0 or
// one at the limit gives an empty index.
std::vector<Mp4SampleRecord> buildMp4Index(Mp4Parser& p) {
    std::vector<Mp4SampleRecord> out;
    if (p.totalSamples <= 0 || p.totalSamples >= Mp4Parser::kMaxSamples)
        return out;
    out.reserve(size_t(p.totalSamples));
    std::vector<Walk> walks(p.tracks.size());
    // Caps the size of a record, so that a wrong table entry cannot ask for more bytes than the
    // file has. When the length is unknown or 4 GiB and more, 16777216 serves. The position still
    // moves by the size in the table.
    const uint32_t sizeCap = p.fileSize > 0 && p.fileSize < (int64_t(1) << 32) ? uint32_t(p.fileSize) : 16777216u;
    for (size_t i = 0; i < p.tracks.size(); i++)
        if (!p.tracks[i].takesPart())
            walks[i].finished = true;
    auto has = [&](size_t i) {
        return !walks[i].finished && walks[i].chunk < p.tracks[i].chunkOffsets.size();
    };
    // Some rounds add no record, for instance those that pass an empty chunk, so the number of
    // records alone would not bound the loop. The second limit does: 1000 samples allow 4064
    // rounds.
    for (size_t guard = 0; out.size() < size_t(p.totalSamples) + 1 && guard < size_t(p.totalSamples) * 4 + 64;
         guard++) {
        long pick = -1;
        for (size_t i = 0; i < walks.size(); i++) {
            if (!has(i))
                continue;
            if (pick < 0) {
                pick = long(i);
                continue;
            }
            const Walk& a = walks[i];
            const Walk& b = walks[size_t(pick)];
            // Compares two times of different scales by cross-multiplying, without rounding: 1400
            // at 48000 is earlier than 900 at 30000, because 1400 * 30000 = 42000000 is below 900
            // * 48000 = 43200000. On a tie the track with the lower index stays picked.
            if (__int128(a.dts) * p.tracks[size_t(pick)].timescale < __int128(b.dts) * p.tracks[i].timescale)
                pick = long(i);
        }
        // No track has a sample left. In a file with AVC each video track taking part now gets one
        // end record, one per round, at the time where its last sample ends. endGiven is what
        // finally lets the loop break.
        if (pick < 0) {
            bool given = false;
            for (size_t i = 0; i < walks.size() && p.hasAvc; i++) {
                const Mp4Track& t = p.tracks[i];
                if (t.takesPart() && t.isVideo && !walks[i].endGiven) {
                    walks[i].endGiven = true;
                    Mp4SampleRecord r;
                    r.type = kMp4AvcEnd;
                    r.time = int32_t(toMs(walks[i].dts, t.timescale));
                    r.syncKind = 1;
                    r.track = uint8_t(i);
                    out.push_back(r);
                    given = true;
                    break;
                }
            }
            if (!given)
                break;
            continue;
        }
        Mp4Track& t = p.tracks[size_t(pick)];
        Walk& w = walks[size_t(pick)];
        // Samples lie back to back within a chunk, so the offset table is needed only here, at the
        // start of one.
        if (!w.started && w.inChunk == 0) {
            w.position = t.chunkOffsets[w.chunk];
            Mp4ChunkRun* run = w.run < t.chunkRuns.size() - 1 ? &t.chunkRuns[w.run] : nullptr;
            // A new run starts at this chunk. At chunks in between, the type and samplesPerChunk
            // of the run before stay in force.
            if (run && run->firstChunk == int64_t(w.chunk)) {
                // When several runs name the same first chunk, the last of them counts.
                while (w.run + 1 < t.chunkRuns.size() - 1 && t.chunkRuns[w.run + 1].firstChunk == run->firstChunk)
                    run = &t.chunkRuns[++w.run];
                const uint32_t d = run->descriptionIndex;
                // Description numbers start at 1. A number without an entry leaves the format at
                // 0, which makes the samples of the run kMp4Skip.
                const Mp4SampleEntry* e = d >= 1 && d <= t.entries.size() ? &t.entries[d - 1] : nullptr;
                const uint32_t f = e ? e->format : 0;
                const bool mp3 = e && e->mp3;
                if ((isAvcFormat(f) || (f == fourcc("mp4a") && !mp3)) && int64_t(d) != w.lastDescription) {
                    // A change of description puts the decoder configuration in front of the
                    // samples that need it. The round ends without advancing the run, so the next
                    // visit to this track arrives here again and, with lastDescription set, goes
                    // on to the samples.
                    w.lastDescription = d;
                    Mp4SampleRecord r;
                    r.type = isAvcFormat(f) ? kMp4AvcConfig : kMp4AacConfig;
                    r.syncKind = isAvcFormat(f) ? 1 : 2;
                    r.offset = e->configPosition;
                    r.size = std::min(uint32_t(std::max(0, e->configSize)), sizeCap);
                    r.time = int32_t(toMs(w.dts, t.timescale));
                    r.track = uint8_t(pick);
                    if (e->configSize > 0)
                        out.push_back(r);
                    continue;
                }
                w.samplesPerChunk = run->samplesPerChunk;
                w.keyFramesMatter = false;
                switch (f) {
                case fourcc("avc1"): case fourcc("H264"): case fourcc("h264"):
                    w.runType = kMp4AvcNalu, w.keyFramesMatter = true; break;
                case fourcc("mp4a"): w.runType = mp3 ? kMp4Mp3 : kMp4AacRaw; break;
                case fourcc(".mp3"): w.runType = kMp4Mp3; break;
                case fourcc("tx3g"): case fourcc("text"): w.runType = kMp4Text; break;
                case fourcc("amf0"): w.runType = kMp4Amf0; break;
                case fourcc("amf3"): w.runType = kMp4Amf3; break;
                case fourcc("VP60"): case fourcc("VP61"): case fourcc("VP62"): case fourcc("VP6F"):
                    w.runType = kMp4Vp6, w.keyFramesMatter = true; break;
                case fourcc("VP6A"): w.runType = kMp4Vp6Alpha, w.keyFramesMatter = true; break;
                case fourcc("gif "): case fourcc("jpeg"): case fourcc("png "):
                    w.runType = kMp4Image, w.keyFramesMatter = true; break;
                default: w.runType = kMp4Skip; break;
                }
                w.lastDescription = d;
                w.run++;
            }
            w.started = true;
        }
        // Reached with 0 samples per chunk: the chunk is passed without a record.
        if (w.inChunk >= w.samplesPerChunk) {
            w.chunk++;
            w.inChunk = 0;
            w.started = false;
            continue;
        }
        // Size, delta and composition offset; a table that runs out ends
        // the track.
        uint32_t size = 0;
        if (t.sampleSizes.size() == 1)
            size = t.sampleSizes[0];
        else if (w.sample < t.sampleSizes.size())
            size = t.sampleSizes[w.sample];
        else
            w.finished = true;
        uint32_t delta = 0;
        if (!w.finished) {
            // A single entry gives the delta of every sample, whatever count it states.
            if (t.timeToSample.size() == 1) {
                delta = t.timeToSample[0].second;
            } else {
                // Moves on when an entry has served its count, over entries with a count of 0 too:
                // (2, 100) and (3, 50) give the deltas 100, 100, 50, 50, 50.
                while (w.stts < t.timeToSample.size() && w.sttsUsed >= t.timeToSample[w.stts].first) {
                    w.stts++;
                    w.sttsUsed = 0;
                }
                if (w.stts >= t.timeToSample.size())
                    w.finished = true;
                else
                    delta = t.timeToSample[w.stts].second, w.sttsUsed++;
            }
        }
        int32_t composition = 0;
        // Works like the time table above, except that a single entry is held to its count as
        // well.
        if (!w.finished && !t.compositionOffsets.empty()) {
            while (w.ctts < t.compositionOffsets.size() && w.cttsUsed >= t.compositionOffsets[w.ctts].first) {
                w.ctts++;
                w.cttsUsed = 0;
            }
            if (w.ctts >= t.compositionOffsets.size())
                w.finished = true;
            else
                composition = t.compositionOffsets[w.ctts].second, w.cttsUsed++;
        }
        if (w.finished) {
            // The whole index ends here.
            for (Walk& other : walks)
                other.finished = true;
            // With every track finished, the next rounds add the AVC end records and then leave
            // the loop.
            continue;
        }
        Mp4SampleRecord r;
        r.type = w.runType;
        r.track = uint8_t(pick);
        r.offset = w.position;
        r.size = std::min(size, sizeCap);
        r.time = int32_t(toMs(w.dts, t.timescale));
        // The difference of two rounded times, so that time plus offset is exactly the rounded
        // time of showing. With scale 30000, decoding time 1001 and offset 1001 it is 67 - 33 =
        // 34, although 1001 ticks alone round to 33.
        if (!t.compositionOffsets.empty())
            r.compositionOffset = int32_t(toMs(w.dts + composition, t.timescale) - r.time);
        w.position += size;
        if (!t.syncPoints.empty()) {
            // Sync points count samples from 1 and are matched in order: the index moves on only
            // when the sample it waits for comes by.
            if (w.sync < t.syncPoints.size() && w.sample < t.syncPoints.back().sampleNumber &&
                w.sample + 1 == t.syncPoints[w.sync].sampleNumber) {
                // 1 marks a place where video can start again and 2 a sync sample of another kind
                // of track; findMp4SeekRecord stops at 1 only.
                r.syncKind = w.keyFramesMatter ? 1 : 2;
                // Kept in the track's own ticks and as a file offset; buildMp4MetaData turns both
                // into its list of seek points.
                t.syncPoints[w.sync].time = w.dts;
                t.syncPoints[w.sync].offset = r.offset;
                w.sync++;
            }
        } else if (r.type == kMp4AvcNalu && w.firstAvc) {
            // Without sync points the first AVC sample alone is marked as a key frame.
            r.syncKind = 1;
            w.firstAvc = false;
        }
        w.dts += delta;
        w.inChunk++;
        w.sample++;
        if (w.inChunk >= w.samplesPerChunk) {
            w.chunk++;
            w.inChunk = 0;
            w.started = false;
        }
        // Samples of an unknown format yield no record, but they had to go through the steps above
        // so that offset, time and table positions stay right for those behind them.
        if (r.type != kMp4Skip)
            out.push_back(r);
    }
    return out;
}

// Finds where to start for time t in milliseconds: the first of the records that share the latest
// time not after t. With times 0, 40, 40, 80 and t = 50 the search lands on index 2 and the loop
// steps back to 1. A t before the first record gives 0; an empty index or a t after the last
// record gives -1.
long findMp4SeekRecord(const std::vector<Mp4SampleRecord>& r, double t, bool hadVideo) {
    if (r.empty() || double(r.back().time) < t)
        return -1;
    auto it = std::upper_bound(r.begin(), r.end(), t, [](double v, const Mp4SampleRecord& e) { return v < e.time; });
    long i = it == r.begin() ? 0 : long(it - r.begin()) - 1;
    while (i > 0 && r[size_t(i - 1)].time == r[size_t(i)].time)
        i--;
    if (hadVideo) {
        // Goes back to a record from which a decoder can start, or to the first record when there
        // is none. The loop after it takes in the other records of that same time, such as a
        // configuration in front of the key frame.
        while (i > 0 && r[size_t(i)].syncKind != 1)
            i--;
        while (i > 0 && r[size_t(i - 1)].time == r[size_t(i)].time)
            i--;
    }
    return i;
}

// ---- script data ------------------------------------------------------

namespace {

// Appends AMF0 values to b. A member of an object is a key followed by exactly one value. What
// object or ecma opens must be ended by close, while array has no end mark and must be followed by
// exactly the stated number of values.
struct Amf0 {
    std::vector<uint8_t> b;
    void u8(uint32_t v) { b.push_back(uint8_t(v)); }
    void u16(uint32_t v) { u8(v >> 8), u8(v); }
    void u32(uint32_t v) { u16(v >> 16), u16(v); }
    // Text as it stands, UTF-16 (with its mark) turned into UTF-8.
    static std::string convert(const std::string& s) {
        if (s.size() >= 2 && uint8_t(s[0]) == 0xFF && uint8_t(s[1]) == 0xFF)
            return std::string();
        if (!(s.size() >= 2 && uint8_t(s[0]) == 0xFE && uint8_t(s[1]) == 0xFF))
            return s;
        std::string out;
        // Units of two bytes, high byte first: 00 E9 becomes C3 A9. A single byte left at the end
        // is dropped.
        for (size_t i = 2; i + 1 < s.size(); i += 2) {
            const uint32_t c = uint32_t(uint8_t(s[i])) << 8 | uint8_t(s[i + 1]);
            if (c < 0x80) {
                out += char(c);
            } else if (c < 0x800) {
                out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
            } else {
                out += char(0xE0 | c >> 12), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    }
    void key(const std::string& k) {
        // Cut after the conversion, because the limit holds for the bytes written and UTF-8 may be
        // longer than its source.
        const std::string s = convert(k).substr(0, 65535);
        u16(uint32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    void number(double v) {
        uint64_t bits;
        // Takes the bit pattern as an integer; the shifts then write it high byte first on any
        // host: 1.0 gives 3F F0 and six zero bytes.
        std::memcpy(&bits, &v, 8);
        u8(0);
        for (int i = 7; i >= 0; i--)
            u8(uint32_t(bits >> (i * 8)));
    }
    void string(const std::string& s) {
        u8(2);
        key(s);
    }
    void num(const char* k, double v) { key(k), number(v); }
    void str(const char* k, const std::string& v) { key(k), string(v); }
    void object() { u8(3); }
    // The members end at close and not at this count, which lets the messages below open with 0
    // before their members are known.
    void ecma(uint32_t n) { u8(8), u32(n); }
    void array(uint32_t n) { u8(10), u32(n); }
    // An empty key followed by the end marker 9.
    void close() { u16(0), u8(9); }
    // A byte array: the switch to AMF3, its byte-array marker, the length
    // as a U29 (length * 2 + 1) and the bytes.
    void bytes(const uint8_t* d, size_t n) {
        u8(17), u8(12);
        // The length goes out in groups of 7 bits, and u8 drops the bits above each byte: 100
        // bytes give 201, written as 81 49. The fourth byte, when there is one, carries a full 8
        // bits. n must stay below 1 << 28 for the value to fit into 29 bits.
        const uint32_t v = uint32_t(n) * 2 + 1;
        if (v < 0x80) {
            u8(v);
        } else if (v < 0x4000) {
            u8(v >> 7 | 0x80), u8(v & 0x7F);
        } else if (v < 0x200000) {
            u8(v >> 14 | 0x80), u8((v >> 7) | 0x80), u8(v & 0x7F);
        } else {
            u8(v >> 22 | 0x80), u8((v >> 15) | 0x80), u8((v >> 8) | 0x80), u8(v);
        }
        b.insert(b.end(), d, d + n);
    }
    void longString(const std::string& s) {
        // The 32-bit form with marker 12 is needed only when the length does not fit into 16 bits.
        if (s.size() <= 65535)
            return string(s);
        u8(12), u32(uint32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
};

std::string codeText(uint32_t code) {
    // Each byte a Latin-1 character, in UTF-8.
    std::string s;
    // A byte of 0x80 or more becomes two bytes: A9 6E 61 6D turns into C2 A9 6E 61 6D, so the key
    // is valid UTF-8.
    for (int i = 3; i >= 0; i--) {
        const uint8_t c = uint8_t(code >> (i * 8));
        if (c < 0x80) {
            s += char(c);
        } else {
            s += char(0xC0 | c >> 6);
            s += char(0x80 | (c & 0x3F));
        }
    }
    return s;
}

std::string languageText(int code) {
    std::string s;
    // Three letters of five bits each, stored as their distance from 0x60: 0x15C7 holds 5, 14 and
    // 7, which is eng. A zero becomes a space.
    for (int shift = 10; shift >= 0; shift -= 5) {
        const int v = (code >> shift) & 31;
        s += v ? char(v + 0x60) : ' ';
    }
    return s;
}

// The six are mdhd, stsd, stts, stsc, stsz and one of stco and co64. Each handler adds one at most
// once, since a repeated box makes the file invalid.
bool selected(const Mp4Track& t) { return t.requiredBoxes == 6 && t.supported; }

} // namespace

// Writes one onMetaData message from the parsed tables. Facts about playing come from the selected
// tracks alone, while trackinfo at the end lists all of them.
std::vector<uint8_t> buildMp4MetaData(const Mp4Parser& p, bool amf3) {
    Amf0 a;
    a.string("onMetaData");
    a.ecma(0);
    // The longest selected track in seconds: 90000 ticks at 30000 give 3.
    double duration = 0;
    for (const Mp4Track& t : p.tracks)
        if (selected(t) && t.timescale)
            duration = std::max(duration, double(t.duration) / t.timescale);
    a.num("duration", duration);
    a.num("moovposition", double(p.moovPosition));
    for (const Mp4Track& t : p.tracks) {
        if (!selected(t) || t.entries.empty())
            continue;
        // The first sample entry speaks for the whole track here.
        const Mp4SampleEntry& e = t.entries[0];
        if (e.width && e.height) {
            a.num("width", e.width);
            a.num("height", e.height);
            a.str("videocodecid", codeText(e.format));
        } else if (e.sampleRate > 0) {
            a.str("audiocodecid", codeText(e.format));
        }
    }
    if (p.hasAvc && p.videoTrack >= 0) {
        a.num("avcprofile", p.tracks[size_t(p.videoTrack)].avcProfile);
        a.num("avclevel", p.tracks[size_t(p.videoTrack)].avcLevel);
    }
    if (p.audioKind == 10 && p.audioTrack >= 0)
        a.num("aacaot", p.tracks[size_t(p.audioTrack)].aacObjectType);
    for (const Mp4Track& t : p.tracks) {
        if (!selected(t) || t.entries.empty())
            continue;
        if (t.isVideo) {
            // Derived from the first delta alone: 30000 / 1001 is about 29.97. The test for 0
            // avoids a division by zero.
            if (!t.timeToSample.empty() && t.timeToSample[0].second)
                a.num("videoframerate", double(t.timescale) / t.timeToSample[0].second);
            if (!t.syncPoints.empty()) {
                a.key("seekpoints");
                a.array(uint32_t(t.syncPoints.size()));
                for (const Mp4SyncPoint& s : t.syncPoints) {
                    a.object();
                    // Goes through milliseconds before seconds, so that a seek point has the same
                    // rounded time as its record in the index.
                    a.num("time", double(toMs(std::max<int64_t>(0, s.time), t.timescale)) / 1000);
                    a.num("offset", double(s.offset));
                    a.close();
                }
            }
        } else if (t.isAudio) {
            a.num("audiosamplerate", t.entries[0].sampleRate);
            a.num("audiochannels", t.entries[0].channels);
        }
    }
    if (!p.tags.empty()) {
        a.key("tags");
        a.ecma(uint32_t(p.tags.size()));
        for (const Mp4Tag& tag : p.tags) {
            std::string k = codeText(tag.key);
            // Distinguishes texts of one key in several languages: titl with the code for eng
            // becomes titl-eng.
            if (tag.language)
                k += "-" + languageText(tag.language);
            a.key(k);
            if (tag.kind == 1) {
                a.string(tag.text);
            } else if (tag.kind == 0 || tag.kind == 21) {
                // A lone number is written as it is; a pair such as track and total goes out as an
                // array.
                if (tag.numbers.size() == 1) {
                    a.number(tag.numbers[0]);
                } else {
                    a.array(uint32_t(tag.numbers.size()));
                    for (int32_t v : tag.numbers)
                        a.number(v);
                }
            } else if (amf3) {
                // This image and those of the tags straight after it with
                // the same key and kind.
                size_t n = 1;
                while (&tag + n < p.tags.data() + p.tags.size() && (&tag)[n].key == tag.key &&
                       (&tag)[n].kind == tag.kind)
                    n++;
                a.array(uint32_t(n));
                for (size_t i = 0; i < n; i++)
                    a.bytes((&tag)[i].blob.data(), (&tag)[i].blob.size());
            } else {
                // Images need byte arrays, which only AMF3 data carries.
                a.number(0);
            }
        }
        a.close();
    }
    if (!p.chapters.empty()) {
        // Without an mvhd scale the times are written undivided instead of dividing by zero.
        const double scale = p.movieTimescale ? p.movieTimescale : 1;
        a.key("chapters");
        a.array(uint32_t(p.chapters.size()));
        for (const Mp4Chapter& ch : p.chapters) {
            a.object();
            a.num("time", double(ch.time) / scale);
            a.str("title", ch.title);
            a.close();
        }
    }
    if (!p.downloadInfo.empty()) {
        a.key("progressivedownloadinfo");
        a.array(uint32_t(p.downloadInfo.size()));
        for (const Mp4DownloadInfo& d : p.downloadInfo) {
            a.object();
            a.num("rate", d.rate);
            a.num("initialdelay", d.initialDelay);
            a.close();
        }
    }
    a.key("trackinfo");
    // Unselected tracks are listed too, so the place of an element equals the parser's track
    // number, which the text and image messages send as trackid.
    a.array(uint32_t(p.tracks.size()));
    for (const Mp4Track& t : p.tracks) {
        a.object();
        // In ticks of the timescale written next, not in seconds.
        a.num("length", double(t.duration));
        a.num("timescale", t.timescale);
        if (t.language)
            a.str("language", languageText(t.language));
        a.key("sampledescription");
        a.array(uint32_t(t.entries.size()));
        for (const Mp4SampleEntry& e : t.entries) {
            a.object();
            a.str("sampletype", codeText(e.format));
            if (t.isText && selected(t)) {
                a.num("displayflags", e.displayFlags);
                a.num("horizontaljustification", e.horizontalJustification);
                a.num("verticaljustification", e.verticalJustification);
                a.num("backgroundcolor", e.backgroundColor);
                a.key("defaulttextbox");
                a.object();
                a.num("top", e.top), a.num("left", e.left), a.num("bottom", e.bottom), a.num("right", e.right);
                a.close();
                a.key("defaultstyle");
                a.object();
                a.num("startchar", e.startChar), a.num("endchar", e.endChar), a.num("fontid", e.fontId);
                a.num("facestyleflags", e.faceStyleFlags), a.num("fontsize", e.fontSize);
                a.num("textcolor", e.textColor);
                a.close();
                if (!e.fonts.empty()) {
                    a.key("fonttable");
                    a.array(uint32_t(e.fonts.size()));
                    for (const Mp4Font& f : e.fonts) {
                        a.object();
                        a.num("fontid", f.id);
                        a.str("fontname", f.name);
                        a.close();
                    }
                }
            }
            a.close();
        }
        a.close();
    }
    a.close();
    return a.b;
}

// A text sample is a 16-bit length, the text, and then boxes that style it. Each known box becomes
// a member of the onTextData message and an unknown one is passed over. A track number out of
// range gives an empty result, which packageMp4Record reports as false.
std::vector<uint8_t> buildMp4TextData(const Mp4Parser& p, int track, const uint8_t* s, size_t n) {
    if (track < 0 || size_t(track) >= p.tracks.size())
        return {};
    // Reads of a field cut by the sample's end keep the bytes there.
    auto at = [&](size_t pos, int bytes) {
        // Bytes past the end count as 0, so the cases below may read fields without checking: with
        // one byte 12 left, a read of two gives 0x1200.
        uint32_t v = 0;
        for (int i = 0; i < bytes; i++)
            v = v << 8 | (pos + size_t(i) < n ? s[pos + size_t(i)] : 0);
        return v;
    };
    const double scale = p.movieTimescale ? p.movieTimescale : 1;
    Amf0 a;
    a.string("onTextData");
    a.ecma(0);
    a.num("trackid", track);
    // The stated length is cut to the bytes behind the length field; a sample under 2 bytes has no
    // text.
    const size_t len = n >= 2 ? std::min<size_t>(at(0, 2), n - 2) : 0;
    a.str("text", std::string(reinterpret_cast<const char*>(s) + std::min<size_t>(n, 2), len));
    size_t pos = 2 + len;
    for (int guard = 0; guard < 4096 && pos + 8 <= n; guard++) {
        uint64_t size = at(pos, 4);
        const uint32_t type = at(pos + 4, 4);
        size_t body = pos + 8;
        if (size == 1) {
            size = uint64_t(at(pos + 8, 4)) << 32 | at(pos + 12, 4);
            body = pos + 16;
        }
        // A size that does not reach past the box's own header would keep the loop from moving
        // forward.
        if (size == 0 || size < body - pos)
            break;
        // A box cut by the sample's end is the last, with what is there.
        size = std::min<uint64_t>(size, n - pos);
        switch (type) {
        case fourcc("styl"): {
            const uint32_t count = at(body, 2);
            a.key("style");
            // The announced count is cut to what the sample can hold. The + 1 admits a last entry
            // that is cut off: 30 bytes left and a count of 5 give 30 / 12 + 1 = 3 entries. The
            // array has no end mark, so the loop must write exactly fit objects.
            const uint32_t fit = uint32_t(std::min<size_t>(count, (n - std::min(n, body + 2)) / 12 + 1));
            a.array(fit);
            for (uint32_t i = 0; i < fit; i++) {
                const size_t q = body + 2 + size_t(i) * 12;
                a.object();
                a.num("startchar", at(q, 2)), a.num("endchar", at(q + 2, 2)), a.num("fontid", at(q + 4, 2));
                a.num("facestyleflags", at(q + 6, 1)), a.num("fontsize", at(q + 7, 1));
                a.num("textcolor", at(q + 8, 4));
                a.close();
            }
            break;
        }
        case fourcc("hlit"): case fourcc("blnk"):
            a.key(type == fourcc("hlit") ? "highlight" : "blink");
            a.object();
            a.num("startchar", at(body, 2)), a.num("endchar", at(body + 2, 2));
            a.close();
            break;
        case fourcc("hclr"): a.num("highlightcolor", at(body, 4)); break;
        case fourcc("krok"): {
            a.key("karaoke");
            a.object();
            a.num("starttime", at(body, 4) / scale);
            const uint32_t count = at(body + 4, 2);
            // The same rule as for styles, with entries of 8 bytes: an end time and two character
            // positions.
            const uint32_t fit = uint32_t(std::min<size_t>(count, (n - std::min(n, body + 6)) / 8 + 1));
            a.key("highlight");
            a.array(fit);
            for (uint32_t i = 0; i < fit; i++) {
                const size_t q = body + 6 + size_t(i) * 8;
                a.object();
                a.num("endtime", at(q, 4) / scale), a.num("startchar", at(q + 4, 2)), a.num("endchar", at(q + 6, 2));
                a.close();
            }
            a.close();
            break;
        }
        case fourcc("dlay"): a.num("scrolldelay", at(body, 4) / scale); break;
        case fourcc("href"): {
            a.key("hypertext");
            a.object();
            a.num("startchar", at(body, 2)), a.num("endchar", at(body + 2, 2));
            // Two strings follow, each behind a one-byte length: a url of 20 bytes whose length is
            // at 50 puts the length of alt at 71. A string beyond the end of the sample comes out
            // empty.
            size_t q = body + 4;
            for (const char* k : {"url", "alt"}) {
                const size_t l = std::min<size_t>(at(q, 1), q + 1 < n ? n - q - 1 : 0);
                a.str(k, q + 1 < n ? std::string(reinterpret_cast<const char*>(s) + q + 1, l) : std::string());
                q += 1 + l;
            }
            a.close();
            break;
        }
        case fourcc("tbox"):
            a.key("textbox");
            a.object();
            a.num("top", at(body, 2)), a.num("left", at(body + 2, 2));
            a.num("bottom", at(body + 4, 2)), a.num("right", at(body + 6, 2));
            a.close();
            break;
        case fourcc("twrp"): a.num("wrapflag", at(body, 1)); break;
        case fourcc("drpo"):
            // Offsets are signed 16-bit values, so 0xFFFE has to go out as -2 and not as 65534.
            a.num("dropshadowoffsetx", int16_t(at(body, 2)));
            a.num("dropshadowoffsety", int16_t(at(body + 2, 2)));
            break;
        case fourcc("drpt"): a.num("dropshadowalpha", at(body, 2)); break;
        default: break;
        }
        pos += size_t(size);
    }
    a.close();
    return a.b;
}

std::vector<uint8_t> buildMp4ImageData(const Mp4Parser& p, int track, const uint8_t* s, size_t n, bool amf3) {
    if (track < 0 || size_t(track) >= p.tracks.size())
        return {};
    Amf0 a;
    a.string("onImageData");
    a.ecma(0);
    a.num("trackid", track);
    // Without AMF3 data only the track goes out.
    if (amf3) {
        a.key("data");
        a.bytes(s, n);
    }
    a.close();
    return a.b;
}

std::vector<uint8_t> buildMp4XmpData(const std::string& xmp) {
    Amf0 a;
    a.string("onXMPData");
    a.ecma(0);
    a.key("data");
    // An XMP packet can be longer than the 65535 bytes of a plain string.
    a.longString(xmp);
    a.close();
    return a.b;
}

namespace {
// The XMP packet's box: 'uuid' with this extended type.
constexpr uint8_t kXmpUuid[16] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                  0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};
} // namespace

void Mp4XmpScanner::scan(const uint8_t* d, size_t available, int64_t fileSize) {
    const Mp4ReadAt read = [&](int64_t at, uint8_t* out, size_t n) {
        // Written as a subtraction so that at + n cannot overflow: with 100 bytes available, 20
        // bytes at 90 fail because 20 is more than 10.
        if (at < 0 || uint64_t(at) > available || n > available - size_t(at))
            return false;
        std::memcpy(out, d + at, n);
        return true;
    };
    scan(read, int64_t(available), fileSize);
}

void Mp4XmpScanner::scan(const Mp4ReadAt& read, int64_t available, int64_t fileSize) {
    // Once done is set the result is final, and further calls change nothing. Until then each call
    // clears what it had found and walks again from the first box, so the caller can repeat it as
    // the file grows.
    if (done)
        return;
    found = false;
    xmp.clear();
    const int64_t end = available;
    // Waits for more of the file, unless it is all here.
    const bool whole = fileSize >= 0 && end >= fileSize;
    uint8_t head[32];
    auto be = [&](int at, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; i++)
            v = v << 8 | head[at + i];
        return v;
    };
    int64_t pos = 0;
    bool moov = false;
    for (;;) {
        if ((fileSize >= 0 && pos >= fileSize) || (whole && pos >= end)) {
            done = true;
            return;
        }
        // A header with a 64-bit size takes 16 bytes. With fewer left, the search is over only if
        // the whole file is here.
        if (end - pos < 16) {
            done = whole;
            return;
        }
        // Up to 32 bytes: the longest header and the 16-byte extended type of a uuid box.
        if (!read(pos, head, size_t(std::min<int64_t>(32, end - pos))))
            return;
        uint64_t size = be(0, 4);
        const uint32_t type = uint32_t(be(4, 4));
        int64_t header = 8;
        if (size == 1) {
            size = be(8, 8);
            header = 16;
        }
        // A box of size 0 runs to the end; one smaller than its header or
        // past any offset ends the scan.
        if (size == 0 || size < uint64_t(header) || size > uint64_t(std::numeric_limits<int64_t>::max() - pos)) {
            done = true;
            return;
        }
        if (type == fourcc("moov")) {
            moov = true;
        } else if (type == fourcc("uuid")) {
            if (size >= uint64_t(header) + 16 && size - uint64_t(header) - 16 < 0x4000000) {
                // The box must be here in full before its type is compared. That also ensures that
                // head holds the header and all 16 bytes of the type, since the box is at least
                // that long.
                if (uint64_t(end - pos) < size) {
                    done = whole;
                    return;
                }
                if (std::memcmp(head + header, kXmpUuid, 16) == 0) {
                    std::string text(size_t(size) - size_t(header) - 16, '\0');
                    if (!read(pos + header + 16, reinterpret_cast<uint8_t*>(text.data()), text.size()))
                        return;
                    xmp = std::move(text);
                    xmp.resize(std::strlen(xmp.c_str()));
                    found = true;
                }
            }
        } else if (moov) {
            // Behind the movie box only uuid boxes are still looked at. The first box of another
            // type ends the search, so the scan does not wait for the rest of the file.
            done = true;
            return;
        }
        pos += int64_t(size);
    }
}

// Wraps one record as an FLV tag. bytes must hold the r.size bytes of the sample; an AVC end
// record uses none. False means that there is nothing to send, as for an unknown type.
bool packageMp4Record(const Mp4Parser& p, const Mp4SampleRecord& r, const uint8_t* bytes, FlvTag& out, bool amf3) {
    out = FlvTag();
    out.timestamp = uint32_t(std::max(0, r.time));
    auto with = [&](std::initializer_list<uint8_t> head) {
        out.data.assign(head);
        out.data.insert(out.data.end(), bytes, bytes + r.size);
    };
    // The upper half of the first video byte: 1 for a key frame and 2 for another. An AVC key
    // frame thus begins with 0x17 and the frames between with 0x27.
    const uint8_t frame = r.syncKind ? 0x10 : 0x20;
    switch (r.type) {
    case kMp4Amf0: out.type = 18; with({}); return true;
    // An AMF3 data message: the sample as it stands (its 0 byte, then the
    // values).
    case kMp4Amf3: out.type = 15; with({}); return true;
    case kMp4Vp6: case kMp4Vp6Alpha: {
        int w = 0, h = 0;
        if (p.videoTrack >= 0)
            w = p.tracks[size_t(p.videoTrack)].displayWidth, h = p.tracks[size_t(p.videoTrack)].displayHeight;
        out.type = 9;
        // The adjustment byte FLV puts in front: what the coded picture (whole
        // macroblocks) has right of and below the track's size.
        const int cropRight = (16 - (w & 15)) & 15, cropBelow = (16 - (h & 15)) & 15;
        // A track of 500 by 360 has 12 columns and 8 rows to cut, since 500 & 15 is 4 and 360 & 15
        // is 8: the byte is 0xC8. For multiples of 16 the outer mask above gives 0 instead of 16.
        with({uint8_t((r.type == kMp4Vp6 ? 4 : 5) | frame), uint8_t(cropRight << 4 | cropBelow)});
        return true;
    }
    case kMp4AvcNalu: {
        // The cast keeps the two's complement bits, of which the low 24 are written: -40 becomes
        // FF FF D8, which FlvTag::presentationTime turns back into -40.
        const uint32_t c = uint32_t(r.compositionOffset);
        out.type = 9;
        with({uint8_t(7 | frame), 1, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        return true;
    }
    // The second byte tells the kinds apart: 0 is the configuration, 1 a coded picture as above,
    // and 2 the end of the sequence.
    case kMp4AvcConfig: out.type = 9; with({uint8_t(7 | frame), 0, 0, 0, 0}); return true;
    case kMp4AvcEnd: out.type = 9; out.data = {uint8_t(7 | frame), 2, 0, 0, 0}; return true;
    // The upper four bits give the sound format, 2 for MP3 and 10 for AAC; the lower four are the
    // same for every track, whatever its rate and channels. For AAC a second byte follows, 0
    // before the configuration and 1 before sound.
    case kMp4Mp3: out.type = 8; with({0x2F}); return true;
    case kMp4AacConfig: out.type = 8; with({0xAF, 0x00}); return true;
    case kMp4AacRaw: out.type = 8; with({0xAF, 0x01}); return true;
    case kMp4Text:
        out.type = 18;
        out.data = buildMp4TextData(p, r.track, bytes, r.size);
        return !out.data.empty();
    case kMp4Image:
        out.type = 18;
        out.data = buildMp4ImageData(p, r.track, bytes, r.size, amf3);
        return !out.data.empty();
    default: return false;
    }
}

} // namespace qelmedia
