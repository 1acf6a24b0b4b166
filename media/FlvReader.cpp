/*
 * Turns FLV bytes into tags, from one buffer or from pieces of arbitrary size. The stream parser
 * appends pushed bytes to a buffer, and next takes an expected file header and then one tag per
 * call from its front. A skip counter covers bytes that are not needed, even before they arrive.
 * After each push, next is to be called until it stops returning kOk; consumed_ counts the bytes
 * taken or skipped and so gives a tag its offset.
 */
#include "media/FlvReader.h"

#include <algorithm>
#include <cstring>

namespace qelmedia {

namespace {

uint32_t be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | be24(p + 1); }

} // namespace

int FlvTag::kind() const {
    // The mask drops the flag bits: 0x29 is video just like 9.
    switch (type & 0x1f) {
    case 8: return 0;
    case 9: return 1;
    default: return 2;
    }
}

uint32_t FlvTag::presentationTime() const {
    if (!isVideo() || videoCodec() != 7 || data.size() < 5)
        return timestamp;
    // A signed 24-bit number: 0xFFFFD8 reads as 16777176 and becomes -40, so a timestamp of 100
    // shows at 60.
    int32_t offset = int32_t(be24(data.data() + 2));
    if (offset & 0x800000)
        offset -= 0x1000000;
    return uint32_t(int64_t(timestamp) + offset);
}

FlvRead readFlvHeader(const uint8_t* data, size_t length, FlvHeader& out) {
    if (length < 9)
        return FlvRead::kNeedMore;
    if (data[0] != 'F' || data[1] != 'L' || data[2] != 'V')
        return FlvRead::kBad;
    out.hasAudio = data[4] & 4;
    out.hasVideo = data[4] & 1;
    out.dataOffset = be32(data + 5);
    // An offset inside the header itself cannot be: take the usual one.
    if (out.dataOffset < 9)
        out.dataOffset = 9;
    return FlvRead::kOk;
}

FlvRead readFlvTag(const uint8_t* data, size_t length, FlvTag& out, size_t& size) {
    if (length < 11)
        return FlvRead::kNeedMore;
    const uint32_t dataSize = be24(data + 1);
    // The four bytes behind the payload count in size but are not required here, so a tag comes
    // out before they arrive.
    if (length < 11 + size_t(dataSize))
        return FlvRead::kNeedMore;
    out.type = data[0];
    // The fourth byte is the highest: 00 00 10 01 gives 0x01000010.
    out.timestamp = be24(data + 4) | uint32_t(data[7]) << 24;
    out.streamId = be24(data + 8);
    out.data.assign(data + 11, data + 11 + dataSize);
    size = 11 + size_t(dataSize) + 4;
    return FlvRead::kOk;
}

void FlvStreamParser::reset(bool expectHeader) {
    kept_.clear();
    keptPos_ = 0;
    consumed_ = 0;
    skip_ = 0;
    expectHeader_ = expectHeader;
    failed_ = false;
    if (expectHeader)
        headerSeen_ = false;
}

void FlvStreamParser::compact() {
    if (keptPos_ == 0)
        return;
    kept_.erase(kept_.begin(), kept_.begin() + ptrdiff_t(keptPos_));
    keptPos_ = 0;
}

void FlvStreamParser::push(const uint8_t* data, size_t length) {
    if (failed_ || length == 0)
        return;
    // Bytes still to skip never need keeping.
    const size_t skipped = size_t(std::min<uint64_t>(skip_, length));
    // The skip applies to the new bytes only when no kept byte is unread; otherwise the kept ones
    // come first, and next skips them.
    if (keptPos_ == kept_.size() && skipped) {
        skip_ -= skipped;
        consumed_ += skipped;
        data += skipped;
        length -= skipped;
    }
    compact();
    kept_.insert(kept_.end(), data, data + length);
}

FlvRead FlvStreamParser::next(FlvTag& out) {
    if (failed_)
        return FlvRead::kBad;
    for (;;) {
        size_t avail = kept_.size() - keptPos_;
        if (skip_) {
            const size_t n = size_t(std::min<uint64_t>(skip_, avail));
            keptPos_ += n;
            consumed_ += n;
            skip_ -= n;
            if (skip_)
                return FlvRead::kNeedMore;
            continue;
        }
        const uint8_t* at = kept_.data() + keptPos_;
        if (expectHeader_) {
            FlvHeader h;
            FlvRead r = readFlvHeader(at, avail, h);
            if (r == FlvRead::kNeedMore)
                return r;
            if (r == FlvRead::kBad) {
                failed_ = true;
                kept_.clear();
                keptPos_ = 0;
                return r;
            }
            header_ = h;
            headerSeen_ = true;
            expectHeader_ = false;
            // dataOffset is at least 9 here, so the subtraction below cannot wrap; the usual 9
            // leaves 4 bytes to skip.
            keptPos_ += 9;
            consumed_ += 9;
            // The rest of the header and the first previous-tag size.
            skip_ = uint64_t(h.dataOffset) - 9 + 4;
            continue;
        }
        size_t size = 0;
        FlvRead r = readFlvTag(at, avail, out, size);
        if (r != FlvRead::kOk)
            return r;
        out.position = consumed_;
        // The previous-tag size may not have arrived yet: skip it later.
        const size_t body = size - 4;
        keptPos_ += body;
        consumed_ += body;
        skip_ = 4;
        return FlvRead::kOk;
    }
}

} // namespace qelmedia
