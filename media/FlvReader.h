#pragma once
// FLV files and appended FLV bytes: the 9-byte file header and the tags that
// follow it (11-byte header, payload, 4-byte previous-tag size). The
// previous-tag sizes are skipped, not trusted: files in the wild carry wrong
// ones.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelmedia {

struct FlvTag {
    uint8_t type = 0;          // 8 audio, 9 video, 18 script data (0x20 bit: filtered)
    uint32_t timestamp = 0;    // 24 bits with the extension byte on top
    uint32_t streamId = 0;
    uint64_t position = 0;     // byte offset of the tag header in its input
    std::vector<uint8_t> data;
    // A copy a seek put back in front of the play (a decoder configuration
    // or the metadata again): the time of the message it copies; -1 for a
    // message as it arrived.
    int64_t savedTimestamp = -1;
    // Sound of another encoding begins here (a server's switch, a new
    // segment): its decoder starts afresh at this tag.
    bool freshSound = false;

    int kind() const; // 0 audio, 1 video, 2 data and everything else
    bool isAudio() const { return kind() == 0; }
    bool isVideo() const { return kind() == 1; }
    // Video: the frame type (1 key, 2 inter, 3 disposable, 5 command) and codec.
    int frameType() const { return data.empty() ? 0 : data[0] >> 4; }
    int videoCodec() const { return data.empty() ? 0 : data[0] & 15; }
    bool isKeyFrame() const { return isVideo() && frameType() == 1; }
    // The time at which a picture shows: AVC adds its composition offset.
    uint32_t presentationTime() const;
};

struct FlvHeader {
    bool hasAudio = false;
    bool hasVideo = false;
    uint32_t dataOffset = 9;
};

enum class FlvRead { kNeedMore, kOk, kBad };

// The file header at the front of data: kNeedMore under 9 bytes, kBad when
// it is not an FLV header.
FlvRead readFlvHeader(const uint8_t* data, size_t length, FlvHeader& out);

// One tag at the front of data (its header first): kNeedMore when the whole
// tag is not there yet; size is the bytes it takes with its previous-tag
// size.
FlvRead readFlvTag(const uint8_t* data, size_t length, FlvTag& out, size_t& size);

// Tags from bytes that arrive in pieces of any size: the same tags come out
// whatever the pieces. Keeps only the bytes of the tag not yet whole.
class FlvStreamParser {
public:
    // expectHeader: the next bytes begin with a file header.
    void reset(bool expectHeader);
    void push(const uint8_t* data, size_t length);
    // kOk with a tag; kNeedMore when the bytes so far hold no whole tag;
    // kBad when the header is not FLV (then nothing more comes until reset).
    FlvRead next(FlvTag& out);
    bool failed() const { return failed_; }
    const FlvHeader& header() const { return header_; }
    bool headerSeen() const { return headerSeen_; }
    // Bytes taken since the last reset.
    uint64_t consumed() const { return consumed_; }

private:
    std::vector<uint8_t> kept_;
    size_t keptPos_ = 0;
    uint64_t consumed_ = 0;
    uint64_t skip_ = 0;
    bool expectHeader_ = true;
    bool headerSeen_ = false;
    bool failed_ = false;
    FlvHeader header_;
    void compact();
};

} // namespace qelmedia
