/*
 * Turns a message into numbered fragments and their wire form, and on the receiving side joins
 * fragments into messages again. The free functions keep no state: what cutStreamMessage() makes
 * goes through encodeStreamFragment(), and what decodeStreamFragment() yields fits
 * StreamReassembler::store(), after which deliver() hands over what is complete. In the
 * reassembler next_ is the next index to deliver and lowWater_ the index up to which everything
 * was dropped; both only rise. Delivered fragments stay held until dropThrough() removes them.
 */
#include "net/rtmfp/StreamFragments.h"

#include <algorithm>

namespace coreplayer::rtmfp {

namespace {

// A VLU carries 7 bits a byte, so 64 bits take at most 10 bytes.
void putVlu(Bytes& out, uint64_t v) {
    uint8_t b[10];
    int n = encodeVlu(v, b);
    out.insert(out.end(), b, b + n);
}

// The length written first counts the type's bytes as well as the value's: option 3 with the value
// 8000 becomes 3, 3 and two value bytes. An option without a value thus has length 1 and is not
// mistaken for the zero length that ends a list.
void putOption(Bytes& out, uint64_t type, const uint8_t* value, size_t length) {
    uint8_t t[10];
    int n = encodeVlu(type, t);
    putVlu(out, uint64_t(n) + length);
    out.insert(out.end(), t, t + n);
    if (length)
        out.insert(out.end(), value, value + length);
}

void putVluOption(Bytes& out, uint64_t type, uint64_t value) {
    uint8_t v[10];
    putOption(out, type, v, size_t(encodeVlu(value, v)));
}

// Saturates rather than cutting off the high bits, which would turn 0x100000000 into 0.
uint32_t clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); }

} // namespace

// c = ceil(length / 1024) pieces of length / c bytes, one more whenever the
// running sum of the remainders passes c; the piece that starts with 1024
// or fewer bytes left takes them all.
std::vector<StreamFragment> cutStreamMessage(const uint8_t* bytes, size_t length, uint64_t firstIndex) {
    // For 3071 bytes c is 3, base 1023 and extra 2: the pieces are 1023, then 1024 (the sum
    // reaches 4 and passes 3), then the 1024 left. The minimum of 1 avoids a division by zero for
    // an empty message, for which the do loop still makes one fragment.
    size_t c = std::max<size_t>(1, (length + 1023) / 1024);
    size_t base = length / c, extra = length % c, sum = 0, at = 0;
    std::vector<StreamFragment> out;
    out.reserve(c);
    do {
        size_t left = length - at, n = left;
        if (left > 1024) {
            n = base;
            sum += extra;
            if (sum > c) {
                ++n;
                sum -= c;
            }
        }
        StreamFragment f;
        f.index = firstIndex + out.size();
        f.data.assign(bytes + at, bytes + at + n);
        out.push_back(std::move(f));
        at += n;
    } while (at < length);
    // Done after the cut, when the number of pieces is known. Three pieces get the flags 0x30,
    // 0x10 and 0 with 2, 1 and 0 remaining; a single piece gets 0x20.
    for (size_t i = 0; i < out.size(); ++i) {
        bool first = i == 0, last = i + 1 == out.size();
        out[i].flags = uint8_t((first ? streamflag::kFirst : 0) | (last ? 0 : streamflag::kMore));
        out[i].remaining = out.size() - 1 - i;
    }
    return out;
}

Bytes encodeStreamFragment(const StreamFragment& f) {
    Bytes out(1, f.flags);
    putVlu(out, f.index);
    // The decoder learns from kMore whether this field is there, so flag and field go together.
    // The data has no length of its own and runs to the end of the message.
    if (f.flags & streamflag::kMore)
        putVlu(out, f.remaining);
    out.insert(out.end(), f.data.begin(), f.data.end());
    return out;
}

bool decodeStreamFragment(const uint8_t* bytes, size_t length, StreamFragment& out) {
    if (!bytes || length == 0)
        return false;
    const uint8_t *p = bytes + 1, *end = bytes + length;
    // The reset leaves remaining at 0 when kMore is not set. After a false return the fragment may
    // be partly filled.
    out = StreamFragment{};
    out.flags = bytes[0];
    int n = decodeVlu64(p, &out.index, end);
    if (!n)
        return false;
    p += n;
    if (out.flags & streamflag::kMore) {
        n = decodeVlu64(p, &out.remaining, end);
        if (!n)
            return false;
        p += n;
    }
    out.data.assign(p, end);
    return true;
}

Bytes encodeStreamHeader(const StreamHeader& h) {
    Bytes out(1, streammsg::kHeader);
    if (h.hasKey)
        putOption(out, 0, h.key.data(), h.key.size());
    putOption(out, 1, h.streamId.data(), h.streamId.size());
    if (h.pushNeighbours)
        putOption(out, 2, nullptr, 0);
    if (h.sendToAll)
        putOption(out, 6, nullptr, 0);
    putVluOption(out, 3, h.windowMs);
    putVluOption(out, 4, h.idleTimeoutMs);
    putVluOption(out, 5, h.availabilityPeriodMs);
    putVluOption(out, 7, h.fetchPeriodMs);
    // No end marker is written, as the decoder also stops where the bytes end.
    return out;
}

bool decodeStreamHeader(const uint8_t* bytes, size_t length, StreamHeader& out) {
    if (!bytes || length == 0 || bytes[0] != streammsg::kHeader)
        return false;
    out = StreamHeader{};
    bool haveId = false;
    const uint8_t *p = bytes + 1, *end = bytes + length;
    while (p < end) {
        Option o;
        if (!nextOption(p, end, o))
            return false;
        if (o.marker)
            break; // a zero-length option ends the list
        uint64_t v = 0;
        // These types carry a VLU. Types 2 and 6 count by their presence alone, and a value they
        // bring is ignored.
        bool number = o.type >= 3 && o.type <= 7 && o.type != 6;
        if (number && (o.length == 0 || !decodeVlu64(o.value, &v, o.value + o.length)))
            return false;
        switch (o.type) {
        case 0:
            out.hasKey = true;
            out.key.assign(o.value, o.value + o.length);
            break;
        case 1:
            if (haveId)
                return false;
            haveId = true;
            out.streamId.assign(o.value, o.value + o.length);
            break;
        case 2: out.pushNeighbours = true; break;
        case 6: out.sendToAll = true; break;
        case 3: out.windowMs = std::max(StreamHeader::kShortestWindowMs, clamp32(v)); break;
        case 4: out.idleTimeoutMs = std::min(StreamHeader::kLongestIdleTimeoutMs, clamp32(v)); break;
        case 5: out.availabilityPeriodMs = clamp32(v); break;
        case 7: out.fetchPeriodMs = clamp32(v); break;
        default: break; // later types are skipped
        }
    }
    return haveId;
}

Bytes encodeStreamAvailability(const RangeSet& have, uint64_t windowStart) {
    Bytes out(1, streammsg::kAvailability);
    RangeSet shown;
    shown.addAll(&have);
    // Works on a copy because the caller's set must stay whole. Index 0 always goes too, and the
    // decoder reads a highest index of 0 as nothing held.
    shown.remove(0, windowStart);
    if (shown.isEmpty())
        return out;
    uint64_t h = shown.highest();
    putVlu(out, h);
    // With 5, 6, 8 and 10 held, H is 10 and low is 5, so one byte covers 5 to 9: 8 sets bit 1, 6
    // bit 3 and 5 bit 4, which gives 0x1A.
    uint64_t low = std::max(shown.lowest(), h > kAvailabilityBits ? h - kAvailabilityBits : 1);
    if (low >= h)
        return out;
    Bytes bitmap(size_t((h - low + 7) / 8), 0);
    for (const auto& r : shown.ranges()) {
        // H is left out here because it was sent as a number. A range wholly below low ends up
        // with from above to and sets no bit.
        uint64_t from = std::max(r.low, low), to = std::min(r.high, h - 1);
        for (uint64_t n = from; n <= to && from <= to; ++n) {
            uint64_t i = h - 1 - n;
            bitmap[size_t(i / 8)] |= uint8_t(1u << (i % 8));
        }
    }
    out.insert(out.end(), bitmap.begin(), bitmap.end());
    return out;
}

bool decodeStreamAvailability(const uint8_t* bytes, size_t length, RangeSet& out, uint64_t& highest) {
    out.clear();
    highest = 0;
    if (!bytes || length == 0 || bytes[0] != streammsg::kAvailability)
        return false;
    const uint8_t *p = bytes + 1, *end = bytes + length;
    if (p == end)
        return true;
    uint64_t h = 0;
    int n = decodeVlu64(p, &h, end);
    if (!n)
        return false;
    p += n;
    if (h == 0)
        return true;
    highest = h;
    out.add(h, h);
    // Bit i stands for H - 1 - i: at most H - 1 bits mean anything.
    uint64_t bits = std::min<uint64_t>(uint64_t(end - p) * 8, h - 1);
    uint64_t runHigh = 0, runLow = 0;
    bool inRun = false;
    // Neighbouring set bits are gathered into one range, and since the indices fall as i rises,
    // the first bit of a run is its high end. The byte 0x1A under H 10 gives 8 to 8, then 5 to 6.
    for (uint64_t i = 0; i < bits; ++i) {
        uint64_t index = h - 1 - i;
        if (p[i / 8] & (1u << (i % 8))) {
            if (!inRun)
                runHigh = index;
            runLow = index;
            inRun = true;
        } else if (inRun) {
            out.add(runLow, runHigh);
            inRun = false;
        }
    }
    // A run that reaches the last bit has no clear bit after it to close it.
    if (inRun)
        out.add(runLow, runHigh);
    return true;
}

// The pointer leads into the map: adding other fragments leaves it good, dropping this one does
// not.
const StreamFragment* StreamReassembler::fragment(uint64_t index) const {
    auto it = fragments_.find(index);
    return it == fragments_.end() ? nullptr : &it->second;
}

// Keeps bytes_ and have_ in step with the map. The entry itself goes last, because the lines
// before still read it.
void StreamReassembler::erase(std::map<uint64_t, StreamFragment>::iterator it) {
    bytes_ -= it->second.data.size();
    have_.remove(it->first, it->first);
    fragments_.erase(it);
}

int StreamReassembler::store(const StreamFragment& f) {
    if (f.index == 0 || ended_)
        return -1;
    // Kept after delivery (for neighbours that lack it): a duplicate.
    if (fragments_.count(f.index))
        return 1;
    if (f.index <= lowWater_ || f.index < next_)
        return -1;
    bytes_ += f.data.size();
    fragments_.emplace(f.index, f);
    have_.add(f.index, f.index);
    highest_ = std::max(highest_, f.index);
    // Bounded: beyond the limits the oldest fragments go.
    if (fragments_.size() > kMaxFragments && highest_ > kMaxFragments)
        dropThrough(highest_ - kMaxFragments - 1);
    // Drops one oldest fragment at a time, delivered or not, and dropThrough() moves next_ along
    // with it. The last fragment left is kept whatever its size.
    while (bytes_ > kMaxBytes && fragments_.size() > 1)
        dropThrough(fragments_.begin()->first);
    // The trimming may have hit the new fragment itself if it was the oldest, and the caller then
    // hears that it was refused.
    return fragments_.count(f.index) ? 0 : -1;
}

void StreamReassembler::startBy(uint64_t index) {
    if (started_ || ended_ || index <= lowWater_ || index < next_)
        return;
    started_ = true;
    // Told 10 while holding only 12, delivery waits for 10; with 8 held it starts at 8.
    next_ = fragments_.empty() ? index : std::min(index, fragments_.begin()->first);
}

void StreamReassembler::deliver(const Deliver& to) {
    if (fragments_.empty() || ended_)
        return;
    if (!started_) {
        // A subscriber starts with the oldest fragment it has.
        started_ = true;
        next_ = std::max(next_, fragments_.begin()->first);
    }
    for (;;) {
        auto it = fragments_.find(next_);
        if (it == fragments_.end())
            return;
        const StreamFragment& first = it->second;
        if (!(first.flags & streamflag::kFirst)) {
            // The middle of a message whose start is gone: skipped with
            // the fragments that follow it.
            uint64_t skip = first.flags & streamflag::kMore ? first.remaining : 0;
            next_ = skip >= UINT64_MAX - next_ ? UINT64_MAX : next_ + skip + 1;
            continue;
        }
        // The message's run: consecutive fragments up to one with nothing
        // remaining.
        uint64_t count = 1;
        bool end = first.flags & streamflag::kEnd, complete = !(first.flags & streamflag::kMore);
        auto last = it;
        while (!complete) {
            auto follower = fragments_.find(next_ + count);
            // next_ still points at the message's start, so the next call goes through the whole
            // run again.
            if (follower == fragments_.end())
                return; // not complete yet
            if (follower->second.flags & streamflag::kFirst) {
                // A new message before this one ended: this one is broken.
                break;
            }
            end = end || (follower->second.flags & streamflag::kEnd);
            complete = !(follower->second.flags & streamflag::kMore);
            last = follower;
            ++count;
        }
        if (!complete) {
            // Lands on the fragment that starts the new message: with a start at 4, a follower at
            // 5 and another start at 6, count is 2.
            next_ += count;
            continue;
        }
        Bytes message;
        // Every index up to last was found held, so stepping through the ordered map meets them
        // without a gap.
        for (auto f = it;; ++f) {
            message.insert(message.end(), f->second.data.begin(), f->second.data.end());
            if (f == last)
                break;
        }
        uint64_t firstIndex = next_;
        // Moved on before the callback, which therefore sees nextToDeliver() past this message. No
        // iterator is used after the callback, as the loop looks next_ up afresh.
        next_ += count;
        // An empty message with the end flag is a bare end marker; without that flag it is a real
        // message and is delivered. Data in an end fragment still goes out before the stream
        // counts as ended.
        if (!(first.flags & streamflag::kNoData) && !(message.empty() && end))
            to(message, firstIndex, count);
        if (end) {
            ended_ = true;
            return;
        }
    }
}

// Moves delivery only: fragments already held up to the index stay available through fragment()
// and have(). Setting started_ keeps deliver() from jumping ahead to the oldest fragment held.
void StreamReassembler::skipPast(uint64_t index) {
    started_ = true;
    if (index >= next_)
        next_ = index == UINT64_MAX ? UINT64_MAX : index + 1;
}

// Leaves started_ alone, unlike skipPast(), so a stream not yet being delivered can still begin
// with the oldest fragment left.
void StreamReassembler::dropThrough(uint64_t index) {
    lowWater_ = std::max(lowWater_, index);
    while (!fragments_.empty() && fragments_.begin()->first <= index)
        erase(fragments_.begin());
    if (next_ <= index)
        next_ = index == UINT64_MAX ? UINT64_MAX : index + 1;
}

} // namespace coreplayer::rtmfp
