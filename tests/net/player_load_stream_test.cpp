// Player loads over the network layer's URL streams: a real HTTP peer on
// loopback and real files reach the player's open, length, data, close and
// failure handling, and through it the movie the load targets.
#include "net/PlayerURLStream.h"
#include "net_peers.h"
#include "tests/player/player_fixture.h"

#include "player/movie/ScriptPlayer.h"

#include <chrono>
#include <thread>

using namespace coreplayer;
using namespace qelnettest;
using namespace qelplayertest;

namespace {

// What a load's target heard, in order.
struct Heard {
    int32_t total = 0;
    int64_t received = 0;
    bool open = false, ended = false;
    // A list rather than a flag, so that a load reported twice, or as both failed and finished,
    // shows up in the size.
    std::vector<bool> finished;
    std::string data;
    // Stays the id of no thread until the first data arrives.
    std::thread::id dataThread;
};

// Copies each call into a Heard owned by the test. The target itself is handed over in a
// unique_ptr, so the test reads the results from the Heard, which has to outlive the target.
struct RecordingTarget : StreamTargetMovie {
    explicit RecordingTarget(Heard& h) : heard(h) {}
    Heard& heard;
    void setBytesTotal(int32_t t) override { heard.total = t; }
    int32_t bytesTotal() const override { return heard.total; }
    void dataReceived(const uint8_t* b, size_t n, bool) override {
        heard.data.append(reinterpret_cast<const char*>(b), n);
        heard.received += int64_t(n);
        heard.dataThread = std::this_thread::get_id();
    }
    void streamEnded() override { heard.ended = true; }
    void loadFinished(bool ok, int) override { heard.finished.push_back(ok); }
    void markOpen() override { heard.open = true; }
    bool isOpen() const override { return heard.open; }
    int64_t receivedBytes() const override { return heard.received; }
};

class PlayerLoadStreamTest : public PlayerFixture {
protected:
    // A fixture member, so it outlives the players that the test bodies create.
    PlayerURLStreamService service;

    // Ticks the player (on the real clock: the transfer is real) until its
    // loads are done.
    void pumpUntilDone(CorePlayer& player) {
        // The deadline runs on the steady clock, since the fixture's clock moves only when advance
        // is called. A load that hangs thus ends in the failed check below after 20 seconds
        // instead of blocking the run.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (player.activeStreams() > 0 && std::chrono::steady_clock::now() < until) {
            clock.advance(5);
            player.doPlay(2);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(player.activeStreams(), 0u) << "a load did not end";
    }

    PlayerStreamRequest recordInto(Heard& heard) {
        PlayerStreamRequest r;
        // The factory holds a reference, so the Heard has to stay in place until the load is over;
        // the tests pump before leaving its scope.
        r.makeTarget = [&heard] { return std::make_unique<RecordingTarget>(heard); };
        return r;
    }
};

TEST_F(PlayerLoadStreamTest, HttpLoadsReachTheTargetThroughThePlayer) {
    struct Case {
        const char* path;
        bool ok;
        uint32_t status;
        int32_t total;
        std::string data;
    } cases[] = {
        {"/bytes/3000", true, 200, 3000, ""},
        // No length announced: the total is what arrived when it closes.
        {"/chunked", true, 200, 16, "alpha-beta-gamma"},
        // The server's error text is no content: the target gets none of it.
        {"/status/404", false, 404, 0, ""},
        {"/status/500", false, 500, 0, ""},
    };
    // One player takes all the cases in turn, so a failed load must also leave it able to start
    // the next one.
    CorePlayer player(settings());
    player.setStreamService(&service);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Heard heard;
        PlayerStream* stream = player.loadUrl(peerUrl(c.path), recordInto(heard), nullptr);
        ASSERT_NE(stream, nullptr);
        pumpUntilDone(player);
        EXPECT_TRUE(heard.open);
        // Asserted before the element is read: exactly one final report, whether the load
        // succeeded or failed.
        ASSERT_EQ(heard.finished.size(), 1u);
        EXPECT_EQ(heard.finished[0], c.ok);
        // streamEnded belongs to successful loads only; a failed one is told through
        // loadFinished(false) alone.
        EXPECT_EQ(heard.ended, c.ok);
        EXPECT_EQ(heard.total, c.total);
        // For /chunked the 16 bytes of "alpha-beta-gamma" must be both total and received. For
        // /status/404 both are 0, even though the server sent a reply.
        EXPECT_EQ(heard.received, c.ok ? c.total : 0);
        // An empty string means the content is not compared; /bytes/3000 is checked by its counts
        // alone.
        if (!c.data.empty()) {
            EXPECT_EQ(heard.data, c.data);
        }
    }
}

TEST_F(PlayerLoadStreamTest, AMovieLoadsOverHttpAndFromAFile) {
    qeltest::SwfMovie swf(10, 11000, 8000, 24 << 8);
    for (int i = 0; i < 3; i++)
        swf.showFrame();
    // The same compressed bytes go to the peer and to a file, so one set of expectations serves
    // both sources.
    std::vector<uint8_t> bytes = swf.end().build(qeltest::SwfMovie::Compression::Zlib);
    ASSERT_TRUE(configurePeer("/movie.swf", bytes));
    std::string file = writeFile("movie.swf", bytes);

    CorePlayer player(settings());
    player.setStreamService(&service);
    for (const std::string& url : {peerUrl("/movie.swf"), "file://" + file}) {
        SCOPED_TRACE(url);
        ScriptPlayer* movie = nullptr;
        PlayerStreamRequest r;
        r.makeTarget = [&] {
            auto target = std::make_unique<ScriptPlayerStreamTarget>(new ScriptPlayer(&player));
            // The pointer is taken before the target is handed over. The target does not delete
            // its movie, so the test does so once the load is done and the checks are made.
            movie = target->movie();
            return target;
        };
        ASSERT_NE(player.loadUrl(url, std::move(r), nullptr), nullptr);
        pumpUntilDone(player);
        // Shows that the factory really ran; the checks below go through this pointer.
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->contentKind(), ScriptPlayer::kSwf);
        EXPECT_EQ(movie->framesInFile(), 3);
        // The total is the size of the file as transferred, still compressed, not that of the
        // unpacked movie.
        EXPECT_EQ(movie->bytesTotal(), int32_t(bytes.size()));
        EXPECT_TRUE(movie->complete());
        delete movie;
    }
}

TEST_F(PlayerLoadStreamTest, FailedAndRefusedLoads) {
    CorePlayer player(settings());
    player.setStreamService(&service);
    // A missing file and a closed port fail through the player, without status.
    for (const std::string& url : {"file://" + dir + "/missing.swf", std::string("http://127.0.0.1:1/x.swf")}) {
        SCOPED_TRACE(url);
        Heard heard;
        // Either result is accepted here, a null or a stream that fails later. In both cases the
        // target must hear exactly one failure and no data.
        if (PlayerStream* s = player.loadUrl(url, recordInto(heard), nullptr)) {
            EXPECT_EQ(s->httpStatus, 0u);
        }
        pumpUntilDone(player);
        EXPECT_EQ(heard.finished, std::vector<bool>{false});
        EXPECT_EQ(heard.received, 0);
    }
    // A URL above the limit starts nothing; one at the limit starts.
    Heard longHeard;
    std::string base = peerUrl("/");
    // The padding brings the whole URL to kMaxLoadUrl + 1 characters. A base of 23 characters, as
    // with a five-digit port, gets kMaxLoadUrl - 22 letters; the second URL gets one letter less
    // and is exactly at the limit.
    EXPECT_EQ(player.loadUrl(base + std::string(CorePlayer::kMaxLoadUrl + 1 - base.size(), 'a'), recordInto(longHeard),
                             nullptr),
              nullptr);
    EXPECT_EQ(player.activeStreams(), 0u);
    EXPECT_NE(player.loadUrl(base + std::string(CorePlayer::kMaxLoadUrl - base.size(), 'a'), recordInto(longHeard),
                             nullptr),
              nullptr);
    // Only the start matters for the URL at the limit. Its load is run to the end so that nothing
    // is active when the next step begins.
    pumpUntilDone(player);
    // Local files refused: no stream.
    player.setLocalFileReading(false);
    Heard local;
    EXPECT_EQ(player.loadUrl("file://" + dir + "/any.swf", recordInto(local), nullptr), nullptr);
    // A player that goes stops its loads: nothing reports to it afterwards.
    Heard slow;
    // On the heap, so that it can be deleted while the slow reply is still under way. The single
    // doPlay gives the load one tick, and the deletion must then produce neither a success nor a
    // failure report.
    auto* p2 = new CorePlayer(settings());
    p2->setStreamService(&service);
    ASSERT_NE(p2->loadUrl(peerUrl("/slow?gap=0.2"), recordInto(slow), nullptr), nullptr);
    p2->doPlay(2);
    delete p2;
    EXPECT_TRUE(slow.finished.empty());
}

TEST_F(PlayerLoadStreamTest, WithAPlayerThreadTheReportsArriveOnIt) {
    PlayerSettings s = settings();
    s.workerThread = true;
    CorePlayer player(s);
    player.setStreamService(&service);
    Heard heard;
    ASSERT_NE(player.loadUrl(peerUrl("/bytes/100"), recordInto(heard), nullptr), nullptr);
    pumpUntilDone(player);
    // Also gives the thread check below its meaning: an id never set would differ from this
    // thread's too, but 100 received bytes prove that dataReceived stored one.
    EXPECT_EQ(heard.received, 100);
    EXPECT_EQ(heard.finished, std::vector<bool>{true});
    EXPECT_NE(heard.dataThread, std::this_thread::get_id());
}

TEST_F(PlayerLoadStreamTest, NoServiceIsADefinedState) {
    // This player gets no service of its own, so it depends on the installed one. It is created
    // while there is none and must still use the one installed later, without being rebuilt.
    installPlayerStreamService(nullptr);
    CorePlayer player(settings());
    Heard heard;
    EXPECT_EQ(player.loadUrl(peerUrl("/bytes/10"), recordInto(heard), nullptr), nullptr);
    EXPECT_EQ(player.activeStreams(), 0u);
    installPlayerURLStreams();
    EXPECT_NE(player.loadUrl(peerUrl("/bytes/10"), recordInto(heard), nullptr), nullptr);
    pumpUntilDone(player);
    EXPECT_EQ(heard.received, 10);
    // The installed service is shared beyond this player, so it is cleared again and later tests
    // do not inherit it.
    installPlayerStreamService(nullptr);
}

} // namespace
