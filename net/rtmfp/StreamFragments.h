#pragma once
// The parts of a group's multicast stream that need no flows or timers: a
// published message cut into numbered fragments, the messages neighbours
// exchange about a stream (the stream header, availability, fragments), and
// a subscriber's reassembly of fragments into messages in index order.
#include "net/rtmfp/base/ByteBuffer.h"
#include "net/rtmfp/base/RangeSet.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace coreplayer::rtmfp {

namespace streamflag {
constexpr uint8_t kFirst = 0x20;  // the first fragment of a message
constexpr uint8_t kMore = 0x10;   // more fragments of the message follow
constexpr uint8_t kNoData = 0x02; // a keepalive: no user data
constexpr uint8_t kEnd = 0x01;    // the end of the stream
} // namespace streamflag

// Control-flow message types of a stream between neighbours.
namespace streammsg {
constexpr uint8_t kHeader = 0x21;       // the stream header, first on every control flow
constexpr uint8_t kAvailability = 0x22; // the indices the sender holds
constexpr uint8_t kPushMask = 0x23;     // push me fragment i when bit (i mod bits) is set
constexpr uint8_t kWindowStart = 0x2A;  // the sender's window starts after this index
constexpr uint8_t kFetch = 0x2B;        // send me this fragment
} // namespace streammsg

struct StreamFragment {
    uint8_t flags = 0;
    uint64_t index = 0;
    uint64_t remaining = 0; // fragments of the same message after this one
    Bytes data;
};

// A message cut into pieces of at most 1024 bytes numbered from
// `firstIndex` (an empty message is one empty fragment).
std::vector<StreamFragment> cutStreamMessage(const uint8_t* bytes, size_t length, uint64_t firstIndex);

// Fragment message: flags, VLU index, VLU remaining (only with kMore), data.
Bytes encodeStreamFragment(const StreamFragment& fragment);
// False for an empty message or a VLU cut short.
bool decodeStreamFragment(const uint8_t* bytes, size_t length, StreamFragment& out);

struct StreamHeader {
    bool hasKey = false;
    Bytes key;      // option 0: the stream key the group makes of the name
    Bytes streamId; // option 1: the publisher's 32 random bytes
    bool pushNeighbours = false; // option 2: push to neighbours (limit 4)
    bool sendToAll = false;      // option 6: availability to every neighbour
    uint32_t windowMs = 8000, idleTimeoutMs = 120000, availabilityPeriodMs = 100, fetchPeriodMs = 2500;
    static constexpr uint32_t kShortestWindowMs = 40, kLongestIdleTimeoutMs = 450000;
};

// 0x21 and the options 0, 1, 2, 6, 3, 4, 5, 7 in that order.
Bytes encodeStreamHeader(const StreamHeader& header);
// False when the first byte is not 0x21, a length or VLU is cut short, or
// option 1 is missing or given twice; the window and idle time are kept
// within their bounds.
bool decodeStreamHeader(const uint8_t* bytes, size_t length, StreamHeader& out);

// Availability of the indices of `have` above `windowStart`: 0x22 alone when
// there are none, else the highest index H and a bitmap whose bit i (least
// significant bit of the first byte first) stands for H - 1 - i, covering
// at most the 8192 indices below H.
Bytes encodeStreamAvailability(const RangeSet& have, uint64_t windowStart);
constexpr uint64_t kAvailabilityBits = 8192;
// Replaces `out` with the indices announced; `highest` is H (0 for none).
// False for another type or a VLU cut short.
bool decodeStreamAvailability(const uint8_t* bytes, size_t length, RangeSet& out, uint64_t& highest);

// A subscriber's fragments of one stream and their delivery in index
// order. Fragments at or below `lowWater`, or already passed, are refused;
// at most kMaxFragments and kMaxBytes are kept (the oldest go first).
class StreamReassembler {
public:
    static constexpr size_t kMaxFragments = 32768;
    static constexpr size_t kMaxBytes = 8u << 20;
    using Deliver = std::function<void(const Bytes& message, uint64_t firstIndex, uint64_t fragmentCount)>;

    // -1 refused, 1 already held, 0 new.
    int store(const StreamFragment& fragment);
    // Delivers the complete messages from the next index on, stopping at
    // the first one not complete yet. A keepalive or the end marker is
    // passed without a message; after the end marker nothing more is
    // delivered (ended()).
    void deliver(const Deliver& to);
    // Before delivery started: it starts at `index` at the latest (the
    // oldest fragment known to be on its way), not at a later fragment
    // held first. What is missing from there on is waited for.
    void startBy(uint64_t index);
    // Delivery moves past `index` (the window passed it): what is missing
    // up to it is given up.
    void skipPast(uint64_t index);
    // Everything at or below `index` is dropped and refused from now on.
    void dropThrough(uint64_t index);

    bool held(uint64_t index) const { return have_.contains(index); }
    const StreamFragment* fragment(uint64_t index) const;
    const RangeSet& have() const { return have_; }
    uint64_t nextToDeliver() const { return next_; }
    uint64_t lowWater() const { return lowWater_; }
    uint64_t highestSeen() const { return highest_; }
    size_t count() const { return fragments_.size(); }
    bool ended() const { return ended_; }

private:
    void erase(std::map<uint64_t, StreamFragment>::iterator it);

    std::map<uint64_t, StreamFragment> fragments_;
    RangeSet have_;
    size_t bytes_ = 0;
    uint64_t next_ = 1, lowWater_ = 0, highest_ = 0;
    bool started_ = false, ended_ = false;
};

} // namespace coreplayer::rtmfp
