// The reports of a load's URL stream: data and completion reach the target
// movie, a missing length becomes the received count, remoting responses and
// failures go to the one connection that made the call.
#include "player_fixture.h"

#include "player/PlayerStream.h"
#include "player/movie/ScriptPlayer.h"

using namespace coreplayer;
using namespace qelplayertest;

namespace {

// Stands in for the movie and records what the player reports. Completions and member writes are
// kept as lists, so a repeated report shows up as a second entry.
struct TestTarget : StreamTargetMovie {
    int32_t total = 0;
    int64_t received = 0;
    int64_t sniff = -1;
    bool object = false, open = false, ended = false;
    std::vector<std::pair<bool, int>> finished;
    std::vector<std::pair<std::string, double>> members;
    std::string data;
    void setBytesTotal(int32_t t) override { total = t; }
    int32_t bytesTotal() const override { return total; }
    void dataReceived(const uint8_t* b, size_t n, bool) override {
        data.append(reinterpret_cast<const char*>(b), n);
        received += int64_t(n);
    }
    void streamEnded() override { ended = true; }
    void loadFinished(bool ok, int version) override { finished.push_back({ok, version}); }
    void markOpen() override { open = true; }
    bool isOpen() const override { return open; }
    int64_t receivedBytes() const override { return received; }
    int64_t pendingSniffLength() const override { return sniff; }
    bool targetIsObject() const override { return object; }
    void setTargetMember(const std::string& name, double v) override { members.push_back({name, v}); }
};

// A stream whose targets the test picks by hand. `made` becomes `found` only through
// findOrMakeTarget(), so target() answers null until the player has asked for a target to be made.
struct TestStream : PlayerStream {
    TestTarget* made = nullptr;  // what find-or-make yields
    TestTarget* found = nullptr; // the current target
    TestTarget* forValue = nullptr;
    int notified = 0;
    StreamTargetMovie* findOrMakeTarget() override {
        // An existing target is kept. With `made` left null this yields null, which is how a test
        // gets a stream without a target.
        if (!found)
            found = made;
        return found;
    }
    StreamTargetMovie* target() const override { return found; }
    StreamTargetMovie* makeTargetForValue() override { return forValue; }
    void notifyCompletion() override { notified++; }
};

// Connections are told apart by the address of their native record, not by its value. Each
// instance has its own `record`, so two connections never match.
struct TestConnection : RemotingConnection {
    int record = 0; // its address is the native record
    std::string response, uriText;
    bool hasUri = false;
    int processed = 0;
    std::vector<std::string> events;
    const void* nativeRecord() const override { return &record; }
    void appendResponse(const uint8_t* b, size_t n) override { response.append(reinterpret_cast<const char*>(b), n); }
    void processResponse() override { processed++; }
    void dispatchStatus(const std::string& level, const std::string& code, const std::string& description,
                        const std::string& detail) override {
        // Joins the four parts so that a single string comparison checks them all in order.
        events.push_back(level + "|" + code + "|" + description + "|" + detail);
    }
    bool uri(std::string& out) const override {
        // Fills in the text even when the answer is false. The 404 row relies on this: its detail
        // stays empty only if the player goes by the returned bool.
        out = uriText;
        return hasUri;
    }
};

class Streams : public PlayerFixture {};

const uint8_t kBytes[] = {'a', 'b', 'c', 'd', 'e'};

TEST_F(Streams, RemotingFailureNamesTheStatusOnceForTheCallingConnection) {
    // A status of 0 means no HTTP answer to quote, so the description reads "Failed" instead of a
    // number.
    struct Case {
        uint32_t status;
        bool hasUri;
        std::string expected;
    } cases[] = {
        {500, true, "error|NetConnection.Call.Failed|HTTP: Status 500|http://gw.example/amf"},
        {404, false, "error|NetConnection.Call.Failed|HTTP: Status 404|"},
        {0, true, "error|NetConnection.Call.Failed|HTTP: Failed|http://gw.example/amf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        CorePlayer player(settings());
        TestConnection other, caller;
        caller.hasUri = c.hasUri;
        caller.uriText = "http://gw.example/amf";
        // Registered before the caller, so a player that simply took the first connection would
        // fail the test.
        player.addNetConnection(&other);
        player.addNetConnection(&caller);
        TestStream s;
        s.requestFlags = PlayerStream::kRemoting;
        // This address is the only link between the stream and the connection that made the call.
        s.targetRecord = caller.nativeRecord();
        s.httpStatus = c.status;
        player.onStreamFailed(s);
        player.onStreamFailed(s); // a second report of the same request is ignored
        // Must be an ASSERT: the next line reads events[0], which does not exist if nothing was
        // reported.
        ASSERT_EQ(caller.events.size(), 1u);
        EXPECT_EQ(caller.events[0], c.expected);
        EXPECT_TRUE(other.events.empty());
        EXPECT_TRUE(s.failureReported);
    }
}

TEST_F(Streams, RemotingResponsesGoToTheCallingConnectionAndAreDroppedWhenItIsGone) {
    CorePlayer player(settings());
    TestConnection a, b;
    player.addNetConnection(&a);
    player.addNetConnection(&b);
    TestStream s;
    s.requestFlags = PlayerStream::kRemoting;
    s.targetRecord = b.nativeRecord();
    // The connection is looked up again for each report, which is why removing or adding one
    // between reports changes who gets the bytes.
    player.onStreamData(s, kBytes, 3);
    EXPECT_EQ(b.response, "abc");
    EXPECT_EQ(a.response, "");
    player.removeNetConnection(&b);
    player.onStreamData(s, kBytes + 3, 2); // nobody takes it, nothing breaks
    player.onStreamClosed(s);
    EXPECT_EQ(b.response, "abc");
    // The close found nobody, so no response was processed.
    EXPECT_EQ(b.processed, 0);
    player.addNetConnection(&b);
    // The same record is registered again, so the stream finds its connection once more. The
    // earlier close without a taker did not use up the completion.
    player.onStreamClosed(s);
    EXPECT_EQ(b.processed, 1);
    EXPECT_EQ(a.processed, 0);
}

TEST_F(Streams, LengthAndCloseKeepTheTargetTotals) {
    struct Case {
        const char* name;
        // -2 serves as "no call at all" because -7 is a real case: a negative length that is
        // announced.
        int64_t announced; // -2: none announced
        bool object;
        int64_t sniff;
        int32_t total;
        // The _bytesTotal writes, expected only for object targets. With -7 announced the total is
        // first written as 0, and at the close the 5 received bytes replace it. An announced 1000
        // stays, although just 5 bytes come.
        std::vector<std::pair<std::string, double>> members;
    } cases[] = {
        {"announced", 1000, true, -1, 1000, {{"_bytesTotal", 1000}}},
        {"negative for an object", -7, true, -1, 5, {{"_bytesTotal", 0}, {"_bytesTotal", 5}}},
        {"none: the received count", -2, true, -1, 5, {{"_bytesTotal", 5}}},
        {"none: the sniff buffer", -2, false, 4, 4, {}},
        {"none for a movie", -2, false, -1, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CorePlayer player(settings());
        TestTarget t;
        t.object = c.object;
        // Bytes still held for sniffing take precedence at the close: with 4 pending the total
        // becomes 4, although 5 bytes were received.
        t.sniff = c.sniff;
        TestStream s;
        s.made = &t;
        s.requestFlags = 0x40;
        // The answer 1 means a target was found and the load goes on; the test for a missing
        // target gets 0.
        ASSERT_EQ(player.onStreamOpened(s), 1);
        EXPECT_TRUE(t.open);
        if (c.announced != -2)
            player.onStreamLength(s, c.announced);
        player.onStreamData(s, kBytes, sizeof kBytes);
        player.onStreamClosed(s);
        EXPECT_EQ(t.data, "abcde");
        EXPECT_EQ(t.total, c.total);
        EXPECT_EQ(t.members, c.members);
        // The stream's flags were handed to the target along the way.
        EXPECT_EQ(t.requestFlags, 0x40);
        EXPECT_TRUE(t.ended);
        // Exactly one completion, so the late failure below must leave this list at one entry.
        ASSERT_EQ(t.finished.size(), 1u);
        EXPECT_TRUE(t.finished[0].first);
        // A failure after completion is already reported.
        player.onStreamFailed(s);
        EXPECT_EQ(t.finished.size(), 1u);
    }
}

TEST_F(Streams, LengthHandsOverTheScriptRequestAndHeaders) {
    CorePlayer player(settings());
    TestTarget t;
    TestStream s;
    s.made = &t;
    // With this flag set the target is given the stream's script request when the length is
    // reported.
    s.requestFlags = PlayerStream::kKeepScriptRequest;
    s.scriptRequest = std::make_shared<StreamScriptRequest>();
    s.responseHeaders = std::make_shared<StreamResponseHeaders>(StreamResponseHeaders{{"Content-Type", "text/plain"}});
    player.onStreamOpened(s);
    player.onStreamLength(s, 10);
    // Comparing the shared pointers checks that the target holds the same objects, not equal
    // copies.
    EXPECT_EQ(t.scriptRequest, s.scriptRequest);
    EXPECT_EQ(t.responseHeaders, s.responseHeaders);
    // Headers already held stay.
    auto kept = t.responseHeaders;
    // A different, empty header set, so a replacement would change the pointer compared below.
    s.responseHeaders = std::make_shared<StreamResponseHeaders>();
    player.onStreamLength(s, 10);
    EXPECT_EQ(t.responseHeaders, kept);
}

TEST_F(Streams, OpeningWithoutATargetEndsTheRequest) {
    // `made` stays null in both passes, so opening finds no target. Only a load of variables then
    // makes a target for the value, and only to report the failure to it.
    for (int flags : {0, int(PlayerStream::kLoadVariables)}) {
        SCOPED_TRACE(flags);
        CorePlayer player(settings());
        TestTarget variables;
        TestStream s;
        s.requestFlags = flags;
        // Offered in both passes, so the pass with flags 0 shows that it is left alone there.
        s.forValue = &variables;
        EXPECT_EQ(player.onStreamOpened(s), 0);
        EXPECT_TRUE(s.done);
        // Whoever waits for the request is told once, even though nothing was loaded.
        EXPECT_EQ(s.notified, 1);
        if (flags) {
            ASSERT_EQ(variables.finished.size(), 1u);
            EXPECT_FALSE(variables.finished[0].first);
        } else {
            EXPECT_TRUE(variables.finished.empty());
        }
    }
}

TEST_F(Streams, FailureMakesTheTargetUnlessTheContentIsGone) {
    for (bool invalid : {false, true}) {
        SCOPED_TRACE(invalid);
        CorePlayer player(settings());
        if (invalid)
            player.setContentInvalid();
        TestTarget t;
        TestStream s;
        // No onStreamOpened() came first, so the target does not exist yet for the stream when the
        // failure arrives.
        s.made = &t;
        player.onStreamFailed(s);
        // The failure counts as reported even when the content is invalid and the target hears
        // nothing.
        EXPECT_TRUE(s.failureReported);
        if (invalid) {
            EXPECT_TRUE(t.finished.empty());
        } else {
            ASSERT_EQ(t.finished.size(), 1u);
            EXPECT_FALSE(t.finished[0].first);
            EXPECT_EQ(t.finished[0].second, 10);
        }
    }
}

TEST_F(Streams, AMovieOfTheMovieLibraryLoadsThroughTheStream) {
    CorePlayer player(settings());
    // The size is in twips, 20 to a pixel: 11000 x 8000 is 550 x 400 pixels. The two showFrame()
    // calls make the two frames checked at the end.
    qeltest::SwfMovie movie(10, 11000, 8000, 24 << 8);
    movie.showFrame();
    movie.showFrame();
    std::vector<uint8_t> bytes = movie.build();
    ScriptPlayer loaded(&player);
    ScriptPlayerStreamTarget target(&loaded);
    // Always answers with the one real target, in place of the made and found pair of TestStream.
    struct Holder : TestStream {
        StreamTargetMovie* t = nullptr;
        StreamTargetMovie* findOrMakeTarget() override { return t; }
        StreamTargetMovie* target() const override { return t; }
    } h;
    h.t = &target;
    ASSERT_EQ(player.onStreamOpened(h), 1);
    // Pieces of 7 bytes split the 8-byte start of the SWF file and the tags after it, so the movie
    // has to carry partial data from call to call. The min() keeps the last piece inside the
    // buffer.
    for (size_t at = 0; at < bytes.size(); at += 7)
        player.onStreamData(h, bytes.data() + at, std::min<size_t>(7, bytes.size() - at));
    player.onStreamClosed(h);
    // No length was announced, so the total can only come from the bytes received by the time of
    // the close.
    EXPECT_EQ(loaded.bytesTotal(), int32_t(bytes.size()));
    EXPECT_EQ(loaded.bytesReceived(), int64_t(bytes.size()));
    EXPECT_TRUE(loaded.complete());
    EXPECT_EQ(loaded.framesInFile(), 2);
}

// Keeps the notices, so both the kind and the text can be checked.
struct NoticeAgent : PlayerDebuggerAgent {
    std::vector<std::pair<int, std::string>> notices;
    void sendNotification(int kind, const std::string& text) override { notices.push_back({kind, text}); }
};

// Starts nothing: every load is refused before a transfer.
struct RefusingService : PlayerStreamService {
    int asked = 0;
    // A null stream is how a service says that the load did not start. The agent string is kept
    // first, as the request ends with this call.
    std::unique_ptr<PlayerStream> start(CorePlayer&, PlayerStreamRequest request) override {
        asked++;
        lastAgent = request.userAgent;
        return nullptr;
    }
    std::string lastAgent;
};

TEST_F(Streams, ALoadThatCannotStartIsToldToTheDebugger) {
    CorePlayer player(settings());
    RefusingService service;
    player.setStreamService(&service);
    auto* agent = new NoticeAgent;
    player.setDebuggerAgent(agent);
    PlayerStreamRequest r;
    EXPECT_EQ(player.loadUrl("http://example.test/a.swf", r, nullptr), nullptr);
    EXPECT_EQ(service.asked, 1);
    // The request names no user agent, so the player has to fill in its default before it asks the
    // service.
    EXPECT_EQ(service.lastAgent, CorePlayer::defaultUserAgent());
    // These checks have to come before the agent is replaced below, since the player holds the
    // only reference to it.
    ASSERT_EQ(agent->notices.size(), 1u);
    EXPECT_EQ(agent->notices[0].first, PlayerDebuggerAgent::kLoadNotStarted);
    EXPECT_EQ(agent->notices[0].second, "http://example.test/a.swf");
    // Without a debugger the refusal is only the null answer.
    player.setDebuggerAgent(nullptr);
    EXPECT_EQ(player.loadUrl("http://example.test/b.swf", r, nullptr), nullptr);
    // The service was asked again, so a missing debugger changes only the notice and not the
    // attempt.
    EXPECT_EQ(service.asked, 2);
}

} // namespace
