// The byte buffer chain: node sizes, recycling without moving data, memory
// given back when drained, and the file-backed buffer against the same data.
#include "net/ByteBufferChain.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

using namespace coreplayer;

namespace {

std::vector<uint8_t> pattern(size_t n, uint8_t seed = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = uint8_t(i * 7 + seed);
    return v;
}

TEST(ByteBufferChainTest, GrowsInWholeNodesAndRespectsTheLimit) {
    struct Case {
        uint32_t limit; // 0: none
        std::vector<uint32_t> writes;
        uint32_t capacity;
        size_t nodes;
    } cases[] = {
        {0, {1}, 65528, 1},
        {0, {70000}, 131064, 1},          // the first growth asks for max(70000, 8192)
        {0, {65528, 1}, 131056, 2},       // doubling: a second node of 65528
        {0, {196600, 1}, 393200, 2},      // doubling: a second node of 196600
        {200000, {196600, 1}, 262128, 2}, // an announced size caps the doubling
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        ByteBufferChain chain;
        chain.setLimit(c.limit);
        uint32_t total = 0;
        for (uint32_t n : c.writes) {
            auto data = pattern(n);
            ASSERT_TRUE(chain.write(data.data(), n));
            total += n;
        }
        EXPECT_EQ(chain.available(), total);
        EXPECT_EQ(chain.capacity(), c.capacity);
        EXPECT_EQ(chain.nodeCount(), c.nodes);
    }
}

TEST(ByteBufferChainTest, SteadyStreamRecyclesNodesAndKeepsTheBytesInOrder) {
    ByteBufferChain chain;
    std::mt19937 rng(5);
    std::vector<uint8_t> sent, got;
    uint8_t seed = 0;
    size_t maxNodes = 0;
    for (int round = 0; round < 400; round++) {
        auto data = pattern(rng() % 30000 + 1, seed++);
        ASSERT_TRUE(chain.write(data.data(), uint32_t(data.size())));
        sent.insert(sent.end(), data.begin(), data.end());
        uint32_t take = std::min<uint32_t>(chain.available(), rng() % 40000);
        std::vector<uint8_t> buf(take);
        chain.read(buf.data(), take, false);
        got.insert(got.end(), buf.begin(), buf.end());
        maxNodes = std::max(maxNodes, chain.nodeCount());
    }
    std::vector<uint8_t> rest(chain.available());
    chain.read(rest.data(), uint32_t(rest.size()));
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, sent);
    EXPECT_TRUE(chain.isDrained());
    EXPECT_LE(maxNodes, 8u) << "consumed nodes must be reused, not leaked";
}

TEST(ByteBufferChainTest, PeekSkipAndResetFollowTheirRules) {
    ByteBufferChain chain;
    auto data = pattern(65528 + 100);
    ASSERT_TRUE(chain.write(data.data(), uint32_t(data.size())));
    uint8_t four[4];
    chain.read(four, 4, true);
    EXPECT_EQ(four[3], data[3]);
    EXPECT_EQ(chain.available(), data.size()); // a peek consumes nothing

    EXPECT_FALSE(chain.skip(uint32_t(data.size() + 1))); // more than available: no change
    EXPECT_EQ(chain.available(), data.size());

    // A read ending exactly at a node end leaves the node in place ...
    std::vector<uint8_t> node(65528);
    chain.read(node.data(), 65528);
    EXPECT_EQ(node.back(), data[65527]);
    size_t nodes = chain.nodeCount();
    // ... and the next read passes it on.
    chain.read(four, 4);
    EXPECT_EQ(four[0], data[65528]);
    EXPECT_EQ(chain.nodeCount(), nodes);

    // Skipping everything of a chain that grew beyond 8192 bytes frees it.
    uint64_t before = ByteBufferChain::totalNodeBytes();
    EXPECT_TRUE(chain.skip(chain.available()));
    EXPECT_EQ(chain.nodeCount(), 0u);
    EXPECT_LT(ByteBufferChain::totalNodeBytes(), before);

    // Writing more after the reset works from an empty chain again.
    ASSERT_TRUE(chain.write("abc", 3));
    char abc[3];
    chain.read(abc, 3);
    EXPECT_EQ(std::string(abc, 3), "abc");
}

TEST(ByteBufferChainTest, FileBackedBufferGivesTheSameBytes) {
    FileByteBuffer file;
    ASSERT_TRUE(file.ok());
    ByteBufferChain chain;
    auto data = pattern(200000, 3);
    for (size_t at = 0; at < data.size(); at += 30000) {
        uint32_t n = uint32_t(std::min<size_t>(30000, data.size() - at));
        ASSERT_TRUE(file.write(data.data() + at, n));
        ASSERT_TRUE(chain.write(data.data() + at, n));
    }
    EXPECT_EQ(file.available(), chain.available());
    std::vector<uint8_t> a(1234), b(1234);
    file.read(a.data(), 1234);
    chain.read(b.data(), 1234);
    EXPECT_EQ(a, b);
    EXPECT_EQ(file.readPosition(), 1234u);
    file.seekRead(10);
    file.read(a.data(), 4);
    EXPECT_EQ(a[0], data[10]);
    file.seekRead(data.size() + 1); // beyond the data: ignored
    EXPECT_EQ(file.readPosition(), 14u);
    EXPECT_TRUE(file.skip(uint32_t(data.size()))); // clamped to the end
    EXPECT_EQ(file.available(), 0u);
}

} // namespace
