// Loading the root movie: paths, file URLs, compressed movies, bad input, and
// the unload of failed content through the quit check.
#include "player_fixture.h"

#include "player/URLRequestQueue.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"

#include <sys/stat.h>

using namespace coreplayer;
using namespace qelplayertest;

namespace {

class Loading : public PlayerFixture {};

TEST_F(Loading, MoviesLoadByPathAndByFileUrl) {
    // The rate is 8.8 fixed point, so 30 << 8 means 30 frames a second. Without a version argument
    // the movie is version 10, as the table expects.
    std::string plain = writeMovie("plain.swf", 7, 30 << 8);
    std::string packed = writeMovie("packed.swf", 9, 12 << 8, qeltest::SwfMovie::Compression::Zlib, 9);
    std::string spaced = writeMovie("with space.swf", 3, 24 << 8);
    struct Case {
        std::string source;
        int frames;
        double rate;
        int version;
    } cases[] = {
        {plain, 7, 30, 10},
        {"file://" + plain, 7, 30, 10},
        {"file:" + plain, 7, 30, 10},
        {"file://localhost" + packed, 9, 12, 9},
        {"file://" + dir + "/with%20space.swf", 3, 24, 10},
        {spaced, 3, 24, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        CorePlayer player(settings());
        LoadResult r = player.loadRootMovie(c.source);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_NE(player.rootMovie(), nullptr);
        EXPECT_EQ(player.rootMovie()->frameCount(), c.frames);
        EXPECT_DOUBLE_EQ(player.rootMovie()->frameRate(), c.rate);
        EXPECT_EQ(player.rootMovie()->swfVersion(), c.version);
        // The header holds twips, 20 to a pixel: 11000 x 8000 becomes 550 x 400.
        EXPECT_EQ(player.rootMovie()->stageWidth(), 550);
        EXPECT_EQ(player.rootMovie()->stageHeight(), 400);
        EXPECT_TRUE(player.playbackReady());
        // A plain path is turned into a file URL as well, so code that reads rootUrl needn't
        // handle bare paths.
        EXPECT_EQ(player.rootUrl().compare(0, 7, "file://"), 0);
    }
}

TEST_F(Loading, BadInputGivesAClearErrorAndNoContent) {
    std::string empty = writeFile("empty.swf", {});
    std::string text = writeFile("readme.swf", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    std::string shortFile = writeFile("short.swf", {'F', 'W', 'S'});
    std::vector<uint8_t> corrupt = {'C', 'W', 'S', 10, 100, 0, 0, 0, 0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
    std::string badZlib = writeFile("bad.swf", corrupt);
    // Nine bytes in all, one past the eight-byte header, while the length in that header says 30.
    std::string truncated = writeFile("trunc.swf", {'F', 'W', 'S', 10, 30, 0, 0, 0, 0xF8});
    std::string unreadable = writeMovie("secret.swf", 1, 24 << 8);
    chmod(unreadable.c_str(), 0);
    // Asks the system instead of assuming the mode works, since a privileged user can read the
    // file in spite of mode 0.
    bool rootCanRead = access(unreadable.c_str(), R_OK) == 0;
    struct Case {
        std::string source;
        const char* message;
    } cases[] = {
        {dir + "/missing.swf", "No such file or directory"},
        {empty, "the file is empty"},
        {text, "not a SWF movie"},
        {shortFile, "the stream ended after 3 of the 8 header bytes"},
        {badZlib, "the zlib body of the movie is corrupt"},
        {truncated, "the movie ended after 9 of the 30 bytes its header announces"},
        {dir, "is a directory"},
        {"http://example.com/a.swf", "only local files"},
        {"file://otherhost/a.swf", "not a local file URL"},
        {"file://" + dir + "/a%00b.swf", "not a local file URL"},
        {unreadable, "Permission denied"},
    };
    for (const Case& c : cases) {
        if (c.source == unreadable && rootCanRead)
            continue; // running as root: the mode does not stop reading
        SCOPED_TRACE(c.source);
        CorePlayer player(settings());
        LoadResult r = player.loadRootMovie(c.source);
        EXPECT_FALSE(r.ok);
        // Looks for a part of the message, so the error may name the file or add other detail
        // around it.
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        // A failed load leaves nothing half made: no root movie, and a player that isn't ready to
        // play.
        EXPECT_EQ(player.rootMovie(), nullptr);
        EXPECT_FALSE(player.playbackReady());
        player.doPlay(); // a tick without content does nothing
        EXPECT_EQ(player.framesPlayed(), 0);
    }
    chmod(unreadable.c_str(), 0644);
}

TEST_F(Loading, TheStageRectangleOfAnyFieldWidthGivesTheStageSize) {
    // The rectangle's values are stored with as many bits as they need, so the sizes run from very
    // small to 0x7FFFFFF, which takes 28 bits with its sign.
    struct Case {
        int32_t w, h;
    } cases[] = {{20, 20}, {11000, 8000}, {0x7FFFFFF, 16}, {1, 1}};
    for (const Case& c : cases) {
        // 0x1880 is 24.5 in 8.8 fixed point: 0x18 is 24 and 0x80 is 128 / 256. It checks that the
        // fraction survives.
        qeltest::SwfMovie m(10, c.w, c.h, 0x1880);
        m.showFrame();
        CorePlayer player(settings());
        LoadResult r = player.loadRootMovie(writeFile("rect.swf", m.build()));
        ASSERT_TRUE(r.ok) << r.error;
        // Whole pixels, rounded down: a side of 1 or 16 twips gives a stage size of 0, and the
        // movie still loads.
        EXPECT_EQ(player.rootMovie()->stageWidth(), c.w / 20);
        EXPECT_EQ(player.rootMovie()->stageHeight(), c.h / 20);
        EXPECT_DOUBLE_EQ(player.rootMovie()->frameRate(), 24.5);
        EXPECT_EQ(player.rootMovie()->frameCount(), 1);
    }
}

TEST_F(Loading, QuitCheckTellsTheHostOnceAndUnloadsTheRoot) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 10, 24 << 8)).ok);
    runUntil(player, 100, 1.0);
    int played = player.framesPlayed();
    ASSERT_GT(played, 0);
    player.setContentInvalid();
    runUntil(player, 300, 1.0);
    // One command, although the player went on ticking for a while after the content became
    // invalid.
    EXPECT_EQ(player.hostCommands(), std::vector<std::string>{"SVCommand:quit"});
    EXPECT_EQ(player.rootMovie(), nullptr);
    EXPECT_FALSE(player.playbackReady());
    // No frame may be played once the content is invalid, so the count from before still holds.
    EXPECT_EQ(player.framesPlayed(), played);
    // Later failures send nothing more.
    player.setContentInvalid();
    // Calling the check directly adds no second command either.
    player.quitCheck();
    EXPECT_EQ(player.hostCommands().size(), 1u);
}

TEST_F(Loading, ANewRootMovieReplacesTheOldOneAndUnloadDropsItsRequests) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("a.swf", 10, 24 << 8)).ok);
    auto req = std::make_unique<URLRequest>();
    req->url = "http://example.com/";
    // The queued request belongs to the content that made it, so the unload below has to empty the
    // queue too.
    player.queueUrlRequest(std::move(req));
    player.unloadRootContent();
    EXPECT_EQ(player.urlRequests().size(), 0u);
    EXPECT_EQ(player.rootMovie(), nullptr);
    ASSERT_TRUE(player.loadRootMovie(writeMovie("b.swf", 5, 12 << 8)).ok);
    EXPECT_EQ(player.rootMovie()->frameCount(), 5);
    // The name is the last part of the path, without the folder.
    EXPECT_EQ(player.rootMovieName(), "b.swf");
}

TEST_F(Loading, ShutdownReleasesOnceAndRefusesNewContent) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("a.swf", 10, 24 << 8)).ok);
    player.shutdown();
    // A second shutdown must do nothing, as the first has already released the movie and the
    // settings.
    player.shutdown();
    EXPECT_TRUE(player.isShutDown());
    EXPECT_EQ(player.rootMovie(), nullptr);
    EXPECT_EQ(player.settings(), nullptr);
    LoadResult r = player.loadRootMovie(writeMovie("b.swf", 5, 12 << 8));
    EXPECT_FALSE(r.ok);
    player.doPlay();
    EXPECT_EQ(player.framesPlayed(), 0);
}

// The root of a child movie still loading, owning its movie as a Loader's
// does; it counts its deletions and hands itself back to the player.
struct LoadingRoot : SObject {
    LoadingRoot(CorePlayer& p, int& gone) : player(p), gone(gone), movie(std::make_unique<ScriptPlayer>(&p)) {
        displayList = p.mainDisplayList();
    }
    ~LoadingRoot() override {
        // Takes itself off the player's list, so no pointer to a deleted root stays there. It also
        // runs while the player is deleting the roots it holds, so releaseLoadingMovie has to cope
        // with being called from inside that clean-up.
        player.releaseLoadingMovie(this);
        gone++;
    }
    CorePlayer& player;
    // Refers to the test's own counter, which therefore has to outlive the root.
    int& gone;
    // Dies with the root, and its timeline leaves the player then; the timeline counts in the test
    // rest on this.
    std::unique_ptr<ScriptPlayer> movie;
};

TEST_F(Loading, ChildMoviesStillLoadingGoWithTheContent) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("a.swf", 10, 24 << 8)).ok);
    int gone = 0;
    auto* stuck = new LoadingRoot(player, gone);
    auto* placed = new LoadingRoot(player, gone);
    auto* dropped = new LoadingRoot(player, gone);
    // Taken after the three roots are built, so it already includes their movies.
    const size_t timelines = player.timelineCount();
    for (SObject* root : {static_cast<SObject*>(stuck), static_cast<SObject*>(placed), static_cast<SObject*>(dropped)})
        player.holdLoadingMovie(root);
    // Holding a root twice must not list it twice, or the clean-up would delete it twice.
    player.holdLoadingMovie(stuck); // held once
    EXPECT_EQ(player.loadingMovieCount(), 3u);
    // One became content (its owner is elsewhere now), one its loader let go.
    player.releaseLoadingMovie(placed);
    delete dropped;
    EXPECT_EQ(gone, 1);
    // Only the timeline of `dropped` has gone; `placed` is no longer held, but its movie still
    // exists.
    EXPECT_EQ(player.timelineCount(), timelines - 1);
    EXPECT_EQ(player.loadingMovieCount(), 1u);
    // Deletes `stuck`, the one root still held, and leaves `placed` alone: the count goes from 1
    // to 2.
    player.unloadRootContent();
    EXPECT_EQ(gone, 2);
    EXPECT_EQ(player.loadingMovieCount(), 0u);
    delete placed;
    EXPECT_EQ(gone, 3);

    // Shutting down frees those still held.
    ASSERT_TRUE(player.loadRootMovie(writeMovie("b.swf", 5, 12 << 8)).ok);
    // No pointer is kept here, because the player now owns both roots and shutdown must free them.
    // That takes the count from 3 to 5.
    player.holdLoadingMovie(new LoadingRoot(player, gone));
    player.holdLoadingMovie(new LoadingRoot(player, gone));
    player.shutdown();
    EXPECT_EQ(gone, 5);
    EXPECT_EQ(player.loadingMovieCount(), 0u);
    // None left at all: the root movie's timeline has gone along with those of the held movies.
    EXPECT_EQ(player.timelineCount(), 0u);
}

TEST_F(Loading, NoHeapRefusesEveryEntry) {
    // The heap goes before the player is built. The player can still be constructed, but loading
    // has to report an error instead of running without a heap.
    QzGC::GCHeap::destroy();
    CorePlayer player(settings());
    LoadResult r = player.loadRootMovie(writeMovie("a.swf", 10, 24 << 8));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("cannot be entered"), std::string::npos) << r.error;
}

} // namespace
