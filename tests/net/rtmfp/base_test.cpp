// The RTMFP library's base: handle lists, byte buffers, VLUs and options,
// the checksum, endpoint addresses, ring numbers, range sets and timers.
#include "net/rtmfp/base/ByteBuffer.h"
#include "net/rtmfp/base/EndpointAddress.h"
#include "net/rtmfp/base/RangeSet.h"
#include "net/rtmfp/base/RefObject.h"
#include "net/rtmfp/base/RingNumber.h"
#include "net/rtmfp/base/Timer.h"
#include "rtmfp_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>
#include <vector>

using namespace coreplayer::rtmfp;

namespace {

// Makes the moment of destruction visible: the tests read the counter to learn who held the last
// reference. It is shared by all instances, so a test resets it before the part it measures.
struct Counted : RefObject {
    static int destroyed;
    ~Counted() override { ++destroyed; }
};
int Counted::destroyed = 0;

// Lets byte sequences be compared as readable text, two lower-case digits per byte; zero bytes
// give an empty string.
std::string hexOf(const uint8_t* b, size_t n) {
    std::string s;
    // Two digits and the terminating zero fit.
    char t[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(t, sizeof t, "%02x", b[i]);
        s += t;
    }
    return s;
}

void v4(EndpointAddress& a, const char* text, uint16_t port) { testsupport::setV4(a, text, port); }

// Flow and scope go into the structure as given, without a change of byte order, since the tests
// only need them to differ.
void v6(EndpointAddress& a, const char* text, uint16_t port, uint32_t flow = 0, uint32_t scope = 0) {
    sockaddr_in6 s{};
    s.sin6_family = AF_INET6;
    s.sin6_port = htons(port);
    s.sin6_flowinfo = flow;
    s.sin6_scope_id = scope;
    inet_pton(AF_INET6, text, &s.sin6_addr);
    a.setFromSockaddr(&s);
}

} // namespace

TEST(RtmfpBase, HandleListHandlesAndReuseOrder) {
    HandleList list(true);
    // Handle 0 stands for the position before the first entry: next(0) starts a walk, and 0 as the
    // result ends it.
    EXPECT_EQ(list.next(0), 0);
    EXPECT_EQ(list.first(), nullptr);
    Counted *a = new Counted, *b = new Counted, *c = new Counted, *d = new Counted;
    // Handles start at 2, so a capacity of 4 has room for just two entries. The third append grows
    // the list to 16.
    EXPECT_EQ(list.append(a), 2);
    EXPECT_EQ(list.append(b), 3);
    EXPECT_EQ(list.capacity(), 4);
    EXPECT_EQ(list.append(c), 4);
    EXPECT_EQ(list.capacity(), 16);
    EXPECT_EQ(list.valueAt(2), a);
    EXPECT_EQ(list.valueAt(3), b);
    EXPECT_TRUE(list.remove(2));
    EXPECT_EQ(list.valueAt(2), nullptr);
    EXPECT_EQ(list.append(d), 5); // slot 2 comes back only after 5..15
    // Handles 0 and 1 never belong to an entry, -1 and 99 lie outside the list, and 2 was removed
    // above. All are refused without disturbing the others.
    for (int32_t h : {0, 1, -1, 2, 99})
        EXPECT_FALSE(list.remove(h)) << h;
    // A handle that is no longer in use gives -1 and not 0, so a walk that lost its place can be
    // told from one that reached its end. The loop condition h > 0 stops on both.
    EXPECT_EQ(list.next(2), -1);
    std::vector<int32_t> order;
    for (int32_t h = list.next(0); h > 0; h = list.next(h))
        order.push_back(h);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 4, 5}));
    // The order goes from 3,4,5 to 5,3,4 here and to 4,5,3 after the move below. Only the order
    // changes: b is still found under handle 3.
    EXPECT_TRUE(list.rotateAfter(4)); // 4 becomes last, 5 first
    EXPECT_EQ(list.first(), d);
    EXPECT_EQ(list.last(), c);
    EXPECT_TRUE(list.moveToFront(4));
    EXPECT_EQ(list.first(), c);
    EXPECT_EQ(list.find(b), 3);
    // The list holds a reference: dropping ours keeps the objects alive.
    Counted::destroyed = 0;
    for (Counted* o : {a, b, c, d})
        RefObject::release(o);
    // Removing a had already dropped the list's reference, so ours was its last. The other three
    // live on until clear().
    EXPECT_EQ(Counted::destroyed, 1); // only a, which the list let go
    list.clear();
    EXPECT_EQ(Counted::destroyed, 4);
    // A new object starts with one reference, its creator's. After the retain it has two, so the
    // first release returns the pointer and the second destroys the object and returns null, which
    // lets a caller overwrite its own pointer with the result.
    Counted* e = new Counted;
    RefObject::retain(e);
    EXPECT_EQ(RefObject::release(e), e);
    EXPECT_EQ(RefObject::release(e), nullptr);
}

TEST(RtmfpBase, BitArrayShrinkClearsHighBits) {
    BitArray bits(16);
    for (int i = 0; i < 16; ++i)
        bits.setBit(true, i);
    ASSERT_TRUE(bits.setBitCount(9));
    // Of the second byte only bit 8 is still inside the array, and it is stored as the lowest bit.
    // The seven bits above it must be cleared, or they would come back set if the array grew again
    // or its bytes were compared.
    EXPECT_EQ(bits.data()[1], 0x01);
    // The value comes first and the index second. An index past the end is refused when setting
    // and reads as false.
    EXPECT_FALSE(bits.setBit(true, 9));
    EXPECT_FALSE(bits.testBit(9));
    EXPECT_TRUE(bits.testBit(8));
}

TEST(RtmfpBase, VluEncodingsAndDecodeLimits) {
    // Each byte carries seven bits, the highest group first, and its top bit says that another
    // byte follows. So 128 is 1 and 0, written 81 00. The largest 64-bit value needs nine groups
    // of seven and one single bit, which makes ten bytes beginning with 81.
    struct Case {
        uint64_t value;
        const char* hex;
    } cases[] = {{0, "00"}, {127, "7f"}, {128, "8100"}, {16383, "ff7f"}, {~uint64_t(0), "81ffffffffffffffff7f"}};
    for (const Case& c : cases) {
        uint8_t b[10];
        int n = encodeVlu(c.value, b);
        EXPECT_EQ(hexOf(b, size_t(n)), c.hex);
        // Without a buffer the function only reports the length, which must agree with what it
        // writes.
        EXPECT_EQ(encodeVlu(c.value, nullptr), n);
        uint64_t back = 1;
        EXPECT_EQ(decodeVlu64(b, &back, b + n), n);
        EXPECT_EQ(back, c.value);
        // The limit points just past the last readable byte. A number cut off by it gives 0, which
        // no complete number can return, as each takes at least one byte.
        EXPECT_EQ(decodeVlu64(b, &back, b + n - 1), 0); // limit before the last byte
    }
    // The first byte adds 16 shifted left by 28, which is 2 to the power of 32 and one more than
    // fits. The result is held at the maximum instead of wrapping to 0.
    const uint8_t big[] = {0x90, 0x80, 0x80, 0x80, 0x00};
    uint32_t v32 = 0;
    EXPECT_EQ(decodeVlu32(big, &v32, big + 5), 5);
    EXPECT_EQ(v32, 0xFFFFFFFFu);
    const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    uint64_t v64 = 0;
    // Twelve groups make 84 bits. The value saturates, but all 12 bytes are still counted, so a
    // reader continues at the right place behind the number.
    EXPECT_EQ(decodeVlu64(huge, &v64, huge + sizeof huge), 12);
    EXPECT_EQ(v64, ~uint64_t(0));
    // A length of 5 and its five bytes. With the limit at 5 only four of them are there and the
    // field is refused; at 6 it fits, and the result 1 is the size of the length itself, not of
    // the whole field.
    const uint8_t field[] = {0x05, 1, 2, 3, 4, 5};
    EXPECT_EQ(decodeLengthField(field, &v64, field + 5), 0);
    EXPECT_EQ(decodeLengthField(field, &v64, field + 6), 1);
    EXPECT_EQ(decodeLengthField(field, &v64, field - 1), 0);
}

TEST(RtmfpBase, OptionsAppendAndWalk) {
    ByteBuffer b;
    const uint8_t value[3] = {1, 2, 3};
    ASSERT_TRUE(appendOption(b, 0x0A, value, 3));
    ASSERT_TRUE(appendOption(b, 300, nullptr, 0));
    ASSERT_TRUE(b.append("\0", 1));
    // The length counts the type as well as the value: 04 covers the type 0a and three bytes. Type
    // 300 is 2 times 128 plus 44, written 82 2c, so an empty option of that type has length 2. A
    // length of 0 leaves no room even for a type and serves as the marker.
    EXPECT_EQ(hexOf(b.data(), b.length()), "040a010203" "02822c" "00");
    const uint8_t* p = b.data();
    Option o;
    // The position is moved on by each call, so the calls must come in this order. The marker
    // counts as an option found; only the call after it returns false, at the end of the data.
    ASSERT_TRUE(nextOption(p, b.data() + b.length(), o));
    EXPECT_EQ(o.type, 0x0Au);
    EXPECT_EQ(o.length, 3u);
    ASSERT_TRUE(nextOption(p, b.data() + b.length(), o));
    EXPECT_EQ(o.type, 300u);
    EXPECT_EQ(o.length, 0u);
    ASSERT_TRUE(nextOption(p, b.data() + b.length(), o));
    EXPECT_TRUE(o.marker);
    EXPECT_FALSE(nextOption(p, b.data() + b.length(), o));
    // Malformed: a length past the end, and a type VLU that runs past its option.
    const uint8_t bad1[] = {0x05, 0x01, 0x02};
    // The length says one byte, but the top bit of 81 asks for a second one, which would lie
    // outside the option.
    const uint8_t bad2[] = {0x01, 0x81};
    const uint8_t* q = bad1;
    EXPECT_FALSE(nextOption(q, bad1 + 3, o));
    q = bad2;
    EXPECT_FALSE(nextOption(q, bad2 + 2, o));
    // A capped buffer that cannot take the option is left as it was.
    uint8_t room[4];
    // The buffer may use only two bytes of the array, while this option takes five: length, type
    // and three bytes of value. Its own length must still be 0 afterwards, so not even the
    // option's length byte may be left behind.
    ByteBuffer capped(room, 2, ByteBuffer::kWrap | ByteBuffer::kCapped);
    capped.setLength(0);
    EXPECT_FALSE(appendOption(capped, 0x0A, value, 3));
    EXPECT_EQ(capped.length(), 0u);
}

TEST(RtmfpBase, BufferHashHexCompareAndLengthRules) {
    ByteBuffer one("\x80", 1);
    // Bytes enter the hash as signed values: 0x80 is -128, or 0xFFFFFF80 in 32 bits. Reading them
    // as unsigned would change the hash of any data with high bytes.
    EXPECT_EQ(one.hash(), 0xFFFFFF80u);
    ByteBuffer ab("ab", 2);
    // The running value is multiplied by 65587 before each byte is added, all modulo 2 to the
    // power of 32.
    EXPECT_EQ(ab.hash(), 0x61u * 65587u + 0x62u);
    EXPECT_EQ(ByteBuffer().hash(), 0u);
    ByteBuffer h;
    // The valid digit before the g must not leave a trace, and an odd number of digits is refused
    // too. Because both failures leave the buffer empty, the next append yields exactly two bytes.
    EXPECT_FALSE(h.appendFromHex("0g"));
    EXPECT_EQ(h.length(), 0u);
    EXPECT_FALSE(h.appendFromHex("abc"));
    EXPECT_TRUE(h.appendFromHex("ABcd"));
    EXPECT_EQ(hexOf(h.data(), h.length()), "abcd");
    ByteBuffer text;
    text.appendHexOf(&h);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text.data()), text.length()), "abcd");
    // When one text is the beginning of the other, the shorter one comes first.
    EXPECT_LT(ab.compare(reinterpret_cast<const uint8_t*>("abc"), 3), 0);
    EXPECT_GT(ab.compare(nullptr, 1), 0);
    // The sign differs from the comparison with null bytes above, so the two calls are not
    // interchangeable for null.
    EXPECT_EQ(ab.compareTo(nullptr), -1);
    EXPECT_TRUE(ab.equalsBytes(reinterpret_cast<const uint8_t*>("ab"), 2));
    uint8_t memory[10] = {};
    ByteBuffer wrapped(memory, 10, ByteBuffer::kWrap);
    // Wrapped memory cannot grow past the 10 bytes handed in. Shrinking to 4 does not give up the
    // rest, so going back to 10 works.
    EXPECT_FALSE(wrapped.setLength(12));
    EXPECT_TRUE(wrapped.setLength(4));
    EXPECT_TRUE(wrapped.setLength(10));
    EXPECT_FALSE(wrapped.init(memory, 1, 0)); // already has data
    ByteBuffer growing;
    ASSERT_TRUE(growing.append("xyz", 3));
    ASSERT_TRUE(growing.setLength(6));
    // Bytes gained by lengthening must read as zero and not show what the memory held before.
    EXPECT_EQ(std::memcmp(growing.data(), "xyz\0\0\0", 6), 0);
}

TEST(RtmfpBase, InternetChecksumPadsAnOddByteLow) {
    const uint8_t b[] = {1, 2, 3};
    // The odd last byte counts as 0x0003: 0x0102 plus 0x0003 is 0x0105, and its complement is
    // 0xFEFA. Placed in the high half, as 0x0300, it would give 0xFBFD, and two ends that pad
    // differently would reject each other's packets.
    EXPECT_EQ(internetChecksum(b, 3), 0xFEFA);
    std::vector<uint8_t> ff(4000, 0xFF);
    // 2000 words of 0xFFFF overflow 16 bits many times over. With every carry folded back the sum
    // is 0xFFFF again and its complement 0.
    EXPECT_EQ(internetChecksum(ff.data(), ff.size()), 0x0000);
    EXPECT_EQ(internetChecksum(nullptr, 0), 0xFFFF);
}

TEST(RtmfpBase, EndpointAddressTextWireAndConversion) {
    EndpointAddress a;
    v4(a, "192.0.2.1", 1935);
    EXPECT_EQ(a.toText(), "192.0.2.1:1935");
    EXPECT_EQ(a.toText(true), "192.0.2.1");
    // Only the longest run of zero groups is shortened: in 2001:db8:0:1:0:0:0:1 the single zero
    // stays and the three become the double colon. Brackets keep the port apart from the address,
    // and port 0 is printed as well.
    struct Case {
        const char* address;
        uint16_t port;
        const char* text;
    } cases[] = {{"::ffff:192.0.2.1", 80, "[::ffff:192.0.2.1]:80"},
                 {"2001:db8::1", 443, "[2001:db8::1]:443"},
                 {"2001:db8:0:1:0:0:0:1", 1, "[2001:db8:0:1::1]:1"},
                 {"::", 0, "[::]:0"},
                 {"1::", 2, "[1::]:2"},
                 {"::1", 3, "[::1]:3"}};
    for (const Case& c : cases) {
        EndpointAddress e;
        v6(e, c.address, c.port);
        EXPECT_EQ(e.toText(), c.text);
    }
    EndpointAddress six;
    v6(six, "2001:db8::1", 443);
    six.setOrigin(2);
    uint8_t wire[19];
    // One byte of flags, 16 of address and 2 of port. The first byte combines the mark for IPv6,
    // 0x80, with the origin 2.
    ASSERT_EQ(six.encode(wire), 19);
    EXPECT_EQ(wire[0], 0x82);
    EndpointAddress back;
    ASSERT_EQ(back.decode(wire, wire + 19), 19);
    EXPECT_TRUE(back.equals(&six));
    EXPECT_EQ(back.origin(), 2);
    const uint8_t shortOne[] = {0x03, 1, 2, 3, 4, 5};
    // An IPv4 address takes 7 bytes, 1+4+2, and only 6 are here. Too little input gives 0, as does
    // none at all.
    EXPECT_EQ(back.decode(shortOne, shortOne + 6), 0);
    EXPECT_EQ(back.decode(shortOne, shortOne), 0);
    EndpointAddress empty;
    // An empty address is still written, in the size of an IPv4 address, although it has no text.
    EXPECT_EQ(empty.encode(wire), 7);
    EXPECT_EQ(empty.toText(), "");
    // IPv4 -> mapped IPv6 -> IPv4 keeps address and port; a plain IPv6
    // address does not convert and stays as it was.
    EndpointAddress ten;
    v4(ten, "10.0.0.1", 5000);
    ASSERT_TRUE(ten.setFamily(AF_INET6, true));
    EXPECT_EQ(ten.toText(), "[::ffff:10.0.0.1]:5000");
    ASSERT_TRUE(ten.setFamily(AF_INET, true));
    EXPECT_EQ(ten.toText(), "10.0.0.1:5000");
    EXPECT_FALSE(six.setFamily(AF_INET, true));
    EXPECT_EQ(six.toText(), "[2001:db8::1]:443");
    // Flow information and scope take no part in equality or hash.
    EndpointAddress f1, f2;
    v6(f1, "2001:db8::1", 443, 0, 0);
    v6(f2, "2001:db8::1", 443, 77, 3);
    EXPECT_TRUE(f1.equals(&f2));
    EXPECT_EQ(f1.hash(), f2.hash());
    EXPECT_FALSE(f1.equals(nullptr));
    // Empty addresses equal each other but no real one; an empty address
    // takes a family, converting or not, and is then the zero address.
    EndpointAddress e1, e2;
    EXPECT_TRUE(e1.equals(&e2));
    EXPECT_FALSE(e1.equals(&ten));
    EXPECT_FALSE(ten.equals(&e1));
    ASSERT_TRUE(e1.setFamily(AF_INET, true));
    EXPECT_EQ(e1.toText(), "0.0.0.0:0");
    ASSERT_TRUE(e2.setFamily(AF_INET6, false));
    EXPECT_EQ(e2.toText(), "[::]:0");
    // Both are zero addresses by now, but of different families, and that keeps them apart.
    EXPECT_FALSE(e1.equals(&e2));
}

// A list from the platform's socket addresses: IPv4 and IPv6 entries in
// their order, null entries and other families left out.
TEST(RtmfpBase, EndpointAddressListFromSocketAddresses) {
    sockaddr_in a{}, local{};
    a.sin_family = AF_INET;
    a.sin_port = htons(1935);
    inet_pton(AF_INET, "192.0.2.1", &a.sin_addr);
    // The entry has the shape of an IPv4 address but names another family, so the list must go by
    // the family field before it reads anything else.
    local.sin_family = AF_UNIX;
    sockaddr_in6 b{};
    b.sin6_family = AF_INET6;
    b.sin6_port = htons(443);
    inet_pton(AF_INET6, "2001:db8::1", &b.sin6_addr);
    const void* entries[] = {&a, nullptr, &local, &b};
    Ref<HandleList> list = EndpointAddress::listFromSockaddrs(entries, 4);
    ASSERT_TRUE(list);
    std::vector<std::string> texts;
    for (int32_t h = list->next(0); h > 0; h = list->next(h))
        texts.push_back(static_cast<EndpointAddress*>(list->valueAt(h))->toText());
    EXPECT_EQ(texts, (std::vector<std::string>{"192.0.2.1:1935", "[2001:db8::1]:443"}));
    // A null array with a count above 0 is bad input and gives no list. With a count of 0 it is a
    // valid empty one, so callers can tell failure from nothing to do.
    EXPECT_FALSE(EndpointAddress::listFromSockaddrs(nullptr, 1));
    Ref<HandleList> none = EndpointAddress::listFromSockaddrs(nullptr, 0);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->count(), 0);
}

TEST(RtmfpBase, RingNumberArithmetic) {
    // Numbers start out as zero without being set; the one called zero relies on that.
    RingNumber zero, one, max, half, out;
    one.setOne();
    max.setMax();
    half.setHalf();
    // Arithmetic wraps around the ring: one below zero is the largest number, and one above that
    // is zero again.
    RingNumber::subtract(zero, one, out);
    EXPECT_TRUE(RingNumber::equals(out, max));
    RingNumber::add(max, one, out);
    EXPECT_TRUE(RingNumber::isZero(out));
    RingNumber two;
    RingNumber::add(one, one, two);
    // From 1 to the largest number the short way leads backwards through 0, two steps. The
    // distance is the smaller of both directions, so half the ring, checked next, is the greatest
    // there can be.
    RingNumber::ringDistance(one, max, out);
    EXPECT_TRUE(RingNumber::equals(out, two));
    RingNumber::ringDistance(zero, half, out);
    EXPECT_TRUE(RingNumber::equals(out, half));
    // The arc runs upwards from the first argument to the second. From the largest number to 1 it
    // passes 0; with the ends swapped it covers the other side and misses 0. The starting point
    // belongs to the arc.
    EXPECT_TRUE(RingNumber::withinArc(max, one, zero));
    EXPECT_FALSE(RingNumber::withinArc(one, max, zero));
    EXPECT_TRUE(RingNumber::withinArc(one, max, one));
    RingNumber::fromFraction(0.5, out);
    EXPECT_TRUE(RingNumber::equals(out, half));
    RingNumber::fromFraction(0.25, out);
    // Word 0 is the most significant: a quarter of the ring sets only its second highest bit.
    EXPECT_EQ(out.word(0), 0x40000000u);
    EXPECT_EQ(RingNumber::toFraction(half), 0.5);
    uint8_t bytes[32], again[32];
    // All 32 bytes differ, so a swapped or reversed byte cannot go unnoticed on the way there and
    // back.
    for (int i = 0; i < 32; ++i)
        bytes[i] = uint8_t(i * 7 + 1);
    out.fromBytes(bytes);
    out.toBytes(again);
    EXPECT_EQ(std::memcmp(bytes, again, 32), 0);
    RingNumber::halve(max, out);
    EXPECT_EQ(out.word(0), 0x7FFFFFFFu);
}

namespace {
// Prints the stored ranges as they are, so a test sees whether neighbours were merged and not just
// which numbers are in the set.
std::string rangesOf(const RangeSet& s) {
    std::string t;
    for (const Range& r : s.ranges())
        t += "[" + std::to_string(r.low) + "," + std::to_string(r.high) + "]";
    return t;
}
} // namespace

TEST(RtmfpBase, RangeSetUnionDifferenceComplement) {
    const uint64_t top = ~uint64_t(0);
    RangeSet s;
    s.add(5, 9);
    s.add(10, 12);
    // 9 and 10 are neighbours, so the ranges join although they do not overlap. In the next set,
    // adding 4 closes the gap between 3 and 5 and turns two ranges into one.
    EXPECT_EQ(rangesOf(s), "[5,12]");
    RangeSet t;
    t.add(1, 3);
    t.add(5, 7);
    EXPECT_EQ(t.rangeCount(), 2);
    t.add(4, 4);
    EXPECT_EQ(rangesOf(t), "[1,7]");
    RangeSet r;
    r.add(5, 9);
    r.remove(6, 7);
    EXPECT_EQ(rangesOf(r), "[5,5][8,9]");
    // Removing more than the set holds is allowed and empties it.
    r.remove(0, 100);
    EXPECT_TRUE(r.isEmpty());
    RangeSet c;
    c.add(0, 9);
    c.add(20, 20);
    EXPECT_EQ(c.valueCount(), 11u);
    EXPECT_TRUE(c.contains(20));
    EXPECT_FALSE(c.contains(10));
    RangeSet all;
    all.add(0, top);
    // The full line has one number more than 64 bits can count, so the count stops at the maximum.
    EXPECT_EQ(all.valueCount(), top);
    RangeSet edges;
    edges.add(top - 1, top);
    edges.add(0, 0);
    // The highest number and 0 are not neighbours. If the test for touching ranges computed top +
    // 1 without care, it would wrap to 0 and join both ends.
    EXPECT_EQ(edges.rangeCount(), 2);
    RangeSet one;
    one.add(1, 5);
    RangeSet comp;
    comp.addComplementOf(&one);
    EXPECT_EQ(rangesOf(comp), "[0,0][6," + std::to_string(top) + "]");
    comp.intersectWith(&c);
    EXPECT_EQ(rangesOf(comp), "[0,0][6,9][20,20]");
    // A set subtracted from itself is read and changed in the same call, which must not spoil the
    // walk over its ranges.
    comp.subtract(&comp);
    EXPECT_TRUE(comp.isEmpty());
}

TEST(RtmfpBase, CountedRangesOverASet) {
    CountedRangeList list;
    // Overlapping ranges are split where the count changes: 5 to 9 lie in both and count 2, the
    // parts to either side 1.
    list.addCounted(0, 9);
    list.addCounted(5, 14);
    std::string t;
    for (const CountedRange& n : list.nodes())
        t += "[" + std::to_string(n.low) + "," + std::to_string(n.high) + "]x" + std::to_string(n.count);
    EXPECT_EQ(t, "[0,4]x1[5,9]x2[10,14]x1");
    RangeSet s;
    s.add(3, 20);
    std::vector<CountedRange> out;
    list.countsOver(s, out);
    t.clear();
    for (const CountedRange& n : out)
        t += "[" + std::to_string(n.low) + "," + std::to_string(n.high) + "]x" + std::to_string(n.count);
    // The result is cut to the set, so it starts at 3, and 15 to 20 appear with count 0 because
    // the set holds them though no counted range does.
    EXPECT_EQ(t, "[3,4]x1[5,9]x2[10,14]x1[15,20]x0");
}

// Random operations on range sets and counted lists against a plain model:
// one flag or count per number, over numbers 0..47 and the 16 highest of
// the 64-bit line (both ends, where adjacency saturates).
namespace {
constexpr int kModelLow = 48, kModelHigh = 16, kModelSize = kModelLow + kModelHigh;
// Positions 0 to 47 are the numbers themselves; 48 maps to the maximum minus 15 and 63 to the
// maximum.
uint64_t modelValue(int i) { return i < kModelLow ? uint64_t(i) : ~uint64_t(0) - uint64_t(kModelSize - 1 - i); }
struct RangeModel {
    bool in[kModelSize] = {};
    // A range given by two model positions: it holds every number between
    // them, the unmodelled middle too (never probed).
    static void pick(uint32_t& seed, int& a, int& b) {
        // The lowest eight bits are dropped because in a generator of this kind they repeat after
        // very few steps.
        seed = seed * 1103515245u + 12345u;
        a = int((seed >> 8) % kModelSize);
        seed = seed * 1103515245u + 12345u;
        b = int((seed >> 8) % kModelSize);
        // The callers need a not above b, for the range as well as for their loops over the model.
        if (b < a) std::swap(a, b);
    }
};
// Whether a set holds exactly the model's numbers, in ranges that neither
// overlap nor touch.
bool sameAs(const RangeSet& s, const bool* in) {
    for (int i = 0; i < kModelSize; ++i)
        if (s.contains(modelValue(i)) != in[i])
            return false;
    const std::vector<Range>& r = s.ranges();
    for (size_t i = 0; i < r.size(); ++i) {
        if (r[i].high < r[i].low) return false;
        // Adding 1 to the upper end catches ranges that merely touch, which the set should have
        // merged.
        if (i && r[i - 1].high + 1 >= r[i].low) return false; // overlapping or touching
    }
    return true;
}
} // namespace

TEST(RtmfpBase, RangeSetsAndCountsAgreeWithAPlainModel) {
    // A fixed seed repeats the same operations on each run, so the round and step in a failure
    // message lead back to the same case.
    uint32_t seed = 88;
    for (int round = 0; round < 300; ++round) {
        RangeSet s, t;
        RangeModel ms, mt;
        CountedRangeList counted;
        int counts[kModelSize] = {};
        for (int step = 0; step < 12; ++step) {
            int a, b;
            RangeModel::pick(seed, a, b);
            const uint64_t lo = modelValue(a), hi = modelValue(b);
            // Taken from other bits of the last draw than the position b, so the choice of
            // operation is not tied to it.
            const int op = int((seed >> 4) % 4);
            if (op == 0) {
                s.add(lo, hi);
                for (int i = a; i <= b; ++i) ms.in[i] = true;
            } else if (op == 1) {
                s.remove(lo, hi);
                for (int i = a; i <= b; ++i) ms.in[i] = false;
            } else if (op == 2) {
                t.add(lo, hi);
                for (int i = a; i <= b; ++i) mt.in[i] = true;
            } else {
                counted.addCounted(lo, hi);
                for (int i = a; i <= b; ++i) ++counts[i];
            }
            // Checked after every step, so a failure points to the operation that broke the set
            // and not to one many steps later.
            ASSERT_TRUE(sameAs(s, ms.in)) << "round " << round << " step " << step;
        }
        RangeSet u, d, c, x;
        for (RangeSet* copy : {&u, &d, &c, &x})
            copy->addAll(&s);
        u.addAll(&t);
        d.subtract(&t);
        c.addComplementOf(&t);
        x.intersectWith(&t);
        bool mu[kModelSize], md[kModelSize], mc[kModelSize], mx[kModelSize];
        for (int i = 0; i < kModelSize; ++i) {
            mu[i] = ms.in[i] || mt.in[i];
            md[i] = ms.in[i] && !mt.in[i];
            // The complement is added to what the copy already holds, so the numbers of s stay in
            // even where t has them too.
            mc[i] = ms.in[i] || !mt.in[i];
            mx[i] = ms.in[i] && mt.in[i];
        }
        EXPECT_TRUE(sameAs(u, mu)) << round;
        EXPECT_TRUE(sameAs(d, md)) << round;
        EXPECT_TRUE(sameAs(c, mc)) << round;
        EXPECT_TRUE(sameAs(x, mx)) << round;
        // The counts laid over the second set cover it exactly, in order.
        std::vector<CountedRange> over;
        counted.countsOver(t, over);
        std::vector<uint64_t> covered;
        for (size_t k = 0; k < over.size(); ++k) {
            ASSERT_LE(over[k].low, over[k].high);
            if (k) {
                // Strictly rising pieces mean that none overlap, and callers may rely on the
                // order.
                ASSERT_LT(over[k - 1].high, over[k].low) << round;
            }
        }
        for (int i = 0; i < kModelSize; ++i) {
            const uint64_t v = modelValue(i);
            int found = -1, pieces = 0;
            for (const CountedRange& piece : over)
                if (piece.low <= v && v <= piece.high) {
                    found = piece.count;
                    ++pieces;
                }
            // A number in the set must lie in exactly one piece, even with count 0; a number
            // outside it in none.
            if (mt.in[i]) {
                EXPECT_EQ(pieces, 1) << round << " at " << i;
                EXPECT_EQ(found, counts[i]) << round << " at " << i;
            } else {
                EXPECT_EQ(pieces, 0) << round << " at " << i;
            }
        }
    }
}

namespace {
struct Fired {
    std::vector<uint32_t> at;
    TimerList* list = nullptr;
    bool reschedule = false;
};
// Notes the time it is called with. If asked to, it also moves the timer from inside its own
// callback, once: the flag is cleared first, so later calls leave the timer to its period.
void record(Timer* t, uint32_t now, void* user) {
    auto* f = static_cast<Fired*>(user);
    f->at.push_back(now);
    if (f->reschedule) {
        f->reschedule = false;
        TimerList::setFireTime(t, now + 50);
    }
}
} // namespace

TEST(RtmfpBase, TimersWrapSkipMissedPeriodsAndHonourRescheduling) {
    ManualTimerList list;
    Fired early, late;
    list.setNow(0xFFFFFFF0u - 100);
    Timer* a = new Timer(record, &early, false);
    Timer* b = new Timer(record, &late, false);
    ASSERT_TRUE(list.schedule(a, 100, 0)); // due 0xFFFFFFF0
    // As a 32-bit number this is 0xFFFFFFF0, so the clock moves on by 100 to the very moment the
    // first timer is due. Nothing fires until runDue() is called.
    list.setNow(0x10 - 0x20);
    ASSERT_TRUE(list.schedule(b, 0x20, 0)); // due 0x10, after the wrap
    // The due time 0x10 is the smaller number but lies later, behind the wrap. Ordering by plain
    // comparison would put b first and fire it too early.
    EXPECT_EQ(list.first(), a);
    list.setNow(0xFFFFFFF8u);
    EXPECT_EQ(list.runDue(), 1);
    EXPECT_EQ(early.at.size(), 1u);
    EXPECT_TRUE(late.at.empty());
    RefObject::release(a);
    RefObject::release(b);

    ManualTimerList periodic;
    Fired p;
    periodic.setNow(4000);
    Timer* t = new Timer(record, &p, false);
    ASSERT_TRUE(periodic.schedule(t, 1000, 1000)); // due 5000
    // The moments 5000, 6000, 7000 and 8000 have all passed, yet the timer fires once and goes on
    // at 9000. It keeps its rhythm instead of catching up or counting from 8500.
    periodic.setNow(8500);
    EXPECT_EQ(periodic.runDue(), 1);
    EXPECT_EQ(t->fireTime(), 9000u);
    p.reschedule = true;
    periodic.setNow(9000);
    periodic.runDue();
    EXPECT_EQ(t->fireTime(), 9050u); // the new time, not 10000
    // The argument is the longest wait the caller accepts. The next timer is 50 away and shortens
    // it, an overdue one makes it 0 and never negative, and with no timer left the full 5000 comes
    // back.
    EXPECT_EQ(periodic.msUntilNext(5000), 50);
    periodic.setNow(9100);
    EXPECT_EQ(periodic.msUntilNext(5000), 0);
    TimerList::cancel(t);
    // Cancelling is final: the timer object cannot be scheduled again, so whoever needs it later
    // has to create a new one.
    EXPECT_FALSE(periodic.schedule(t, 10, 0));
    EXPECT_EQ(periodic.msUntilNext(5000), 5000);
    RefObject::release(t);

    ManualTimerList same;
    Fired both;
    Timer* x = new Timer(record, &both, false);
    Timer* y = new Timer(record, &both, false);
    same.schedule(x, 10, 0);
    same.schedule(y, 10, 0);
    RefObject::release(x);
    RefObject::release(y); // the list holds the only references now
    same.setNow(10);
    // Both are due at the same moment and each may be freed once it has fired, so the run must not
    // touch a timer after letting go of its reference.
    EXPECT_EQ(same.runDue(), 2);
    EXPECT_EQ(same.count(), 0u);
}

TEST(RtmfpBase, RandomGenerators) {
    ParkMillerRandom r(1);
    EXPECT_EQ(r.next(), 16807u);
    EXPECT_EQ(r.next(), 282475249u);
    EXPECT_EQ(r.next(), 1622650073u);
    // Three values are drawn above and 9996 here, so the next one is number 10000.
    for (int i = 3; i < 9999; ++i)
        r.next();
    EXPECT_EQ(r.next(), 1043618065u); // the 10000th value of the minimal standard
    RandomSource source;
    uint8_t a[32] = {}, b[32] = {};
    ASSERT_TRUE(source.randomBytes(a, sizeof a));
    ASSERT_TRUE(source.randomBytes(b, sizeof b));
    // Two independent draws of 32 bytes are equal with a chance of 1 in 2 to the power of 256. As
    // both arrays start as zeros, this also fails if the source reports success without writing.
    EXPECT_NE(std::memcmp(a, b, 32), 0);
}
