// The debugger's record buffer, framing and typed value texts.
#include "diagnostics/debugger/DataRecorder.h"
#include "diagnostics/debugger/DebuggerWire.h"
#include "diagnostics/debugger/PlayerDebugger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qeldiag;

namespace {

std::vector<uint8_t> bytesOf(const DataRecorder& r) { return {r.bytes(), r.bytes() + r.length()}; }

TEST(DebuggerWire, RecorderGrowsByItsRuleAndKeepsItsBytes) {
    DataRecorder r;
    EXPECT_EQ(r.capacity(), 1024u);
    std::vector<uint8_t> first(100, 7), big(5000, 9);
    r.writeBytes(first.data(), first.size());
    r.writeBytes(big.data(), big.size());
    EXPECT_EQ(r.capacity(), 5000u + 200u + 8192u);
    EXPECT_EQ(r.bytes()[99], 7);
    EXPECT_EQ(r.bytes()[100], 9);
    r.consume(r.length());
    EXPECT_EQ(r.length(), 0u);
    r.writeString(nullptr);
    r.writeString("");
    EXPECT_EQ(bytesOf(r), (std::vector<uint8_t>{0, 0}));
}

TEST(DebuggerWire, RecordsAreLittleEndianFrames) {
    DataRecorder payload, out;
    payload.writeString("abc");
    writeRecord(out, kOutTrace, payload);
    EXPECT_EQ(bytesOf(out), (std::vector<uint8_t>{4, 0, 0, 0, 5, 0, 0, 0, 'a', 'b', 'c', 0}));
    DataRecorder ack;
    writeRecord(ack, kInAck);
    EXPECT_EQ(bytesOf(ack), (std::vector<uint8_t>{0, 0, 0, 0, 23, 0, 0, 0}));
}

TEST(DebuggerWire, FramerCutsSplitAndJoinedRecordsAndRefusesBadLengths) {
    RecordFramer f;
    const uint8_t two[] = {1, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0, 0, 23, 0, 0, 0};
    RecordFramer::Record r;
    // Byte by byte: a record is whole only with its last byte.
    for (size_t i = 0; i < 8; i++) {
        ASSERT_TRUE(f.append(two + i, 1));
        EXPECT_FALSE(f.next(r));
    }
    ASSERT_TRUE(f.append(two + 8, sizeof two - 8));
    ASSERT_TRUE(f.next(r));
    EXPECT_EQ(r.id, 24u);
    EXPECT_EQ(r.payload, std::vector<uint8_t>{1});
    ASSERT_TRUE(f.next(r));
    EXPECT_EQ(r.id, 23u);
    EXPECT_TRUE(r.payload.empty());
    EXPECT_FALSE(f.next(r));
    // A negative length (as a signed word) or one beyond the largest record.
    for (uint32_t bad : {0x80000000u, 0xFFFFFFF8u, RecordFramer::kMaxPayload + 1}) {
        RecordFramer g;
        const uint8_t head[] = {uint8_t(bad), uint8_t(bad >> 8), uint8_t(bad >> 16), uint8_t(bad >> 24)};
        EXPECT_FALSE(g.append(head, 4)) << bad;
        EXPECT_TRUE(g.refused());
        EXPECT_EQ(g.buffered(), 0u);
    }
}

TEST(DebuggerWire, TypedValueTexts) {
    struct Case {
        const char* type;
        const char* text;
        DebuggerValue::Kind kind;
        double number;
        bool boolean;
    } cases[] = {
        {"number", "1e3", DebuggerValue::kNumber, 1000, false},
        {"Number", "-Infinity", DebuggerValue::kNumber, -INFINITY, false},
        {"number", "infinity", DebuggerValue::kNumber, INFINITY, false},
        {"BOOLEAN", "TRUE", DebuggerValue::kBoolean, 0, true},
        {"boolean", "yes", DebuggerValue::kBoolean, 0, false},
        {"null", "x", DebuggerValue::kNull, 0, false},
        {"int", "3", DebuggerValue::kUndefined, 0, false},
    };
    for (const Case& c : cases) {
        DebuggerValue v = parseTypedValue(c.type, c.text);
        EXPECT_EQ(v.kind, c.kind) << c.type << " " << c.text;
        if (c.kind == DebuggerValue::kNumber) {
            EXPECT_EQ(v.number, c.number) << c.text;
        }
        EXPECT_EQ(v.boolean, c.boolean) << c.text;
    }
    EXPECT_TRUE(std::isnan(parseTypedValue("number", "abc").number));
    EXPECT_TRUE(std::isnan(parseTypedValue("number", "NaN").number));
    EXPECT_EQ(parseTypedValue("String", "2.5").text, "2.5");
    EXPECT_TRUE(optionBoolean("On"));
    EXPECT_FALSE(optionBoolean("yes"));
}

TEST(DebuggerWire, DispatchWithoutPlayerOrConnectionIgnoresEveryRecord) {
    // Short payloads, unknown ids and records that need a player or a
    // script core: none of them may fault.
    coreplayer::DebuggerAgentRef agent(new PlayerDebugger(DebuggerLaunch{}));
    auto* d = static_cast<PlayerDebugger*>(agent.get());
    const uint8_t shortPayload[] = {1};
    for (uint32_t id = 0; id < 70; id++) {
        d->dispatch(id, nullptr, 0);
        d->dispatch(id, shortPayload, sizeof shortPayload);
    }
    const uint8_t option[] = "BREAK_ON_FAULT\0On";
    d->dispatch(kInSetOption, option, sizeof option);
    EXPECT_FALSE(d->isConnected());
    EXPECT_FALSE(d->poll());
}

} // namespace
