/*
 * Wraps image and MP3 bytes in uncompressed SWF movies built in memory with SWFWriter. For an
 * image, the pixel size is read from its header first; turned into twips, it sets the stage and
 * the placed bitmap or shape, while the image bytes are copied in unchanged. A whole MP3 is
 * scanned for its first frame and sample count, then stored as one sound. A streamed MP3 passes
 * through a ring that keeps partial frames between convert() calls, so the returned pieces must be
 * joined in call order, with finish() last. Both sound paths take frame lengths from
 * parseMp3FrameHeader.
 */
#include "player/movie/SyntheticMovie.h"

#include <algorithm>
#include <cmath>

#include "player/movie/ByteRing.h"
#include "player/movie/SWFWriter.h"
#include "render/bitmap/JpegXrImageReader.h"

namespace coreplayer {

namespace {

uint32_t be16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

// Walks the JPEG segments from the start-of-image marker until a frame header gives the size. No
// pixel data is decoded.
bool jpegSize(const uint8_t* d, int32_t n, uint32_t* w, uint32_t* h) {
    int32_t i = 0;
    // An erroneous end-of-image and start-of-image may lead the data.
    while (i + 1 < n && !(d[i] == 0xFF && d[i + 1] == 0xD8)) ++i;
    // When no start marker was found, i now lies past the end, so the loop below does not run and
    // the result is false.
    i += 2;
    while (i + 3 < n) {
        if (d[i] != 0xFF) return false;
        const uint8_t marker = d[i + 1];
        // Extra 0xFF bytes may pad the space before a marker; step over one at a time.
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        // These markers stand alone with no length field. Accepting another start-of-image here
        // also copes with FF D9 FF D8 FF D8, where the search above stops at the first FF D8.
        if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker, so a value below 2 is malformed.
        // A length of 16 moves the walk on by 18 bytes.
        const int32_t length = static_cast<int32_t>(be16(d + i + 2));
        if (length < 2) return false;
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditioning), whose contents would be misread as a size.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Marker, length and precision take 5 bytes, then height and width take 2 each, height
            // first.
            if (i + 9 > n) return false;
            *h = be16(d + i + 5);
            *w = be16(d + i + 7);
            return *w > 0 && *h > 0;
        }
        i += 2 + length;
    }
    return false;
}

} // namespace

// The outputs may already be written when a check fails, so use them only after a true result.
bool readImageSize(SyntheticImage type, const uint8_t* data, int32_t length, uint32_t* width, uint32_t* height) {
    if (!data || length <= 0) return false;
    switch (type) {
    case SyntheticImage::Jpeg: return jpegSize(data, length, width, height);
    case SyntheticImage::Png:
        // An 8-byte signature and the 8-byte length and type of the first chunk come before the
        // big-endian width at 16 and height at 20.
        if (length < 24) return false;
        *width = be32(data + 16);
        *height = be32(data + 20);
        return *width > 0 && *height > 0 && *width < 0x80000000u && *height < 0x80000000u;
    case SyntheticImage::Gif:
        // The little-endian screen size follows the 6-byte signature and version.
        if (length < 10) return false;
        *width = static_cast<uint32_t>(data[6] | data[7] << 8);
        *height = static_cast<uint32_t>(data[8] | data[9] << 8);
        return true;
    case SyntheticImage::JpegXr: {
        JpegXrImageReader reader(data, static_cast<size_t>(length));
        // The reader's own limits are raised out of the way, as this only reports the size;
        // buildSyntheticImageMovie compares it with maxBitmapSide.
        reader.setMaxSide(0x7FFFFFFF);
        reader.setMaxPixelBytes(SIZE_MAX);
        if (!reader.readHeader()) return false;
        *width = static_cast<uint32_t>(reader.width());
        *height = static_cast<uint32_t>(reader.height());
        return true;
    }
    }
    return false;
}

uint32_t maxBitmapSide(int contentVersion) {
    if (contentVersion >= 13) return 107374182;
    // Versions 10 to 12 fall through to 8192.
    if (contentVersion < 10) return 2880;
    return 8192;
}

std::vector<uint8_t> buildSyntheticImageMovie(SyntheticImage type, const uint8_t* data, int32_t length,
                                              int contentVersion, bool forLoader, double deblocking) {
    uint32_t pw = 0, ph = 0;
    if (!readImageSize(type, data, length, &pw, &ph)) return {};
    // A JPEG XR image the content may not make is refused; a JPEG is cut.
    if (type == SyntheticImage::JpegXr && (pw > maxBitmapSide(contentVersion) || ph > maxBitmapSide(contentVersion)))
        return {};
    if (type == SyntheticImage::Jpeg) {
        // Only the stage and the drawn area shrink; the embedded JPEG keeps its full size. A 4000
        // pixel wide image in version 9 content gets 2880 pixels, or 57600 twips.
        pw = std::min(pw, maxBitmapSide(contentVersion));
        ph = std::min(ph, maxBitmapSide(contentVersion));
    }
    // Twips must fit the bit fields of a RECT.
    const int32_t w = static_cast<int32_t>(std::min<uint64_t>(pw * uint64_t(20), 0x3FFFFFFF));
    // The product is formed in 64 bits so that a huge side is capped instead of wrapping. A side
    // of 50 pixels gives 1000 twips.
    const int32_t h = static_cast<int32_t>(std::min<uint64_t>(ph * uint64_t(20), 0x3FFFFFFF));
    // Version 5 content gives a version 9 movie for the loader and a version 6 movie otherwise;
    // version 10 content gives 10 in both cases.
    int version;
    if (forLoader)
        version = contentVersion < 9 ? 9 : contentVersion;
    else
        version = contentVersion < 7 ? 6 : contentVersion;
    static const uint8_t kMarker[4] = {0xFF, 0xD9, 0xFF, 0xD8};
    const bool jpeg = type == SyntheticImage::Jpeg;
    SWFWriter s;
    s.writeBytes(reinterpret_cast<const uint8_t*>("FWS"), 3);
    s.writeU8(static_cast<uint32_t>(version));
    // Room for the file length, known only when all tags are written; it is filled in at the end.
    s.writeU32(0);
    s.writeRect(0, w, 0, h);
    // The frame rate is 8.8 fixed point: 3072 / 256 = 12 frames per second. The frame count
    // follows.
    s.writeU16(3072);
    s.writeU16(1);
    if (forLoader) {
        // The file attributes tag, with the ActionScript 3 flag set.
        s.beginTag(69, true);
        s.writeU32(8);
        s.endTag();
        s.beginTag(90, true);
        s.writeU16(1);
        // The alpha offset counts the image bytes after the deblocking field,
        // as the tag reader takes it: no alpha data follows them.
        s.writeU32(static_cast<uint32_t>(length) + (jpeg ? 4 : 0));
        // The deblocking strength is 8.8 fixed point too, so 0.5 is written as 128.
        s.writeU16(static_cast<uint32_t>(std::lrint(deblocking * 256)) & 0xFFFF);
        if (jpeg) s.writeBytes(kMarker, 4);
        s.writeBytes(data, static_cast<size_t>(length));
        s.endTag();
        s.beginTag(85, false);
        s.writeU16(1);
        s.writeU16(1);
        s.writeRect(0, w, 0, h);
        s.endTag();
    } else {
        s.beginTag(21, true);
        s.writeU16(1);
        if (jpeg) s.writeBytes(kMarker, 4);
        s.writeBytes(data, static_cast<size_t>(length));
        s.endTag();
        s.beginTag(2, true);
        s.writeU16(2);
        s.writeRect(0, w, 0, h);
        s.writeU8(2);
        // Both values are clipped bitmap fills; 0x43, used from version 8 on, is the one without
        // smoothing.
        const uint32_t fillType = version < 8 ? 0x41 : 0x43;
        s.writeU8(fillType); s.writeU16(0xFFFF); s.writeScaleMatrix();
        s.writeU8(fillType); s.writeU16(1); s.writeScaleMatrix();
        s.writeU8(0);
        // Two bits for each fill index and none for line indices. The style change below must
        // write its fill index in exactly two bits.
        s.writeU8(0x20);
        // A style change: move to (w, h) with fill style 1 = the bitmap.
        const int moveBits = std::max(SWFWriter::signedBits(w), SWFWriter::signedBits(h));
        // The six flags are: not an edge, no new styles, no line style, fill style 1 present, no
        // fill style 0, move present. The fields after them must match these flags.
        s.writeBits(0, 1); s.writeBits(0, 1); s.writeBits(0, 1); s.writeBits(1, 1); s.writeBits(0, 1); s.writeBits(1, 1);
        // One width serves both coordinates. The twips cap matters here: 0x3FFFFFFF needs 31 bits
        // with its sign, the most a 5-bit count can state.
        s.writeBits(moveBits, 5);
        s.writeBits(w, moveBits);
        s.writeBits(h, moveBits);
        // Index 2 picks the second fill in the array, the one that names character 1.
        s.writeBits(2, 2);
        // From (w, h) the pen goes to (0, h), (0, 0), (w, 0) and back to (w, h). The outline must
        // close for the fill to cover the rectangle.
        s.writeStraightEdge(-w, false);
        s.writeStraightEdge(-h, true);
        s.writeStraightEdge(w, false);
        s.writeStraightEdge(h, true);
        // Six zero bits end the shape records.
        s.writeBits(0, 6);
        s.endTag();
        s.beginTag(26, false);
        // The flag says that only a character id follows the depth: shape 2 goes to depth 1.
        s.writeU8(0x02);
        s.writeU16(1);
        s.writeU16(2);
        s.endTag();
    }
    s.beginTag(1, false);
    s.endTag();
    std::vector<uint8_t>& out = s.bytes();
    const uint32_t total = static_cast<uint32_t>(out.size());
    // The length goes in little-endian order over the four zero bytes behind the signature and
    // version. A total of 0x1234 is stored as 34 12 00 00.
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    // out refers to the writer's own buffer, so a plain return would copy it.
    return std::move(out);
}

bool parseMp3FrameHeader(const uint8_t* p, int32_t available, Mp3FrameInfo& out) {
    out = Mp3FrameInfo();
    // A header starts with eleven set bits; these occur in other data as well, so callers that
    // search also check the header that follows.
    if (!p || available < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const int version = (p[1] >> 3) & 3; // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
    const int layer = 4 - ((p[1] >> 1) & 3); // 1, 2, 3 (4: reserved)
    const int rateIndex = p[2] >> 4;
    const int freqIndex = (p[2] >> 2) & 3;
    // Besides the reserved values this refuses rate index 0, the free format, because its frame
    // length cannot be computed from the header.
    if (version == 1 || layer == 4 || rateIndex == 0 || rateIndex == 15 || freqIndex == 3) return false;
    static const int16_t kRates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    static const int32_t kFreqs[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int32_t bitrate = kRates[mpeg1 ? 0 : 1][layer - 1][rateIndex] * 1000;
    // MPEG 2 halves the base rate and MPEG 2.5 quarters it: 44100, 22050, 11025.
    const int32_t rate = kFreqs[freqIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int32_t pad = (p[2] >> 1) & 1;
    if (layer == 1) {
        out.bytes = (12 * bitrate / rate + pad) * 4;
        out.samples = 384;
    } else {
        const int32_t perFrame = layer == 3 && !mpeg1 ? 72 : 144;
        // The factor is samples per frame divided by 8. Bytes FF FB 90 mean MPEG 1 layer III at
        // 128 kbps and 44100 Hz: 144 * 128000 / 44100 gives 417 bytes, or 418 with padding.
        out.bytes = perFrame * bitrate / rate + pad;
        out.samples = layer == 3 && !mpeg1 ? 576 : 1152;
    }
    out.sampleRate = rate;
    out.version = mpeg1 ? 0 : version == 2 ? 1 : 2;
    // This is the index of the sampling frequency, not the bitrate index held in the local
    // rateIndex.
    out.rateIndex = freqIndex;
    out.channels = (p[3] >> 6) == 3 ? 1 : 2;
    out.durationMs = float(out.samples) * 1000.0f / float(rate);
    return out.bytes > 4;
}

std::vector<uint8_t> buildSyntheticSoundMovie(const uint8_t* data, int32_t length, int version) {
    if (!data || length <= 0) return {};
    // The first frame: its header is valid and so is the next one's, or it
    // ends the data exactly.
    int32_t first = -1;
    Mp3FrameInfo f;
    for (int32_t i = 0; i + 4 <= length && first < 0; ++i) {
        if (!parseMp3FrameHeader(data + i, length - i, f)) continue;
        const int64_t next = int64_t(i) + f.bytes;
        Mp3FrameInfo g;
        if (next == length || (next + 4 <= length && parseMp3FrameHeader(data + next, int32_t(length - next), g)))
            first = i;
    }
    // With no confirmed frame the data is kept from its first byte, and the loop below counts
    // whatever frames parse there, possibly none.
    if (first < 0) first = 0;
    int64_t samples = 0;
    int32_t lastRate = 44100;
    for (int64_t at = first; at + 4 <= length;) {
        // Counting stops at the first bad or cut-off frame, but the bytes behind it are still
        // stored in the movie.
        if (!parseMp3FrameHeader(data + at, int32_t(length - at), f) || at + f.bytes > length) break;
        samples += f.samples;
        lastRate = f.sampleRate;
        at += f.bytes;
    }
    SWFWriter s;
    s.writeBytes(reinterpret_cast<const uint8_t*>("FWS"), 3);
    s.writeU8(static_cast<uint32_t>(std::clamp(version, 6, 255)));
    s.writeU32(0);
    s.writeRect(0, 20, 0, 20);
    s.writeU16(3072);
    s.writeU16(1);
    s.beginTag(1022, true);
    s.writeU16(1);
    s.writeBits(2, 4); // MP3
    s.writeBits(3, 2); // 44 kHz
    s.writeBits(1, 1); // 16-bit
    s.writeBits(1, 1); // stereo
    s.flushBits();
    // The count is stated at 44.1 kHz whatever the source rate: ten frames of 576 samples at 22050
    // Hz are 5760 samples, written as 11520.
    s.writeU32(static_cast<uint32_t>(static_cast<double>(samples) * (44100.0 / lastRate) + 0.5));
    s.writeU16(0); // seek samples
    s.writeBytes(data + first, static_cast<size_t>(length - first));
    s.endTag();
    // A frame and an end, so that the movie reads as complete.
    s.beginTag(1, false);
    s.endTag();
    s.beginTag(0, false);
    s.endTag();
    std::vector<uint8_t>& out = s.bytes();
    const uint32_t total = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    return std::move(out);
}

Mp3StreamConverter::Mp3StreamConverter(int version) : version_(version), ring_(new ByteRing(kRingSize)) {}

// Defined here because the header only declares ByteRing, and unique_ptr needs the full type to
// delete it.
Mp3StreamConverter::~Mp3StreamConverter() = default;

int32_t Mp3StreamConverter::frameAtStart(bool inputLeft, Mp3FrameInfo& info) const {
    const int32_t have = ring_->used();
    if (have < 4) return 0;
    uint8_t head[4];
    ring_->peek(0, head, 4);
    if (!parseMp3FrameHeader(head, 4, info)) return -1;
    if (have < info.bytes) return 0;
    // A frame counts as real only if another header follows it, so a 417-byte frame normally waits
    // for 421 bytes. This keeps chance sync bits inside other data from being taken as sound.
    if (have >= info.bytes + 4) {
        Mp3FrameInfo next;
        ring_->peek(info.bytes, head, 4);
        return parseMp3FrameHeader(head, 4, next) ? info.bytes : -1;
    }
    // The frame ends the data so far: taken only when this chunk has no more.
    return have == info.bytes && !inputLeft ? info.bytes : 0;
}

std::vector<uint8_t> Mp3StreamConverter::convert(const uint8_t* data, int32_t length) {
    SWFWriter s;
    bool wroteHeader = false;
    int32_t framesHere = 0;
    double durationHere = 0;
    std::vector<uint8_t> frame;
    // Each pass puts a piece in and takes the whole frames out; the last
    // pass knows no input is left.
    while (length > 0) {
        const int32_t piece = std::min({length, kPieceSize, ring_->freeSpace()});
        if (piece > 0 && ring_->write(data, piece) == piece) {
            data += piece;
            length -= piece;
        }
        bool progress = piece > 0;
        for (;;) {
            Mp3FrameInfo f;
            // length has already dropped by this piece, so the flag tells whether the current
            // chunk holds more behind it.
            const int32_t n = frameAtStart(length > 0, f);
            if (n < 0) {
                // Resynchronises one byte at a time, which also steps over leading tags.
                ring_->skip(1);
                progress = true;
                continue;
            }
            if (n == 0) break;
            // A 320 kbps layer III frame at 44100 Hz has at most 1045 bytes and passes; at 32000
            // Hz it has 1440 and is dropped.
            if (n > kMaxFrameBytes) {
                // Too long for a stream block: dropped. The search goes on
                // at once, so the frames behind it never wait for input that
                // may not come.
                ring_->skip(kMaxFrameBytes);
                progress = true;
                continue;
            }
            frame.resize(static_cast<size_t>(n));
            ring_->read(frame.data(), n, true);
            progress = true;
            // The division's remainder is carried to the next frame so that rounding does not add
            // up. Frames of 1152 samples at 48000 Hz are 1058.4 each at 44.1 kHz and come out as
            // 1058, 1058, 1059, 1058, 1059: exactly 5292 for five.
            const int64_t total = sampleRemainder_ + int64_t(f.samples) * 44100;
            const uint32_t samples44 = static_cast<uint32_t>(total / f.sampleRate);
            sampleRemainder_ = total % f.sampleRate;
            const bool first = !started_;
            if (first) {
                frames_ = 0;
                // Versions other than 7 and 8 become 6, higher ones included.
                const int version = version_ == 8 ? 8 : version_ == 7 ? 7 : 6;
                s.writeBytes(reinterpret_cast<const uint8_t*>("FWS"), 3);
                s.writeU8(static_cast<uint32_t>(version));
                s.writeU32(0);
                s.writeRect(0, 200, 0, 200);
                s.writeU16(3072); // patched below
                s.writeU16(1000);
                s.beginTag(18, true);
                // The same format is written twice, for playback and for the stream: 44 kHz,
                // 16-bit, stereo.
                for (int i = 0; i < 2; ++i) {
                    s.writeBits(2, 4);
                    s.writeBits(3, 2);
                    s.writeBits(1, 1);
                    s.writeBits(1, 1);
                }
                s.writeU16(samples44 & 0xFFFF);
                s.writeU16(0);
                s.endTag();
                wroteHeader = true;
            }
            // The frame is shown before its block is written, so a block belongs to the movie
            // frame that the next pass, or finish(), closes.
            s.beginTag(1, false);
            s.endTag();
            for (int block = first ? 0 : 1; block < 2; ++block) {
                // The first frame is led by a block of silence of its length.
                s.beginTag(19, true);
                s.writeU16(samples44 & 0xFFFF);
                s.writeU16(samples44 & 0xFFFF);
                if (block == 0) {
                    const std::vector<uint8_t> zeros(frame.size(), 0);
                    s.writeBytes(zeros.data(), zeros.size());
                } else {
                    s.writeBytes(frame.data(), frame.size());
                }
                s.endTag();
            }
            started_ = true;
            ++frames_;
            // Counted per call, apart from the running totals, because the frame rate is taken
            // from this chunk alone.
            ++framesHere;
            const double ms = 1000.0 * f.samples / f.sampleRate;
            durationMs_ += ms;
            durationHere += ms;
        }
        if (!progress) {
            // Nothing fits and nothing goes (frames are far shorter than the
            // ring, so only damage gets here): the oldest byte makes room.
            ring_->skip(1);
        }
    }
    std::vector<uint8_t>& out = s.bytes();
    // Only the chunk that wrote the header may be patched; later chunks begin with tags, which
    // this would overwrite.
    if (wroteHeader && durationHere > 0) {
        // The rate is cut to whole frames per second before the shift: 26.12 ms per frame is
        // 38.28, stored as 38 << 8.
        const uint32_t rate = static_cast<uint32_t>(framesHere * 1000.0 / durationHere) << 8;
        out[17] = static_cast<uint8_t>(rate);
        out[18] = static_cast<uint8_t>(rate >> 8);
    }
    return std::move(out);
}

std::vector<uint8_t> Mp3StreamConverter::finish() {
    if (!started_) return {};
    SWFWriter s;
    s.beginTag(1, false);
    s.endTag();
    s.beginTag(0, false);
    s.endTag();
    return std::move(s.bytes());
}

} // namespace coreplayer
