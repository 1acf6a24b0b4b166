// The movies that movies import assets from, as the player keeps them: one
// load per URL whoever imports it, a policy answer that comes later, and
// their end with the root content.
#include "player_fixture.h"

#include "player/PlayerStream.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/ScriptPlayer.h"
#include "tests/support/MovieWriter.h"

using namespace coreplayer;
using namespace qelplayertest;
using namespace qeltest;

namespace {

// A stream service that starts nothing on its own: each load is kept for
// the test to deliver, and the policy answer is the test's.
struct HeldLoads : PlayerStreamService {
    struct Stream : PlayerStream {
        std::unique_ptr<StreamTargetMovie> made;
        std::function<std::unique_ptr<StreamTargetMovie>()> maker;
        // Builds the target on the first call and hands back the same one afterwards, so the
        // player can ask as often as it likes without a second movie. Without a maker it gives
        // null.
        StreamTargetMovie* findOrMakeTarget() override {
            if (!made && maker)
                made = maker();
            return made.get();
        }
        // Never builds: it stays null until findOrMakeTarget has run, which lets a caller look
        // without causing a movie to exist.
        StreamTargetMovie* target() const override { return made.get(); }
    };
    std::vector<std::string> urls;
    // Borrowed pointers, since start gives the streams themselves away to its caller. A test may
    // use one only while the player still keeps that load, so before it unloads the content.
    std::vector<Stream*> streams;
    int32_t policy = -1;  // what policyCheck answers
    int32_t answer = 0;   // what policyAnswer answers
    std::vector<std::string> policyUrls;
    // Records the URL and the stream at the same index, then returns without delivering a byte.
    // Loads therefore stay open until a test passes the stream to deliver.
    std::unique_ptr<PlayerStream> start(CorePlayer&, PlayerStreamRequest request) override {
        urls.push_back(request.url);
        auto s = std::make_unique<Stream>();
        s->maker = request.makeTarget;
        streams.push_back(s.get());
        return s;
    }
    int32_t policyCheck(const std::string& url, const ContentSecurity&, const std::string&, bool) override {
        // Each question is recorded, so a test can tell that a URL was asked about once and not
        // again on later ticks.
        policyUrls.push_back(url);
        return policy;
    }
    int32_t policyAnswer(int32_t) override { return answer; }
};

// A one-frame library whose shape has id 3 and is exported as "box". An importer finds it by that
// name, so the id may differ on the other side.
std::vector<uint8_t> libraryBytes() {
    SwfMovie m(8);
    ShapeWriter shape(1);
    const int fill = shape.addFill(FillStyle::solid(0xFFFF0000u));
    shape.startRecords();
    shape.styleChange().moveTo(0, 0).fill1(fill).end();
    // The edges are relative steps that add up to zero: right, down, left and up by 200 twips.
    // That closes a 10 pixel square matching the bounds given to defineShapeBody.
    shape.lineTo(200, 0).lineTo(0, 200).lineTo(-200, 0).lineTo(0, -200).endShape();
    m.tag(2, defineShapeBody(3, {0, 200, 0, 200}, shape));
    m.tag(movietags::kExportAssets, exportAssetsBody({{3, "box"}}));
    m.showFrame();
    return m.build();
}

// A one-frame movie that wants "box" from `url` under its own id 10. The tests look for 10 and
// never for the library's 3.
std::vector<uint8_t> importerBytes(const std::string& url) {
    SwfMovie m(8);
    m.tag(movietags::kImportAssets2, importAssetsBody(url, {{10, "box"}}, 1));
    m.showFrame();
    return m.build();
}

// Plays a whole load in one go, in the order open, data, close, with all bytes in a single piece.
// It doesn't run the player, so the tests tick it afterwards before they look at the result.
void deliver(CorePlayer& player, PlayerStream& s, const std::vector<uint8_t>& bytes) {
    player.onStreamOpened(s);
    player.onStreamData(s, bytes.data(), bytes.size());
    player.onStreamClosed(s);
}

// Null when there is no root movie. The tests use the result unchecked, so it belongs after an
// asserted load and before an unload.
ScriptPlayer* root(CorePlayer& player) { return player.rootMovie() ? player.rootMovie()->scriptPlayer() : nullptr; }

class Imports : public PlayerFixture {};

TEST_F(Imports, TheRootWaitsForItsLibraryWhichGoesWithIt) {
    CorePlayer player(settings());
    HeldLoads service;
    player.setStreamService(&service);
    ASSERT_TRUE(player.loadRootMovieBytes(importerBytes("lib.swf"), "http://site.example/a.swf"));
    // The import names just "lib.swf"; the request carries it resolved against the importer's own
    // address.
    ASSERT_EQ(service.urls, (std::vector<std::string>{"http://site.example/lib.swf"}));
    // The library counts as a detached movie from the start of its load, before any byte of it has
    // come.
    EXPECT_EQ(player.detachedMovieCount(), 1u);
    ASSERT_TRUE(root(player)->importPending());
    runUntil(player, clock.nowMs() + 100);
    EXPECT_TRUE(root(player)->importPending()); // nothing arrived yet
    deliver(player, *service.streams[0], libraryBytes());
    runUntil(player, clock.nowMs() + 100);
    EXPECT_FALSE(root(player)->importPending());
    ASSERT_NE(root(player)->findCharacter(10), nullptr);
    // The definition found under id 10 still belongs to the library's player, so the importer
    // depends on that movie staying alive. This is why the library is kept until the root content
    // goes.
    EXPECT_EQ(root(player)->findCharacter(10)->player->url(), "http://site.example/lib.swf");
    player.unloadRootContent();
    EXPECT_EQ(player.detachedMovieCount(), 0u);
    // The next content loads its own.
    ASSERT_TRUE(player.loadRootMovieBytes(importerBytes("LIB.swf"), "http://site.example/a.swf"));
    // One load from before the unload and one from after it: the second content isn't served from
    // the first one's library, here with the name in other letter case.
    EXPECT_EQ(service.urls.size(), 2u);
}

TEST_F(Imports, AnotherDomainWaitsForThePolicyAnswer) {
    // With the question open, an answer of 1 lets the import through and 4 refuses it. The 0 that
    // HeldLoads starts with leaves it open.
    struct Case {
        int32_t answer;
        bool imported;
    } cases[] = {{1, true}, {4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        CorePlayer player(settings());
        HeldLoads service;
        service.policy = 7; // asked: the answer comes later
        player.setStreamService(&service);
        ASSERT_TRUE(player.loadRootMovieBytes(importerBytes("http://other.example/lib.swf"), "http://site.example/a.swf"));
        // The load starts without waiting for the policy answer.
        ASSERT_EQ(service.streams.size(), 1u);
        // The library arrives complete before the answer does, so what keeps the import pending
        // below is the permission alone.
        deliver(player, *service.streams[0], libraryBytes());
        runUntil(player, clock.nowMs() + 100);
        EXPECT_EQ(service.policyUrls, (std::vector<std::string>{"http://other.example/lib.swf"}));
        EXPECT_TRUE(root(player)->importPermissionPending());
        EXPECT_TRUE(root(player)->importPending());
        service.answer = c.answer;
        runUntil(player, clock.nowMs() + 100);
        EXPECT_FALSE(root(player)->importPermissionPending());
        EXPECT_FALSE(root(player)->importPending());
        EXPECT_EQ(root(player)->findCharacter(10) != nullptr, c.imported);
        // A refusal also ends the wait, but leaves id 10 undefined and marks the importing movie
        // with ImportRefused.
        EXPECT_EQ(root(player)->hasError(MovieError::ImportRefused), !c.imported);
    }
}

TEST_F(Imports, AnImporterThatGoesWaitsForNoAnswer) {
    CorePlayer player(settings());
    HeldLoads service;
    service.policy = 7;
    player.setStreamService(&service);
    ASSERT_TRUE(player.loadRootMovieBytes(importerBytes("http://other.example/lib.swf"), "http://site.example/a.swf"));
    deliver(player, *service.streams[0], libraryBytes());
    runUntil(player, clock.nowMs() + 100);
    ASSERT_TRUE(root(player)->importPermissionPending());
    // Unloads while the question is still open. The answer set next would have allowed the import,
    // yet it must bring back neither the importer nor its library.
    player.unloadRootContent();
    service.answer = 1;
    runUntil(player, clock.nowMs() + 100); // nothing left to tell
    EXPECT_EQ(player.detachedMovieCount(), 0u);
}

TEST_F(Imports, RefusedUrlsStartNoLoad) {
    // One address has a refused port and the other two a refused scheme. The importer itself loads
    // all the same, and it isn't left waiting for a library that will never come.
    for (const char* url : {"mhtml:lib.swf", "http://site.example:25/lib.swf", "javascript:lib()"}) {
        SCOPED_TRACE(url);
        CorePlayer player(settings());
        HeldLoads service;
        player.setStreamService(&service);
        ASSERT_TRUE(player.loadRootMovieBytes(importerBytes(url), "http://site.example/a.swf"));
        EXPECT_FALSE(root(player)->importPending());
        EXPECT_TRUE(service.urls.empty());
        EXPECT_EQ(player.detachedMovieCount(), 0u);
    }
}

} // namespace
