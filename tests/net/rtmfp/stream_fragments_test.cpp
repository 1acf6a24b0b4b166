// A group stream's fragments, the messages about them and their in-order
// reassembly.
#include "net/rtmfp/StreamFragments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace coreplayer::rtmfp;

namespace {

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

StreamFragment fragment(uint8_t flags, uint64_t index, uint64_t remaining, const std::string& data) {
    StreamFragment f;
    f.flags = flags;
    f.index = index;
    f.remaining = remaining;
    f.data = bytesOf(data);
    return f;
}

struct Delivered {
    std::vector<std::string> messages;
    std::vector<uint64_t> firsts, counts;
    StreamReassembler::Deliver sink() {
        return [this](const Bytes& m, uint64_t first, uint64_t count) {
            messages.emplace_back(m.begin(), m.end());
            firsts.push_back(first);
            counts.push_back(count);
        };
    }
};

} // namespace

TEST(StreamFragments, MessagesAreCutIntoPiecesOfAtMost1024Bytes) {
    struct Case {
        size_t length;
        std::vector<size_t> sizes;
        std::vector<uint8_t> flags;
    } cases[] = {
        {0, {0}, {0x20}},
        {1024, {1024}, {0x20}},
        {1025, {512, 513}, {0x30, 0x00}},
        {2500, {833, 833, 834}, {0x30, 0x10, 0x00}},
        {3073, {768, 768, 768, 769}, {0x30, 0x10, 0x10, 0x00}},
    };
    for (const Case& c : cases) {
        Bytes message(c.length);
        for (size_t i = 0; i < c.length; ++i)
            message[i] = uint8_t(i * 7);
        std::vector<StreamFragment> pieces = cutStreamMessage(message.data(), message.size(), 41);
        ASSERT_EQ(pieces.size(), c.sizes.size()) << c.length;
        Bytes joined;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].data.size(), c.sizes[i]) << c.length << " piece " << i;
            EXPECT_EQ(pieces[i].flags, c.flags[i]) << c.length << " piece " << i;
            EXPECT_EQ(pieces[i].index, 41 + i);
            EXPECT_EQ(pieces[i].remaining, pieces.size() - 1 - i);
            joined.insert(joined.end(), pieces[i].data.begin(), pieces[i].data.end());
        }
        EXPECT_EQ(joined, message) << c.length;
    }
}

TEST(StreamFragments, FragmentMessages) {
    StreamFragment f = fragment(0x10, 300, 2, "abc"), back;
    Bytes wire = encodeStreamFragment(f);
    EXPECT_EQ(wire, (Bytes{0x10, 0x82, 0x2c, 0x02, 'a', 'b', 'c'}));
    ASSERT_TRUE(decodeStreamFragment(wire.data(), wire.size(), back));
    EXPECT_EQ(back.flags, 0x10);
    EXPECT_EQ(back.index, 300u);
    EXPECT_EQ(back.remaining, 2u);
    EXPECT_EQ(back.data, bytesOf("abc"));
    // Without 0x10 no remaining count is written or read.
    wire = encodeStreamFragment(fragment(0x20, 5, 9, "z"));
    EXPECT_EQ(wire, (Bytes{0x20, 0x05, 'z'}));
    ASSERT_TRUE(decodeStreamFragment(wire.data(), wire.size(), back));
    EXPECT_EQ(back.remaining, 0u);
    // Malformed: empty, an index cut short, a remaining count missing.
    for (const Bytes& bad : {Bytes{}, Bytes{0x20}, Bytes{0x20, 0x85}, Bytes{0x30, 0x05}, Bytes{0x30, 0x05, 0x81}})
        EXPECT_FALSE(decodeStreamFragment(bad.data(), bad.size(), back)) << bad.size();
}

TEST(StreamFragments, StreamHeaders) {
    StreamHeader h;
    h.hasKey = true;
    h.key = bytesOf("key");
    h.streamId = Bytes(32, 0xAB);
    h.pushNeighbours = true;
    h.windowMs = 6000;
    h.fetchPeriodMs = 300;
    Bytes wire = encodeStreamHeader(h);
    ASSERT_EQ(wire[0], 0x21);
    // Option 0 first, then 1 and the flag 2.
    EXPECT_EQ(Bytes(wire.begin() + 1, wire.begin() + 6), (Bytes{0x04, 0x00, 'k', 'e', 'y'}));
    EXPECT_EQ(Bytes(wire.begin() + 6, wire.begin() + 8), (Bytes{33, 0x01}));
    StreamHeader back;
    ASSERT_TRUE(decodeStreamHeader(wire.data(), wire.size(), back));
    EXPECT_TRUE(back.hasKey);
    EXPECT_EQ(back.key, h.key);
    EXPECT_EQ(back.streamId, h.streamId);
    EXPECT_TRUE(back.pushNeighbours);
    EXPECT_FALSE(back.sendToAll);
    EXPECT_EQ(back.windowMs, 6000u);
    EXPECT_EQ(back.idleTimeoutMs, 120000u);
    EXPECT_EQ(back.availabilityPeriodMs, 100u);
    EXPECT_EQ(back.fetchPeriodMs, 300u);

    // Bounds, skipped types and the end of the list: option 1, window 10
    // (raised to 40), idle 500000 (cut to 450000), type 9 (skipped), a
    // zero-length option, then a second option 1 that is never read.
    Bytes bounded = {0x21, 0x02, 0x01, 0x07, 0x02, 0x03, 0x0A, 0x04, 0x04, 0x9E, 0xC2, 0x20,
                     0x02, 0x09, 0x01, 0x00, 0x02, 0x01, 0x08};
    ASSERT_TRUE(decodeStreamHeader(bounded.data(), bounded.size(), back));
    EXPECT_EQ(back.streamId, Bytes{0x07});
    EXPECT_EQ(back.windowMs, 40u);
    EXPECT_EQ(back.idleTimeoutMs, 450000u);
    EXPECT_FALSE(back.hasKey);

    struct Bad {
        const char* why;
        Bytes wire;
    } bad[] = {
        {"not a header", {0x22, 0x02, 0x01, 0x07}},
        {"no stream id", {0x21, 0x02, 0x03, 0x50}},
        {"two stream ids", {0x21, 0x02, 0x01, 0x07, 0x02, 0x01, 0x08}},
        {"a length past the end", {0x21, 0x05, 0x01, 0x07}},
        {"a number cut short", {0x21, 0x02, 0x01, 0x07, 0x02, 0x03, 0x85}},
        {"an empty number", {0x21, 0x02, 0x01, 0x07, 0x01, 0x04}},
    };
    for (const Bad& b : bad)
        EXPECT_FALSE(decodeStreamHeader(b.wire.data(), b.wire.size(), back)) << b.why;
}

TEST(StreamFragments, Availability) {
    RangeSet have, got;
    uint64_t highest = 0;
    // Nothing held (or nothing above the window's start): the type alone.
    EXPECT_EQ(encodeStreamAvailability(have, 0), Bytes{0x22});
    have.add(1, 20000);
    EXPECT_EQ(encodeStreamAvailability(have, 20000), Bytes{0x22});
    Bytes none = {0x22};
    ASSERT_TRUE(decodeStreamAvailability(none.data(), none.size(), got, highest));
    EXPECT_TRUE(got.isEmpty());
    EXPECT_EQ(highest, 0u);

    // A holder of 1..20000 lists 20000 and the 8192 indices below it.
    Bytes wire = encodeStreamAvailability(have, 0);
    EXPECT_EQ(wire.size(), 1 + 3 + 8192 / 8u);
    ASSERT_TRUE(decodeStreamAvailability(wire.data(), wire.size(), got, highest));
    EXPECT_EQ(highest, 20000u);
    EXPECT_EQ(got.lowest(), 20000u - 8192);
    EXPECT_EQ(got.valueCount(), 8193u);

    // Above the window's start only; a sparse set comes back as it went.
    wire = encodeStreamAvailability(have, 19990);
    ASSERT_TRUE(decodeStreamAvailability(wire.data(), wire.size(), got, highest));
    EXPECT_EQ(got.lowest(), 19991u);
    EXPECT_EQ(got.valueCount(), 10u);
    RangeSet sparse;
    for (uint64_t n : {5, 7, 8, 20})
        sparse.add(n, n);
    wire = encodeStreamAvailability(sparse, 0);
    EXPECT_EQ(wire, (Bytes{0x22, 20, 0x00, 0x58})); // bits 11, 12, 14: indices 8, 7, 5
    ASSERT_TRUE(decodeStreamAvailability(wire.data(), wire.size(), got, highest));
    EXPECT_EQ(got.ranges().size(), 3u);
    for (uint64_t n : {5, 7, 8, 20})
        EXPECT_TRUE(got.contains(n)) << n;
    EXPECT_EQ(got.valueCount(), 4u);

    // A bitmap longer than H - 1 bits is cut; H = 0 announces nothing; a
    // number cut short is malformed.
    Bytes longMap = {0x22, 3, 0xFF, 0xFF};
    ASSERT_TRUE(decodeStreamAvailability(longMap.data(), longMap.size(), got, highest));
    EXPECT_EQ(got.valueCount(), 3u);
    EXPECT_EQ(got.lowest(), 1u);
    Bytes zero = {0x22, 0, 0xFF};
    ASSERT_TRUE(decodeStreamAvailability(zero.data(), zero.size(), got, highest));
    EXPECT_TRUE(got.isEmpty());
    Bytes cut = {0x22, 0x81};
    EXPECT_FALSE(decodeStreamAvailability(cut.data(), cut.size(), got, highest));
}

TEST(StreamFragments, ReassemblyDeliversWholeMessagesInOrder) {
    StreamReassembler r;
    Delivered d;
    // "hello world" in three fragments arriving out of order, then "!".
    EXPECT_EQ(r.store(fragment(0x10, 2, 1, "lo ")), 0);
    EXPECT_EQ(r.store(fragment(0x30, 1, 2, "hel")), 0);
    r.deliver(d.sink());
    EXPECT_TRUE(d.messages.empty()) << "incomplete";
    EXPECT_EQ(r.store(fragment(0x20, 4, 0, "!")), 0);
    EXPECT_EQ(r.store(fragment(0x00, 3, 0, "world")), 0);
    EXPECT_EQ(r.store(fragment(0x00, 3, 0, "world")), 1) << "already held";
    r.deliver(d.sink());
    ASSERT_EQ(d.messages, (std::vector<std::string>{"hello world", "!"}));
    EXPECT_EQ(d.firsts, (std::vector<uint64_t>{1, 4}));
    EXPECT_EQ(d.counts, (std::vector<uint64_t>{3, 1}));
    EXPECT_EQ(r.nextToDeliver(), 5u);
    // Delivered fragments stay for neighbours that lack them: a copy is a
    // duplicate; once dropped, the index is refused.
    EXPECT_EQ(r.store(fragment(0x20, 2, 0, "late")), 1) << "kept after delivery";
    r.dropThrough(2);
    EXPECT_EQ(r.store(fragment(0x20, 2, 0, "late")), -1) << "already passed";

    // A keepalive is passed without a message; the end marker ends the
    // stream and nothing after it is taken.
    EXPECT_EQ(r.store(fragment(0x22, 5, 0, "")), 0);
    EXPECT_EQ(r.store(fragment(0x20, 6, 0, "last")), 0);
    EXPECT_EQ(r.store(fragment(0x21, 7, 0, "")), 0);
    r.deliver(d.sink());
    EXPECT_EQ(d.messages.back(), "last");
    EXPECT_EQ(d.messages.size(), 3u);
    EXPECT_TRUE(r.ended());
    EXPECT_EQ(r.store(fragment(0x20, 8, 0, "after")), -1);
}

TEST(StreamFragments, ReassemblyJoinsLateAndSkipsWhatIsGone) {
    // A subscriber joining at index 5000 starts there, never at 1; the
    // middle of a message whose start it never had is skipped.
    StreamReassembler r;
    Delivered d;
    r.store(fragment(0x10, 5000, 1, "tail-of-"));
    r.store(fragment(0x00, 5001, 0, "earlier"));
    r.store(fragment(0x20, 5002, 0, "first whole"));
    r.deliver(d.sink());
    ASSERT_EQ(d.messages, (std::vector<std::string>{"first whole"}));
    EXPECT_EQ(d.firsts[0], 5002u);

    // The window moves past a message that never completed.
    r.store(fragment(0x30, 5003, 1, "half"));
    r.store(fragment(0x20, 5005, 0, "next"));
    r.deliver(d.sink());
    EXPECT_EQ(d.messages.size(), 1u);
    r.skipPast(5004);
    r.deliver(d.sink());
    EXPECT_EQ(d.messages.back(), "next");

    // A message broken by the start of another before its last fragment.
    r.store(fragment(0x30, 5006, 2, "broken"));
    r.store(fragment(0x20, 5007, 0, "whole"));
    r.deliver(d.sink());
    EXPECT_EQ(d.messages.back(), "whole");

    // Dropped fragments are refused from then on.
    r.dropThrough(6000);
    EXPECT_EQ(r.store(fragment(0x20, 5999, 0, "x")), -1);
    EXPECT_EQ(r.lowWater(), 6000u);
    EXPECT_EQ(r.count(), 0u);
}

TEST(StreamFragments, ReassemblyKeepsABoundedNumberOfFragments) {
    StreamReassembler r;
    // Hostile indices far apart, none deliverable (no first fragment).
    for (uint64_t i = 1; i <= StreamReassembler::kMaxFragments + 100; ++i)
        r.store(fragment(0x10, i * 3, 1, "x"));
    EXPECT_LE(r.count(), StreamReassembler::kMaxFragments);
    EXPECT_TRUE(r.held((StreamReassembler::kMaxFragments + 100) * 3));
    // Bytes too: 40 fragments of 1 MiB keep at most 8 MiB.
    StreamReassembler big;
    StreamFragment f = fragment(0x10, 0, 1, "");
    f.data.assign(1u << 20, 0x55);
    for (uint64_t i = 1; i <= 40; ++i) {
        f.index = i;
        big.store(f);
    }
    EXPECT_LE(big.count(), 8u);
    EXPECT_TRUE(big.held(40));
}
