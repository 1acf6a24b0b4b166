// The telemetry codec, buffers, filter, session and settings.
#include "diagnostics/telemetry/AmfInput.h"
#include "diagnostics/telemetry/AmfOutput.h"
#include "diagnostics/telemetry/PlayerTelemetry.h"
#include "diagnostics/telemetry/SocketTransport.h"
#include "diagnostics/telemetry/TelemetrySampler.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetryMetricFilter.h"
#include "diagnostics/telemetry/TelemetrySettings.h"
#include "diagnostics/telemetry/TelemetryStreams.h"
#include "player/CorePlayer.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/SObject.h"
#include "render/bitmap/BitmapDataImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qeldiag;

namespace {

std::vector<uint8_t> bytesOf(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(uint8_t(b));
    return v;
}

void appendText(std::vector<uint8_t>& v, const char* s) { v.insert(v.end(), s, s + std::strlen(s)); }

// A transport that keeps what it is given and hands back what a test pushes.
struct FakeTransport : TelemetryTransport {
    TelemetryTransportListener* listener = nullptr;
    std::vector<uint8_t> sent;
    int sends = 0;
    bool connected = false;
    uint64_t sendTime = 0;
    void setListener(TelemetryTransportListener* l) override { listener = l; }
    int connect() override { connected = true; return 1; }
    int close() override { connected = false; return 0; }
    bool isConnected() const override { return connected; }
    void send(const uint8_t* b, size_t n) override { sent.insert(sent.end(), b, b + n); ++sends; }
    void flush() override {}
    uint32_t memoryUsed() const override { return 872; }
    uint64_t takeSendTime() override { uint64_t t = sendTime; sendTime = 0; return t; }
    void service() override {}
};

// Every top-level record of a stream, decoded with the runtime's own decoder.
struct Decoded {
    std::string cls;
    std::string name;
    AmfValue value; // "value" or "result"
    const AmfComplex* object = nullptr;
};
struct StreamDecoder {
    AmfReadTables tables;
    AmfArena arena;
    std::vector<Decoded> decode(const std::vector<uint8_t>& bytes) {
        std::vector<Decoded> out;
        AmfInput in(bytes.data(), bytes.size(), &tables, &arena);
        while (in.available()) {
            AmfValue v;
            if (!in.readValue(v)) {
                ADD_FAILURE() << "undecodable stream, error " << int(in.error());
                break;
            }
            tables.clearObjects();
            Decoded d;
            if (v.complex) {
                d.object = v.complex;
                d.cls = v.complex->className;
                if (const AmfValue* n = v.complex->member("name")) d.name = n->text;
                if (const AmfValue* x = v.complex->member("value")) d.value = *x;
                if (const AmfValue* x = v.complex->member("result")) d.value = *x;
            }
            out.push_back(d);
        }
        return out;
    }
};

std::vector<uint8_t> encode(const std::function<void(AmfOutput&)>& f) {
    AmfWriteTables t;
    AmfByteOutput out(&t);
    f(out);
    return out.data;
}

// A ".request" with the given method, params (encoded bytes) and id (-1: null).
std::vector<uint8_t> request(const char* method, std::vector<uint8_t> params, int id) {
    std::vector<uint8_t> v = bytesOf({0x0A, 0x33});
    v.push_back(uint8_t(8 * 2 + 1)); appendText(v, ".request");
    v.push_back(6 * 2 + 1); appendText(v, "method");
    v.push_back(6 * 2 + 1); appendText(v, "params");
    v.push_back(2 * 2 + 1); appendText(v, "id");
    v.push_back(0x06); v.push_back(uint8_t(std::strlen(method) * 2 + 1)); appendText(v, method);
    v.insert(v.end(), params.begin(), params.end());
    if (id < 0) v.push_back(0x01);
    else { v.push_back(0x04); v.push_back(uint8_t(id)); }
    return v;
}
std::vector<uint8_t> stringParam(const char* s) {
    std::vector<uint8_t> v{uint8_t(0x06), uint8_t(std::strlen(s) * 2 + 1)};
    appendText(v, s);
    return v;
}

} // namespace

TEST(AmfOutputTest, NumbersChooseIntegerOrDoubleByRange) {
    struct Case { int64_t v; std::vector<uint8_t> bytes; } cases[] = {
        {268435455, bytesOf({4, 0xBF, 0xFF, 0xFF, 0xFF})},
        {268435456, bytesOf({5, 0x41, 0xB0, 0, 0, 0, 0, 0, 0})},
        {-1, bytesOf({4, 0xFF, 0xFF, 0xFF, 0xFF})},
        {-0x10000000, bytesOf({4, 0xC0, 0x80, 0x80, 0x00})},
        {-5, bytesOf({4, 0xFF, 0xFF, 0xFF, 0xFB})},
        {127, bytesOf({4, 0x7F})},
        {128, bytesOf({4, 0x81, 0x00})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode([&](AmfOutput& o) { o.writeInt64(c.v); }), c.bytes) << c.v;
    EXPECT_EQ(encode([](AmfOutput& o) { o.writeInt(-0x10000001); })[0], 5);
    EXPECT_EQ(encode([](AmfOutput& o) { o.writeUint(0x10000000u); })[0], 5);
    EXPECT_EQ(encode([](AmfOutput& o) { o.writeUint64(268435455); })[0], 4);
}

TEST(AmfOutputTest, SessionHeaderBytesAndReferences) {
    FakeTransport t;
    Telemetry s(&t);
    s.start();
    s.flush();
    std::vector<uint8_t> expect = bytesOf({0x0A, 0x23, 0x0D});
    appendText(expect, ".value");
    expect.push_back(0x09); appendText(expect, "name");
    expect.push_back(0x0B); appendText(expect, "value");
    expect.push_back(0x06); expect.push_back(0x19); appendText(expect, ".tlm.version");
    expect.push_back(0x06); expect.push_back(0x07); appendText(expect, "3,1");
    expect.push_back(0x0A); expect.push_back(0x01);
    expect.push_back(0x06); expect.push_back(0x13); appendText(expect, ".tlm.date");
    expect.push_back(0x05);
    ASSERT_GE(t.sent.size(), expect.size() + 8);
    EXPECT_EQ(std::vector<uint8_t>(t.sent.begin(), t.sent.begin() + ptrdiff_t(expect.size())), expect);
    // The same name again is a string reference; a new class carries inline traits once.
    t.sent.clear();
    s.writeInt(".tlm.version", 1);
    s.writeTime(".a");
    s.writeTime(".a");
    s.flush();
    EXPECT_EQ(t.sent[0], 0x0A);
    EXPECT_EQ(t.sent[1], 0x01);       // traits 0
    EXPECT_EQ(t.sent[2], 0x06);
    EXPECT_EQ(t.sent[3], 3 * 2);      // string 3
    // A restarted session begins its tables again: a class sent in the old
    // session carries inline traits in the new one.
    s.start();
    s.flush();
    t.sent.clear();
    s.writeTime(".b");
    s.flush();
    ASSERT_GE(t.sent.size(), 8u);
    EXPECT_EQ(t.sent[1], 0x23);
    EXPECT_EQ(std::string(t.sent.begin() + 3, t.sent.begin() + 8), ".time");
}

TEST(TelemetrySessionTest, WritesNothingWhenInactiveAndSpansHonourTheThreshold) {
    FakeTransport t;
    Telemetry s(&t);
    s.writeInt(".x", 1);
    s.flush();
    EXPECT_TRUE(t.sent.empty());
    s.start();
    StreamDecoder d;
    // Spans shorter than the threshold (5 us unless set) are left out; a
    // threshold of a minute keeps this one under it however long a loaded
    // machine takes between the two reads of the clock.
    EXPECT_EQ(s.spanThreshold.load(), 5u);
    s.spanThreshold = 60000000;
    s.writeSpan(".short", s.elapsedMicroseconds(), false, false);
    s.writeSpan(".forced", s.elapsedMicroseconds(), true, false);
    s.spanThreshold = 0;
    s.writeSpan(".zero", s.elapsedMicroseconds(), false, false);
    s.flush();
    auto recs = d.decode(t.sent);
    ASSERT_GE(recs.size(), 4u);
    EXPECT_EQ(recs[0].name, ".tlm.version");
    EXPECT_EQ(recs[0].value.text, "3,1");
    EXPECT_EQ(recs[1].name, ".tlm.date");
    EXPECT_EQ(recs[1].value.type, kAmfDouble);
    std::vector<std::string> names;
    for (auto& r : recs) names.push_back(r.name);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".short"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".forced"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".zero"), 1);
    s.stop();
    t.sent.clear();
    s.writeInt(".after", 1);
    s.flush();
    EXPECT_TRUE(t.sent.empty());
}

TEST(TelemetrySessionTest, CommandsAreAnsweredAndFilterMetrics) {
    FakeTransport t;
    Telemetry s(&t);
    s.start();
    auto push = [&](const std::vector<uint8_t>& b) { t.listener->onData(b.data(), b.size()); };
    // An unknown method with id 7; a letter-case variant of a built-in with id 8;
    // one without an id (no answer); a top-level integer first (skipped).
    push(bytesOf({0x04, 0x05}));
    push(request(".no.such", {0x01}, 7));
    push(request(".Metric.enable", stringParam(".x"), 8));
    push(request(".no.such", {0x01}, -1));
    push(request(".metric.disable", stringParam(".rend"), 9));
    push(request(".metric.enable", bytesOf({0x04, 0x05}), 10));
    push(request(".bufferLength.set", bytesOf({0x05, 0x40, 0x70, 0, 0, 0, 0, 0, 0}), 11));
    push(request(".bufferLength.set", bytesOf({0x04, 0x82, 0x00}), 12));
    push(request(".bufferLength.get", {0x01}, 13));
    s.processCommands();
    s.writeInt(".rend.gl.swap", 1);
    s.writeInt(".render", 2);
    s.flush();
    StreamDecoder d;
    std::vector<const AmfComplex*> responses;
    std::vector<std::string> names;
    for (auto& r : d.decode(t.sent)) {
        if (r.cls == ".response") responses.push_back(r.object);
        else names.push_back(r.name);
    }
    ASSERT_EQ(responses.size(), 7u);
    auto errorOf = [](const AmfComplex* r) { return r->member("error")->complex; };
    auto idOf = [](const AmfComplex* r) { return r->member("id")->integer; };
    EXPECT_EQ(idOf(responses[0]), 7);
    EXPECT_EQ(responses[0]->member("result")->type, kAmfNull);
    EXPECT_EQ(errorOf(responses[0])->member("code")->integer, -2);
    EXPECT_EQ(errorOf(responses[0])->member("message")->text, "Invalid method");
    EXPECT_EQ(errorOf(responses[0])->member("data")->type, kAmfNull);
    EXPECT_EQ(idOf(responses[1]), 8);
    EXPECT_EQ(errorOf(responses[1])->member("code")->integer, -2);
    EXPECT_EQ(idOf(responses[2]), 9);
    EXPECT_EQ(responses[2]->member("result")->type, kAmfTrue);
    EXPECT_EQ(errorOf(responses[3])->member("code")->integer, -3);
    EXPECT_EQ(errorOf(responses[3])->member("message")->text, "Invalid parameters");
    EXPECT_EQ(errorOf(responses[4])->member("code")->integer, -3); // a double length
    EXPECT_EQ(responses[5]->member("result")->type, kAmfTrue);
    EXPECT_EQ(responses[6]->member("result")->integer, 256);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".rend.gl.swap"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".render"), 1);
}

TEST(TelemetrySessionTest, SplitCommandIsServedOnceAndMalformedInputStopsReading) {
    FakeTransport t;
    Telemetry s(&t);
    s.start();
    const auto req = request(".metric.isEnabled", stringParam(".x"), 3);
    for (size_t i = 0; i < req.size(); ++i) {
        t.listener->onData(&req[i], 1);
        s.processCommands();
    }
    StreamDecoder d;
    s.flush();
    int answers = 0;
    for (auto& r : d.decode(t.sent)) answers += r.cls == ".response";
    EXPECT_EQ(answers, 1);
    // A method that is not a string: reading stops; later requests are not served.
    // A request whose method is an integer is malformed: reading stops and
    // later requests are not served.
    std::vector<uint8_t> bad = request(".m", {0x01}, 4);
    const size_t methodAt = bad.size() - 2 - 1 - 4; // marker, length, ".m", params, id
    bad[methodAt] = 0x04;
    bad[methodAt + 1] = 0x01;
    bad.erase(bad.begin() + ptrdiff_t(methodAt + 2), bad.begin() + ptrdiff_t(methodAt + 4));
    t.listener->onData(bad.data(), bad.size());
    t.listener->onData(req.data(), req.size());
    t.sent.clear();
    s.processCommands();
    s.flush();
    for (auto& r : d.decode(t.sent)) EXPECT_NE(r.cls, ".response");
    // Records are still written.
    t.sent.clear();
    s.writeInt(".still", 1);
    s.flush();
    EXPECT_FALSE(t.sent.empty());
}

TEST(TelemetryStreamsTest, WriterBlocksAndLength) {
    struct Sink : TelemetryByteSink {
        std::vector<size_t> calls;
        void sendRaw(const uint8_t*, size_t n) override { calls.push_back(n); }
    } sink;
    AmfWriteTables tables;
    TelemetryStreamWriter w(&tables, &sink, 1024);
    std::vector<uint8_t> big(3000);
    w.write(big.data(), 1000);
    w.write(big.data(), 100);
    EXPECT_EQ(sink.calls, std::vector<size_t>{1000});
    EXPECT_EQ(w.pending(), 100u);
    w.flush();
    w.write(big.data(), 3000);
    EXPECT_EQ(sink.calls.back(), 3000u);
    EXPECT_EQ(w.pending(), 0u);
    w.write(big.data(), 10);
    w.setLength(100);
    EXPECT_EQ(w.capacity(), 256u);
    w.setLength(1024);
    EXPECT_EQ(w.capacity(), 1024u);
    EXPECT_EQ(w.pending(), 10u);
}

TEST(TelemetryStreamsTest, ReaderWaitsForCutValuesAndNeverSizesByDeclaredLengths) {
    TelemetryStreamReader r(1024);
    // A string value declaring 200 MB: waits, allocates nothing by it.
    auto huge = bytesOf({0x06, 0xBF, 0xFF, 0xFF, 0xFF, 'a'});
    r.push(huge.data(), huge.size());
    EXPECT_EQ(r.readCommand(), nullptr);
    EXPECT_FALSE(r.closed());
    EXPECT_EQ(r.available(), huge.size());
    // A vector of 2^27 ints, a dictionary of 2^27 entries: the same.
    TelemetryStreamReader r2(1024);
    auto vec = bytesOf({0x0D, 0xBF, 0xFF, 0xFF, 0xFF, 0x00, 1, 2, 3, 4});
    r2.push(vec.data(), vec.size());
    EXPECT_EQ(r2.readCommand(), nullptr);
    EXPECT_FALSE(r2.closed());
    // A request of 3000 bytes arrives whole.
    TelemetryStreamReader r3(1024);
    std::string longPattern(2900, 'a');
    std::vector<uint8_t> p{0x06};
    const uint32_t u = uint32_t(longPattern.size() * 2 + 1);
    p.push_back(uint8_t(0x80 | (u >> 7)));
    p.push_back(uint8_t(u & 0x7F));
    appendText(p, longPattern.c_str());
    auto req = request(".metric.enable", p, 1);
    r3.push(req.data(), req.size());
    auto got = r3.readCommand();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->params.text.size(), 2900u);
    EXPECT_EQ(r3.tables().strings.size(), 6u); // each of its six strings once
}

TEST(TelemetryMetricFilterTest, RulesAndCache) {
    TelemetryMetricFilter f;
    EXPECT_EQ(f.generation(), 0u);
    EXPECT_TRUE(f.walk(".anything"));
    f.setRule(".rend", false);
    EXPECT_FALSE(f.check(".rend"));
    EXPECT_FALSE(f.check(".rend.gl.swap"));
    EXPECT_TRUE(f.check(".render"));
    EXPECT_TRUE(f.check(".tlm.memory"));
    f.setRule(".rend.gl", true);
    EXPECT_TRUE(f.check(".rend.gl.swap"));
    EXPECT_FALSE(f.check(".rend.update"));
    const uint32_t g = f.generation();
    EXPECT_FALSE(f.setRule(".rend.gl", true)); // the same rule again changes nothing
    EXPECT_EQ(f.generation(), g);
    f.setRule(".rend", false);
    EXPECT_FALSE(f.check(".rend.gl.swap"));
    TelemetryMetricFilter star;
    star.setRule(".rend.*", false);
    EXPECT_FALSE(star.walk(".rend.x"));
    EXPECT_TRUE(star.walk(".render"));
    TelemetryMetricFilter wild;
    wild.setRule("a.*.b", false);
    EXPECT_FALSE(wild.walk("a.x"));
    TelemetryMetricFilter all;
    all.setRule("*", false);
    EXPECT_FALSE(all.walk(".tlm.memory"));
    all.setRule("*", true);
    EXPECT_TRUE(all.walk(".tlm.memory"));
    // A rule that adds nodes changes the generation although no answer
    // changes; the same rule on the existing node changes nothing.
    TelemetryMetricFilter grow;
    EXPECT_TRUE(grow.setRule("a.b", true));
    EXPECT_EQ(grow.generation(), 1u);
    EXPECT_FALSE(grow.setRule("a.b", true));
    EXPECT_EQ(grow.generation(), 1u);
    EXPECT_EQ(grow.memoryEstimate(), (1u + 16) + (1 + 16) + (1 + 16) + 48);
    EXPECT_TRUE(grow.check("a.b.c"));
    // A cached answer is renewed after a change of the tree.
    grow.setRule("a", false);
    EXPECT_FALSE(grow.check("a.b.c"));
    EXPECT_TRUE(grow.check("A.b.c")); // names compare with letter case
    TelemetryMetricFilter prune;
    prune.setRule("a", false);
    prune.setRule("a.b", true);
    prune.setRule("a", true);
    EXPECT_EQ(prune.memoryEstimate(), 1u + 16 + 48 + 0); // only the root "*" is left
}

TEST(TelemetrySettingsTest, FileKeysAndAddresses) {
    struct Case { const char* text; std::string host; int port; bool sampler, samplerNow; } cases[] = {
        {"TelemetryAddress=prof.local:7935\n", "prof.local", 7935, false, false},
        {"telemetryaddress = prof.local\n", "prof.local", 7934, false, false},
        {"TelemetryAddress=::1:80\n", "", 7934, false, false},
        {"TelemetryAddress=h:0\nTelemetryAddress=g:70000\n", "", 7934, false, false},
        {"# TelemetryAddress=x\nSamplerEnabled=standby\n", "", 7934, true, false},
        {"SamplerEnabled = On\n", "", 7934, false, false},
        {"SamplerEnabled = on\r\n", "", 7934, true, true},
        // Keys begin at a line's first letter; "#" before it is a comment.
        {"  1=SamplerEnabled=on\n", "", 7934, true, true},
        {"\t# SamplerEnabled=on\n", "", 7934, false, false},
        // Only spaces and "=" come between key and value, only spaces end it.
        {"SamplerEnabled\t=on\n", "", 7934, false, false},
        {"SamplerEnabled=on\t\n", "", 7934, false, false},
        {"SamplerEnabled== = on   \n", "", 7934, true, true},
        // The port's digits up to the first other character.
        {"TelemetryAddress=prof:80x\n", "prof", 80, false, false},
        {"TelemetryAddress=:80\n", "", 7934, false, false},
        {"TelemetryAddress=prof:-80\n", "", 7934, false, false},
    };
    for (const auto& c : cases) {
        TelemetrySettings s;
        parseTelemetryConfig(s, c.text);
        EXPECT_EQ(s.host, c.host) << c.text;
        EXPECT_EQ(s.port, c.port) << c.text;
        EXPECT_EQ(s.samplerAllowed, c.sampler) << c.text;
        EXPECT_EQ(s.samplerStartNow, c.samplerNow) << c.text;
    }
    // The category words: standby allows without starting, "all" traces
    // every allocation, anything but the exact on-words is off.
    {
        TelemetrySettings k;
        parseTelemetryConfig(k, "Stage3DCapture=standby\nScriptObjectAllocationTraces=all\nCPUCapture=yes\n"
                                "DisplayObjectCapture=1\nAllGCAllocationTraces=TRUE\n");
        EXPECT_TRUE(k.stage3DAllowed);
        EXPECT_FALSE(k.stage3DStartNow);
        EXPECT_TRUE(k.allocTracesAllowed);
        EXPECT_TRUE(k.allocTracesAll);
        EXPECT_TRUE(k.cpuCapture);
        EXPECT_TRUE(k.displayObjectCapture);
        EXPECT_FALSE(k.allGCAllocTraces);
        parseTelemetryConfig(k, "ScriptObjectAllocationTraces=true\n");
        EXPECT_TRUE(k.allocTracesAllowed);
        EXPECT_FALSE(k.allocTracesAll);
    }
    TelemetrySettings s;
    parseTelemetryConfig(s, "GCAllocationTracesThreshold=4096\n");
    EXPECT_EQ(s.gcAllocTracesThreshold, 1024);
    applyTelemetrySetting(s, "GCAllocationTracesThreshold", "4096");
    EXPECT_EQ(s.gcAllocTracesThreshold, 4096);
    // An empty file hides the companion settings.
    companionTelemetrySettings().host = "companion";
    TelemetrySettings fromFile;
    readTelemetrySettings(fromFile, "/nowhere", [](const std::string& path, std::string& text) {
        text.clear();
        return path.find("/.telemetry.cfg") != std::string::npos;
    });
    EXPECT_EQ(fromFile.host, "");
    TelemetrySettings fromCompanion;
    readTelemetrySettings(fromCompanion, "/nowhere", [](const std::string&, std::string&) { return false; });
    EXPECT_EQ(fromCompanion.host, "companion");
    freeCompanionTelemetrySettings();
}

// Display-object regions: twips to pixels (truncating toward zero), an
// empty rectangle as (0, 0, 0, 0) with its names still sent, and bitmap
// regions with the identifiers the reporter counts from 1. Nothing goes
// out before detailed metrics start the "displayobjects" category.
TEST(PlayerTelemetryTest, RegionsInPixelsWithTheirNames) {
    FakeTransport t;
    Telemetry s(&t);
    s.start();
    TelemetrySettings settings;
    settings.displayObjectCapture = true;
    PlayerTelemetry reporter(nullptr, &s, settings, false, 0);
    coreplayer::SObject node;
    node.name = "box";
    node.hasName = true;
    const coreplayer::SRECT twips{-30, 410, 20, 219};
    reporter.writeRegion(".early", 0, &node, twips, 20, false);
    EXPECT_EQ(reporter.nextBitmapDataId(), 1u);
    reporter.startDetailedMetrics(nullptr);
    ASSERT_TRUE(reporter.regionsStarted());
    coreplayer::SRECT empty;
    coreplayer::SRECT::setEmpty(empty);
    reporter.writeRegion(".rend.update.object", 0, &node, twips, 20, false);
    reporter.writeRegion(".rend.update.object", 0, &node, empty, 20, true);
    reporter.writeRegion(".rend.update", 0, nullptr, coreplayer::SRECT{1, 2, 3, 4}, 1, false);
    const uint32_t id = reporter.nextBitmapDataId();
    EXPECT_EQ(id, 2u);
    reporter.writeBitmapDataRegion(".player.bitmapdata", 0, coreplayer::SRECT{0, 30, 0, 20}, id);
    s.flush();
    StreamDecoder d;
    std::vector<const AmfComplex*> regions;
    for (const Decoded& r : d.decode(t.sent)) {
        EXPECT_NE(r.name, ".early");
        if (r.value.complex && (r.value.complex->className == ".region" || r.value.complex->className == ".bitmapDataRegion"))
            regions.push_back(r.value.complex);
    }
    ASSERT_EQ(regions.size(), 4u);
    struct Expected {
        int32_t xmin, xmax, ymin, ymax;
        const char* name;
        bool modified;
    } const expected[] = {{-1, 20, 1, 10, "box", false}, {0, 0, 0, 0, "box", true}, {1, 2, 3, 4, nullptr, false}};
    for (size_t i = 0; i < 3; i++) {
        const AmfComplex* c = regions[i];
        EXPECT_EQ(c->member("xmin")->integer, expected[i].xmin) << i;
        EXPECT_EQ(c->member("xmax")->integer, expected[i].xmax) << i;
        EXPECT_EQ(c->member("ymin")->integer, expected[i].ymin) << i;
        EXPECT_EQ(c->member("ymax")->integer, expected[i].ymax) << i;
        if (expected[i].name) EXPECT_EQ(c->member("name")->text, expected[i].name) << i;
        else EXPECT_EQ(c->member("name")->type, kAmfNull) << i;
        EXPECT_EQ(c->member("symbolname")->type, kAmfNull) << i; // no script object
        EXPECT_EQ(c->member("modified")->type, expected[i].modified ? kAmfTrue : kAmfFalse) << i;
    }
    EXPECT_EQ(regions[3]->className, ".bitmapDataRegion");
    EXPECT_EQ(regions[3]->member("xmax")->integer, 30);
    EXPECT_EQ(regions[3]->member("id")->integer, 2);
}

namespace {

// Bitmap byte counters set by hand, by kind.
struct FixedCounters final : BitmapMemoryCounters {
    std::array<uint64_t, kKinds> c{};
    uint64_t bytes(int kind) const override { return kind >= 0 && kind < kKinds ? c[size_t(kind)] : 0; }
};

} // namespace

// The process's own counters: a BitmapData surface counts as data, the
// pixels of cached display objects as cache, both in the total.
TEST(PlayerTelemetryTest, BitmapFiguresSeeBitmapDataAndCachedPictures) {
    const BitmapMemoryCounters& counters = BitmapMemoryCounters::cache();
    const BitmapMemoryFigures before = bitmapMemoryFigures(counters);
    const uint64_t all = counters.bytes(0);
    auto* data = new coreplayer::BitmapDataImpl(64, 64, true, 0); // 16 KB
    ASSERT_TRUE(data->isValid());
    ASSERT_TRUE(coreplayer::reserveCacheSurfaceBytes(8 * 1024));
    const BitmapMemoryFigures during = bitmapMemoryFigures(counters);
    EXPECT_EQ(counters.bytes(0), all + 24 * 1024);
    EXPECT_EQ(during.data, before.data + 16);
    EXPECT_EQ(during.cache, before.cache + 8);
    coreplayer::returnCacheSurfaceBytes(8 * 1024);
    data->release(nullptr);
    EXPECT_EQ(counters.bytes(0), all);
}

// Each player's memory figures read its own bitmap cache: a BitmapData
// surface another player's script holds is not this player's memory.
TEST(PlayerTelemetryTest, BitmapFiguresAreThePlayersOwn) {
    ASSERT_EQ(QzGC::GCHeap::getHeap(), nullptr);
    QzGC::GCHeapConfig config;
    config.initialSize = 64;
    config.heapSoftLimit = 0;
    QzGC::GCHeap::init(config);
    {
        coreplayer::PlayerSettings settings;
        settings.dataDirectory = "/nonexistent-qel-telemetry";
        coreplayer::CorePlayer holder(settings), other(settings);
        ASSERT_NE(holder.bitmapCache(), nullptr);
        ASSERT_NE(other.bitmapCache(), nullptr);
        ASSERT_NE(holder.bitmapCache(), other.bitmapCache());
        auto* data = new coreplayer::BitmapDataImpl(64, 128, true, 0); // 32 KB
        ASSERT_TRUE(data->isValid());
        data->setCache(holder.bitmapCache());
        const uint64_t surfaces = coreplayer::cacheSurfaceBytes();
        struct Run {
            coreplayer::CorePlayer* player;
            double data; // the ".mem.bitmap.data" sent, -1 for none
            double bitmap;
        } runs[] = {{&holder, 32, double((32 * 1024 + surfaces) >> 10)}, {&other, -1, -1}};
        for (const Run& run : runs) {
            FakeTransport t;
            Telemetry s(&t);
            s.start();
            {
                PlayerTelemetry reporter(run.player, &s, TelemetrySettings{}, false, 0);
                reporter.sendFrameMetrics();
            }
            s.flush();
            double sentData = -1, sentBitmap = -1;
            StreamDecoder d;
            for (const Decoded& r : d.decode(t.sent)) {
                const double v = r.value.type == kAmfInteger ? double(r.value.integer) : r.value.number;
                if (r.name == ".mem.bitmap.data") sentData = v;
                if (r.name == ".mem.bitmap") sentBitmap = v;
            }
            EXPECT_EQ(sentData, run.data) << (run.player == &holder ? "holder" : "other");
            if (surfaces < 1024) // another test's cached pictures would count in both
                EXPECT_EQ(sentBitmap, run.bitmap) << (run.player == &holder ? "holder" : "other");
        }
        data->release(nullptr);
    }
    QzGC::GCHeap::destroy();
}

// The bitmap and script metrics from the cache's byte counters: kilobytes
// of the kinds each one sums, nothing below a kilobyte in all; each is
// written when it changes (the bitmap and script parts count into the
// totals too).
TEST(PlayerTelemetryTest, BitmapAndScriptMemoryFromTheCacheCounters) {
    FixedCounters k;
    // Kinds: 1, 2, 4 images; 3 data; 5, 6, 10 filters; 11 display;
    // 12 cache; 15 script; 17 source.
    const uint64_t kb = 1024;
    k.c = {};
    k.c[1] = 3 * kb;
    k.c[2] = 2 * kb;
    k.c[4] = kb + 512;
    k.c[3] = 7 * kb;
    k.c[5] = 1000;
    k.c[6] = 1000;
    k.c[10] = 100;
    k.c[11] = 4 * kb;
    k.c[12] = 5 * kb + 1023;
    k.c[15] = 6 * kb;
    k.c[17] = 9 * kb;
    k.c[0] = 64 * kb;
    BitmapMemoryFigures f = bitmapMemoryFigures(k);
    EXPECT_EQ(f.script, 6u);
    EXPECT_EQ(f.bitmap, 58u);   // 64 - script
    EXPECT_EQ(f.source, 9u);
    EXPECT_EQ(f.cache, 5u);
    EXPECT_EQ(f.filter, 2u);    // 2100 bytes
    EXPECT_EQ(f.image, 6u);     // 6656 bytes
    EXPECT_EQ(f.data, 7u);
    EXPECT_EQ(f.display, 4u);
    FixedCounters small = k;
    small.c[0] = 1023;
    BitmapMemoryFigures none = bitmapMemoryFigures(small);
    EXPECT_EQ(none.script + none.bitmap + none.source + none.cache + none.filter + none.image + none.data + none.display,
              0u);

    FakeTransport t;
    Telemetry s(&t);
    s.start();
    FixedCounters empty;
    PlayerTelemetry reporter(nullptr, &s, TelemetrySettings{}, false, 0);
    reporter.setBitmapCounters(&empty);
    reporter.sendFrameMetrics();
    reporter.setBitmapCounters(&k);
    reporter.sendFrameMetrics();
    reporter.sendFrameMetrics(); // unchanged: nothing again
    s.flush();
    std::map<std::string, std::vector<double>> sent;
    StreamDecoder d;
    for (const Decoded& r : d.decode(t.sent))
        if (r.name.rfind(".mem.", 0) == 0)
            sent[r.name].push_back(r.value.type == kAmfInteger ? double(r.value.integer) : r.value.number);
    const std::pair<const char*, double> expected[] = {
        {".mem.bitmap", 58}, {".mem.bitmap.source", 9}, {".mem.bitmap.cache", 5}, {".mem.bitmap.filter", 2},
        {".mem.bitmap.image", 6}, {".mem.bitmap.data", 7}, {".mem.bitmap.display", 4}, {".mem.script", 6},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(sent[name], std::vector<double>{value}) << name;
}

namespace {

// A typed record of the player's layers: a flag, a large identity and bytes.
struct SampleRecord final : coreplayer::TelemetryRecord {
    static const coreplayer::TelemetryRecordType& kind() {
        static const char* const members[] = {"on", "objectId", "data"};
        static const coreplayer::TelemetryRecordType type{"Sample_record", members, 3};
        return type;
    }
    uint64_t id = 0;
    const coreplayer::TelemetryRecordType& type() const override { return kind(); }
    void writeMembers(coreplayer::TelemetryRecordWriter& out) const override {
        static const uint8_t data[] = {1, 2, 3};
        out.writeBool(true);
        out.writeUint64(id);
        out.writeBytes(data, sizeof data);
    }
};

} // namespace

TEST(TelemetrySessionTest, RecordValuesAreTypedObjectsWhoseClassGoesInlineOnce) {
    FakeTransport t;
    Telemetry s(&t);
    s.start();
    // No player reporter: Stage3D's detailed metrics never run.
    EXPECT_FALSE(s.stage3DStarted());
    SampleRecord a, b;
    a.id = 7;
    b.id = (uint64_t(1) << 32) | 5;
    s.writeRecordMetric(".sample.one", a);
    s.writeRecordMetric(".sample.two", b);
    s.flush();
    StreamDecoder d;
    auto recs = d.decode(t.sent);
    std::vector<const Decoded*> samples;
    for (auto& r : recs)
        if (r.name.rfind(".sample.", 0) == 0) samples.push_back(&r);
    ASSERT_EQ(samples.size(), 2u);
    for (const Decoded* r : samples) {
        ASSERT_TRUE(r->value.complex);
        EXPECT_EQ(r->value.complex->className, "Sample_record");
        ASSERT_TRUE(r->value.complex->member("on"));
        EXPECT_EQ(r->value.complex->member("on")->type, kAmfTrue);
        ASSERT_TRUE(r->value.complex->member("data"));
        EXPECT_EQ(r->value.complex->member("data")->type, kAmfByteArray);
    }
    // 7 fits the integer marker; 2^32 + 5 does not and goes as a double.
    EXPECT_EQ(samples[0]->value.complex->member("objectId")->type, kAmfInteger);
    EXPECT_EQ(samples[1]->value.complex->member("objectId")->type, kAmfDouble);
    EXPECT_EQ(samples[1]->value.complex->member("objectId")->number, double((uint64_t(1) << 32) | 5));
    // The second record refers to the class sent with the first.
    const std::string bytes(t.sent.begin(), t.sent.end());
    size_t count = 0;
    for (size_t at = bytes.find("Sample_record"); at != std::string::npos; at = bytes.find("Sample_record", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

// Decoding what a profiler may send: U29 widths, the integer sign bit,
// reference tables across values, nested objects, self references.
TEST(AmfInputTest, WidthsSignsTablesAndReferences) {
    struct Case { std::vector<uint8_t> bytes; int32_t integer; } ints[] = {
        {bytesOf({4, 0x7F}), 127},
        {bytesOf({4, 0x81, 0x00}), 128},
        {bytesOf({4, 0xFF, 0x7F}), 0x3FFF},
        {bytesOf({4, 0x81, 0x80, 0x00}), 0x4000},
        {bytesOf({4, 0xBF, 0xFF, 0xFF, 0xFF}), 0x0FFFFFFF},
        {bytesOf({4, 0xC0, 0x80, 0x80, 0x00}), -0x10000000}, // bit 28: the sign
        {bytesOf({4, 0xFF, 0xFF, 0xFF, 0xFF}), -1},
    };
    for (const auto& c : ints) {
        AmfReadTables t;
        AmfArena a;
        AmfInput in(c.bytes.data(), c.bytes.size(), &t, &a);
        AmfValue v;
        ASSERT_TRUE(in.readValue(v));
        EXPECT_EQ(v.type, kAmfInteger);
        EXPECT_EQ(v.integer, c.integer);
    }
    // An object holding an object, then a second top-level value whose object
    // reference 1 no longer exists: the table was emptied.
    AmfWriteTables wt;
    AmfByteOutput out(&wt);
    AmfArena made;
    AmfComplex* inner = made.make(kAmfObject);
    inner->dynamic = true;
    inner->members.push_back({"k", AmfValue::fromInt(1)});
    AmfComplex* outer = made.make(kAmfObject);
    outer->dynamic = true;
    outer->members.push_back({"in", AmfValue::fromComplex(inner)});
    outer->members.push_back({"again", AmfValue::fromComplex(inner)});
    out.writeValue(AmfValue::fromComplex(outer));
    const size_t first = out.data.size();
    // the second value of the same object refers to index 1 (the inner object)
    const std::vector<uint8_t> one(out.data.begin(), out.data.end());
    ASSERT_GE(one.size(), 4u);
    EXPECT_EQ(one[one.size() - 3], 0x0A);
    EXPECT_EQ(one[one.size() - 2], 0x02); // reference to object index 1
    out.writeValue(AmfValue::fromComplex(inner));
    EXPECT_NE(out.data[first + 1], 0x00); // not a reference: objects start again at 0
    AmfReadTables rt;
    AmfArena ra;
    AmfInput in(out.data.data(), out.data.size(), &rt, &ra);
    AmfValue v1, v2;
    ASSERT_TRUE(in.readValue(v1));
    rt.clearObjects();
    ASSERT_TRUE(in.readValue(v2));
    ASSERT_NE(v1.complex, nullptr);
    EXPECT_EQ(v1.complex->member("in")->complex, v1.complex->member("again")->complex);
    // An empty string adds nothing to the string table; a reference to a
    // string or object never sent is malformed.
    auto empties = bytesOf({0x06, 0x01, 0x06, 0x03, 'a', 0x06, 0x00});
    AmfReadTables et;
    AmfArena ea;
    AmfInput ein(empties.data(), empties.size(), &et, &ea);
    AmfValue e1, e2, e3;
    ASSERT_TRUE(ein.readValue(e1));
    ASSERT_TRUE(ein.readValue(e2));
    ASSERT_TRUE(ein.readValue(e3));
    EXPECT_EQ(e1.text, "");
    EXPECT_EQ(e3.text, "a");
    EXPECT_EQ(et.strings.size(), 1u);
    for (auto bad : {bytesOf({0x06, 0x02}), bytesOf({0x0A, 0x00}), bytesOf({0x0A, 0x05}), bytesOf({0x09, 0x02})}) {
        AmfReadTables bt;
        AmfArena ba;
        AmfInput bin(bad.data(), bad.size(), &bt, &ba);
        AmfValue b;
        EXPECT_FALSE(bin.readValue(b));
        EXPECT_EQ(bin.error(), AmfInput::kMalformed);
    }
    // An object that refers to itself reads back as one object.
    auto self = bytesOf({0x0A, 0x0B, 0x01, 0x03, 'm', 0x0A, 0x00, 0x01});
    AmfReadTables st;
    AmfArena sa;
    AmfInput sin(self.data(), self.size(), &st, &sa);
    AmfValue s;
    ASSERT_TRUE(sin.readValue(s));
    ASSERT_NE(s.complex, nullptr);
    EXPECT_EQ(s.complex->member("m")->complex, s.complex);
}

// The request record's members: any order, repeats keep the last, an id
// given as a double, a null id.
TEST(TelemetryStreamsTest, RequestMembersInAnyOrderAndIdForms) {
    auto body = [](std::vector<uint8_t>& v, const char* s) {
        v.push_back(uint8_t(std::strlen(s) * 2 + 1));
        appendText(v, s);
    };
    // traits: id, method, extra, method; values: 2.0, ".a", 5, ".metric.isEnabled"
    std::vector<uint8_t> r = bytesOf({0x0A, 0x43});
    body(r, ".request");
    body(r, "id"); body(r, "method"); body(r, "extra"); r.push_back(0x02 * 2); // "method" by reference (string 2)
    for (int b : {0x05, 0x40, 0x00, 0, 0, 0, 0, 0, 0}) r.push_back(uint8_t(b));
    r.push_back(0x06); body(r, ".a");
    r.push_back(0x04); r.push_back(0x05);
    r.push_back(0x06); body(r, ".metric.isEnabled");
    TelemetryStreamReader reader(1024);
    reader.push(r.data(), r.size());
    auto got = reader.readCommand();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->method, ".metric.isEnabled");
    EXPECT_TRUE(got->hasId);
    EXPECT_EQ(got->id, 2);
    auto nul = request(".x", {0x01}, -1);
    reader.push(nul.data(), nul.size());
    got = reader.readCommand();
    ASSERT_NE(got, nullptr);
    EXPECT_FALSE(got->hasId);
    EXPECT_EQ(got->id, -1);
    // An integer alone is consumed; a string cut off is left, then skipped.
    TelemetryStreamReader r2(1024);
    auto loose = bytesOf({0x04, 0x05});
    r2.push(loose.data(), loose.size());
    EXPECT_EQ(r2.readCommand(), nullptr);
    EXPECT_EQ(r2.available(), 0u);
    auto cut = bytesOf({0x06, 0x09, 'a', 'b'});
    r2.push(cut.data(), cut.size());
    EXPECT_EQ(r2.readCommand(), nullptr);
    auto rest = bytesOf({'c', 'd'});
    r2.push(rest.data(), rest.size());
    auto after = request(".y", {0x01}, 4);
    r2.push(after.data(), after.size());
    got = r2.readCommand();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->method, ".y");
    EXPECT_FALSE(r2.closed());
}

// The session's interval records and its handler table.
TEST(TelemetrySessionTest, DeltasMemoryTxTimeAndHandlerNames) {
    FakeTransport t;
    Telemetry s(&t);
    s.start();
    s.setBufferLength(256); // a tick that wrote something flushes
    StreamDecoder d;
    auto tickRecords = [&](uint64_t sendTime) {
        t.sent.clear();
        t.sendTime = sendTime;
        s.writeInt(".x", 1);
        s.tick();
        std::vector<Decoded> out;
        for (auto& r : d.decode(t.sent))
            if (r.name == ".tlm.memory" || r.name == ".tlm.txtime") out.push_back(r);
        return out;
    };
    auto first = tickRecords(0);
    ASSERT_EQ(first.size(), 1u); // memory at the first flush; no send time yet
    EXPECT_EQ(first[0].name, ".tlm.memory");
    EXPECT_EQ(first[0].value.type, kAmfInteger);
    EXPECT_TRUE(tickRecords(0).empty()); // nothing changed
    auto tx = tickRecords(42);
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0].name, ".tlm.txtime");
    EXPECT_EQ(tx[0].value.integer, 42);
    // Deltas: each .time counts from the stamp before it; a second session's
    // first delta counts from that session's start, never from the old clock.
    auto deltaOf = [](const Decoded& r) {
        const AmfValue* dv = r.object->member("delta");
        return dv->type == kAmfInteger ? double(dv->integer) : dv->number;
    };
    ::usleep(20000);
    t.sent.clear();
    s.writeTime(".t1");
    ::usleep(20000);
    s.writeTime(".t2");
    s.flush();
    auto times = d.decode(t.sent);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_GE(deltaOf(times[0]), 20000.0);
    EXPECT_GE(deltaOf(times[1]), 20000.0);
    EXPECT_LT(deltaOf(times[1]), 60e6);
    t.sent.clear();
    s.start(); // flushes the old session; the new one's header follows
    const size_t old = t.sent.size();
    s.writeTime(".t3");
    s.flush();
    StreamDecoder d2;
    auto again = d2.decode(std::vector<uint8_t>(t.sent.begin() + ptrdiff_t(old), t.sent.end()));
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back().name, ".t3");
    EXPECT_LT(deltaOf(again.back()), 60e6); // since this session began
    struct Handler : TelemetryCommandHandler {
        bool handleCommand(TelemetryCommand&) override { return false; }
    } h;
    EXPECT_FALSE(s.registerCommandHandler(".metric.enable", &h));
    EXPECT_TRUE(s.unregisterCommandHandler(".metric.enable"));
    EXPECT_TRUE(s.registerCommandHandler(".metric.enable", &h));
}

// The socket transport against a listening socket on loopback: a peer close
// is reported, a close from this side is not, a second connect replaces the
// first without a report, and the send time is taken once.
TEST(SocketTransportTest, ClosesReportedOnlyFromThePeerAndSendTimeTakenOnce) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
    struct Listener : TelemetryTransportListener {
        int connected = 0, closed = 0;
        std::string data;
        void onConnected() override { ++connected; }
        void onClosed() override { ++closed; }
        void onData(const uint8_t* b, size_t n) override { data.append(reinterpret_cast<const char*>(b), n); }
    } l;
    SocketTransport t("127.0.0.1", ntohs(a.sin_port));
    t.setListener(&l);
    EXPECT_EQ(t.takeSendTime(), 0u); // no connection
    EXPECT_EQ(t.memoryUsed(), 872u + 9);
    auto until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            t.service();
            ::usleep(5000);
        }
        return done();
    };
    ASSERT_EQ(t.connect(), 1);
    ASSERT_TRUE(until([&] { return l.connected == 1; }));
    const int peer = ::accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(t.isConnected());
    const uint8_t hello[] = {1, 2, 3};
    t.send(hello, 3);
    EXPECT_GT(t.takeSendTime(), 0u);
    EXPECT_EQ(t.takeSendTime(), 0u);
    ASSERT_EQ(::send(peer, "xy", 2, 0), 2);
    ASSERT_TRUE(until([&] { return l.data == "xy"; }));
    // A second connect: the first connection closes without a report.
    ASSERT_EQ(t.connect(), 1);
    ASSERT_TRUE(until([&] { return l.connected == 2; }));
    const int peer2 = ::accept(server, nullptr, nullptr);
    ASSERT_GE(peer2, 0);
    char b;
    EXPECT_EQ(::recv(peer, &b, 1, 0), 1); // the bytes sent before arrived
    EXPECT_EQ(l.closed, 0);
    // Closing from this side: no report.
    t.close();
    EXPECT_FALSE(t.isConnected());
    for (int i = 0; i < 20; ++i) t.service();
    EXPECT_EQ(l.closed, 0);
    // A peer close is reported.
    ASSERT_EQ(t.connect(), 1);
    ASSERT_TRUE(until([&] { return l.connected == 3; }));
    const int peer3 = ::accept(server, nullptr, nullptr);
    ASSERT_GE(peer3, 0);
    ::close(peer3);
    ASSERT_TRUE(until([&] { return l.closed == 1; }));
    EXPECT_FALSE(t.isConnected());
    ::close(peer);
    ::close(peer2);
    ::close(server);
}

namespace {
class SamplerCore : public skarvel::AvmCore {
public:
    explicit SamplerCore(QzGC::GC* gc) : AvmCore(gc, 0) {}
    skarvel::Toplevel* createToplevel(skarvel::AbcEnv*) override { return nullptr; }
    int32_t defaultApiVersion() override { return 0; }
    void handleInterrupt(skarvel::Toplevel*, int32_t) override {}
    [[noreturn]] void handleStackOverflow(skarvel::Toplevel*) override { std::abort(); }
};
} // namespace

// A sampler stopped and started again ticks again and hooks the core again.
TEST(TelemetrySamplerTest, RestartsAfterStop) {
    QzGC::GCHeapConfig hc;
    hc.heapLimit = QzGC::GCHeapConfig::kNoLimit;
    hc.heapSoftLimit = 0;
    QzGC::GCHeap::init(hc);
    {
        QzGC::GCConfig c;
        c.mode = QzGC::GCConfig::kDisabled;
        QzGC::GC gc(QzGC::GCHeap::getHeap(), c);
        QzGC::GCScopedEnter enter(&gc);
        auto* core = new SamplerCore(&gc);
        FakeTransport t;
        Telemetry s(&t);
        s.start();
        TelemetrySampler sampler(core, &s);
        auto ticks = [&] {
            core->clearSamplePending();
            for (int i = 0; i < 2000 && !core->samplePending.load(); ++i) ::usleep(1000);
            return core->samplePending.load() != 0;
        };
        sampler.start();
        EXPECT_EQ(core->sampleHook, &sampler);
        EXPECT_TRUE(ticks());
        sampler.stop(true);
        EXPECT_EQ(core->sampleHook, nullptr);
        sampler.start();
        EXPECT_EQ(core->sampleHook, &sampler);
        EXPECT_TRUE(ticks());
        sampler.stop(true);
        delete core;
    }
    QzGC::GCHeap::destroy();
}

// A metric written while the session encodes another record on the same
// thread (as from an allocation hook inside the encoder) is dropped; the
// record being written stays whole.
TEST(TelemetrySessionTest, AMetricWrittenInsideAnotherIsDropped) {
    FakeTransport t;
    Telemetry s(&t);
    s.start();
    static const char* const kMembers[] = {"x"};
    static const TelemetryMetricDescriptor kTraits("Nested", kMembers, 1);
    struct Nested final : AmfSerializable {
        Telemetry* session = nullptr;
        const AmfTraits& traits() const override { return kTraits; }
        void writeSealed(AmfOutput& out) const override {
            session->writeInt(".inner", 5);
            out.writeInt(7);
        }
    } n;
    n.session = &s;
    s.writeMetric(".outer", &n, false);
    s.writeInt(".after", 1);
    s.flush();
    StreamDecoder d;
    std::vector<std::string> names;
    for (auto& r : d.decode(t.sent)) {
        names.push_back(r.name);
        if (r.name == ".outer") {
            ASSERT_NE(r.value.complex, nullptr);
            EXPECT_EQ(r.value.complex->className, "Nested");
            EXPECT_EQ(r.value.complex->member("x")->integer, 7);
        }
    }
    // A span value whose string is missing ends with the null marker.
    t.sent.clear();
    s.writeSpanValue(".sv", s.elapsedMicroseconds(), static_cast<const char*>(nullptr), true, false);
    s.flush();
    ASSERT_FALSE(t.sent.empty());
    EXPECT_EQ(t.sent.back(), 0x01);
    auto sv = d.decode(t.sent);
    ASSERT_EQ(sv.size(), 1u);
    EXPECT_EQ(sv[0].cls, ".spanValue");
    EXPECT_EQ(sv[0].value.type, kAmfNull);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".inner"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".outer"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".after"), 1);
}
