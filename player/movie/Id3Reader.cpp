/*
 * Reads ID3 tags out of a caller's buffer and hands their text back as UTF-8. readHeader checks
 * the tag header and sets a cursor on the buffer without copying it, so the buffer must stay alive
 * while nextFrame is called until it returns false. Headers and version 3 payloads are read
 * through byte(), which undoes unsynchronisation and records an overrun by moving pos_ past end_;
 * callers test for that afterwards. Version 4 payloads are copied raw and resynchronised frame by
 * frame. The version 1 reader is separate and keeps no state.
 */
#include "player/movie/Id3Reader.h"

#include <cstring>

#include <zlib.h>

#include "text/TextStrings.h"

namespace coreplayer {

namespace {

// Seven bits per byte, highest first: 00 00 02 01 is 2 * 128 + 1 = 257. The top bits are masked
// off rather than checked, so the result stays below 2^28.
uint32_t synchsafe(const uint8_t* p) {
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 | (p[3] & 0x7F);
}

// Unsynchronisation put a 0 after every FF: it goes again.
void resynchronise(std::vector<uint8_t>& b) {
    size_t out = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        // Looking back at b[i - 1] works in place, because writing lags behind reading as soon as
        // one byte is dropped. FF 00 00 becomes FF 00: the second 0 follows a 0, not an FF.
        if (i > 0 && b[i] == 0 && b[i - 1] == 0xFF) continue;
        b[out++] = b[i];
    }
    b.resize(out);
}

std::string latin1(const uint8_t* p, size_t n) {
    std::string out;
    for (size_t i = 0; i < n && p[i]; ++i) appendUtf8(out, p[i]);
    return out;
}

// A version 1 field: up to its first 0, trailing blanks cut.
std::string v1Field(const uint8_t* p, size_t n) {
    size_t len = 0;
    while (len < n && p[len]) ++len;
    while (len > 0 && (p[len - 1] == ' ' || p[len - 1] == '\t' || p[len - 1] == '\r' || p[len - 1] == '\n')) --len;
    return latin1(p, len);
}

} // namespace

// Encodings other than 1, 2 and 3 are read as Latin-1. In UTF-16 an odd last byte gives no text
// but still counts in `used` when there is no terminator.
std::string id3Text(int encoding, const uint8_t* p, size_t n, size_t& used) {
    std::string out;
    // Without a terminator everything is taken, so a caller looking for a second string behind
    // this one finds none.
    used = n;
    if (encoding == 1 || encoding == 2) {
        size_t i = 0;
        bool little = false;
        // Only FF FE is taken as a mark; FE FF is read as text, U+FEFF.
        if (encoding == 1 && n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
            little = true;
            i = 2;
        }
        // Holds a high surrogate until the next unit: D83D then DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = U+1F600. One still waiting at the terminator or at the end is dropped.
        uint32_t high = 0;
        for (; i + 1 < n; i += 2) {
            const uint32_t u = little ? uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 : uint32_t(p[i]) << 8 | p[i + 1];
            if (u == 0) {
                used = i + 2;
                break;
            }
            if (high) {
                // A high surrogate and what follows it: a pair, or both go.
                if (u >= 0xDC00 && u < 0xE000) appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (u & 0x3FF));
                high = 0;
                continue;
            }
            if (u >= 0xD800 && u < 0xDC00) {
                high = u;
                continue;
            }
            appendUtf8(out, u);
        }
        return out;
    }
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == 0) {
            used = i + 1;
            break;
        }
        // UTF-8 input is copied byte for byte; a Latin-1 byte is its own code point and may grow
        // to two bytes.
        if (encoding == 3) out += char(p[i]);
        else appendUtf8(out, p[i]);
    }
    return out;
}

// `out` is left untouched when the result is false.
bool readId3V1(const uint8_t* data, size_t length, Id3V1& out) {
    if (!data || length < 128) return false;
    const uint8_t* t = data + length - 128;
    if (t[0] != 'T' || t[1] != 'A' || t[2] != 'G') return false;
    out.title = v1Field(t + 3, 30);
    out.artist = v1Field(t + 33, 30);
    out.album = v1Field(t + 63, 30);
    out.year = v1Field(t + 93, 4);
    // Byte 125 zero: a 28-byte comment and the track number in byte 126.
    const bool track = t[125] == 0;
    out.comment = v1Field(t + 97, track ? 28 : 30);
    // The track is a binary byte written in decimal, so a 0 there gives "0", not an empty string.
    out.track = track ? std::to_string(t[126]) : std::string();
    out.genre = std::to_string(t[127]);
    return true;
}

uint8_t Id3Reader::byte() {
    if (pos_ >= end_) {
        // Staying at end_ + 1 keeps the overrun visible however many reads follow, so a caller can
        // read a whole group of fields and test pos_ > end_ once.
        pos_ = end_ + 1; // past the end: the caller sees a damaged frame
        return 0;
    }
    uint8_t b = data_[pos_++];
    // In a version 3 tag unsynchronisation covers every byte after the header.
    if (unsync_ && major_ == 3 && last_ == 0xFF && b == 0 && pos_ < end_) b = data_[pos_++];
    // Remembers the byte handed out, not a dropped 0: FF 00 E0 is returned as FF, E0.
    last_ = b;
    return b;
}

uint32_t Id3Reader::plain32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
}

uint32_t Id3Reader::synchsafe32() {
    uint8_t b[4];
    for (uint8_t& x : b) x = byte();
    return synchsafe(b);
}

// Needs just the first ten bytes and touches no reader state, so it can be called before the rest
// of the tag has arrived.
int64_t Id3Reader::declaredSize(const uint8_t* data, size_t length) {
    if (!data || length < 10 || std::memcmp(data, "ID3", 3) != 0) return -1;
    if (data[3] < 2 || data[3] > 4) return -1;
    // Only unsynchronisation, an extended header and a footer are known.
    if (data[5] & ~0xD0) return -1;
    return int64_t(synchsafe(data + 6)) + 10;
}

int64_t Id3Reader::readHeader(const uint8_t* data, size_t length) {
    // Cleared before the checks, so that after a failed or too early call nextFrame returns false
    // instead of reading an earlier buffer.
    data_ = nullptr;
    major_ = 4;
    const int64_t size = declaredSize(data, length);
    if (size < 0) return -1;
    if (int64_t(length) < size) return 0;
    const int major = data[3];
    const uint8_t flags = data[5];
    data_ = data;
    pos_ = 10;
    end_ = size_t(size);
    unsync_ = (flags & 0x80) != 0;
    major_ = major;
    last_ = 0;
    if ((flags & 0x40) && major >= 3) {
        // The extended header is skipped: in version 4 its size counts
        // itself, in version 3 it does not.
        uint32_t skip = major == 4 ? synchsafe32() : plain32();
        // The four size bytes are read already: a version 4 size of 12 leaves 8 to skip, a version
        // 3 size of 6 leaves all 6.
        skip = major == 4 ? (skip > 4 ? skip - 4 : 0) : skip;
        // The pos_ test ends the loop at the first overrun, so a huge declared size costs no more
        // than the tag's own length.
        for (uint32_t i = 0; i < skip && pos_ <= end_; ++i) byte();
    }
    return size;
}

bool Id3Reader::nextFrame(std::string& id, std::string& text) {
    // Version 2 tags (three-letter ids) give no frames.
    if (!data_ || major_ < 3) return false;
    for (;;) {
        if (pos_ + 10 > end_) return false;
        char name[5] = {};
        for (int i = 0; i < 4; ++i) name[i] = char(byte());
        if (name[0] == 0) return false; // padding
        // Version 4 frame sizes hold seven bits per byte, version 3 sizes are plain big-endian
        // numbers.
        const uint32_t size = major_ == 4 ? synchsafe32() : plain32();
        const uint8_t status = byte(), format = byte();
        // pos_ > end_ must be tested first, since the unsigned end_ - pos_ would wrap. The size
        // check also bounds the payload allocation below by the tag's length.
        if (pos_ > end_ || size > end_ - pos_) return false;
        size_t extra = 0;
        bool skip = false, compressed = false, unsync = false;
        uint32_t inflated = 0;
        std::vector<uint8_t> payload;
        if (major_ == 4) {
            // Unknown flag bits and encryption make the frame unreadable, but its bytes are still
            // consumed so that the next header is found.
            skip = (status & ~0x70) || (format & ~0x4F) || (format & 0x04);
            compressed = format & 0x08;
            unsync = unsync_ || (format & 0x02);
            // Optional fields ahead of the payload count in the frame size: format 0x41 has a
            // grouping byte and a four-byte length, so extra is 5. They are read in the order
            // below.
            if (format & 0x40) extra += 1;
            if (format & 0x04) extra += 1;
            if (format & 0x01) extra += 4;
            if (extra > size) return false;
            if (format & 0x40) byte(); // grouping
            if (format & 0x04) byte(); // encryption method
            if (format & 0x01) inflated = synchsafe32();
            // Its size counts the bytes as stored.
            payload.assign(data_ + pos_, data_ + pos_ + (size - extra));
            pos_ += size - extra;
            last_ = 0;
            if (unsync) resynchronise(payload);
        } else {
            skip = (status & ~0xE0) || (format & ~0xE0) || (format & 0x40);
            compressed = format & 0x80;
            if (compressed) extra += 4;
            if (format & 0x40) extra += 1;
            if (format & 0x20) extra += 1;
            if (extra > size) return false;
            if (compressed) inflated = plain32();
            // plain32 has consumed the first four of the extra bytes when the frame is compressed.
            for (size_t i = compressed ? 4 : 0; i < extra; ++i) byte();
            payload.resize(size - extra);
            for (uint8_t& b : payload) b = byte();
            // In version 3 the size counts bytes after the inserted zeros are dropped, so the
            // stored bytes can run past the end although the earlier size check passed.
            if (pos_ > end_) return false;
        }
        const std::string frame(name);
        const bool wanted = frame[0] == 'T' || frame[0] == 'W' || frame == "COMM";
        if (skip || !wanted) continue;
        if (compressed) {
            // The declared size is checked before memory is taken for it. A compressed version 4
            // frame without a length field has 0 here and ends the reading.
            if (inflated == 0 || inflated > kMaxFrame) return false;
            std::vector<uint8_t> out(inflated);
            uLongf got = inflated;
            // The frame must inflate to exactly its declared size; a shorter result counts as
            // damage too.
            if (uncompress(out.data(), &got, payload.data(), uLong(payload.size())) != Z_OK || got != inflated) return false;
            payload = std::move(out);
        }
        if (payload.empty()) continue;
        const uint8_t* p = payload.data();
        const size_t n = payload.size();
        size_t used = 0;
        const bool userDefined = frame.size() == 4 && frame.compare(1, 3, "XXX") == 0;
        if (frame[0] == 'W' && !userDefined) {
            // A URL frame is its ISO-8859-1 URL, with no encoding byte.
            text = id3Text(0, p, n, used);
        } else {
            const int encoding = p[0];
            // An unknown encoding drops this frame alone, because the cursor already stands at the
            // next one.
            if (encoding > 3) continue;
            size_t at = 1;
            if (frame == "COMM") {
                // One encoding byte and three language bytes come before the text.
                if (n < 4) continue; // no room for its language
                at = 4;
            }
            text = id3Text(encoding, p + at, n - at, used);
            if (frame == "COMM" || userDefined) {
                // A description, then the value.
                at += used;
                // The description is overwritten, so the caller gets the value. For COMM with 00
                // "eng" "ab" 00 "hi", `at` goes from 4 to 7 and the text is "hi". A WXXX value is
                // a Latin-1 URL whatever the encoding of its description.
                text = at < n ? id3Text(frame[0] == 'W' ? 0 : encoding, p + at, n - at, used) : std::string();
            }
        }
        id = frame;
        return true;
    }
}

} // namespace coreplayer
