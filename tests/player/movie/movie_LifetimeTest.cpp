// A movie that goes frees what it holds and takes its characters out of the
// movies that imported them; loading and dropping many movies holds no memory.
#include <gtest/gtest.h>

#include <malloc.h>

#include "player/movie/SObject.h"
#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::CharacterDef;
using coreplayer::ScriptPlayer;
using coreplayer::SObject;

namespace {

std::vector<uint8_t> exporterBytes() {
    SwfMovie m(8);
    m.tag(tags::kDefineShape3, squareShape(3, 0xFFFF0000));
    m.tag(tags::kDefineShape3, squareShape(4, 0xFF00FF00));
    m.tag(movietags::kExportAssets, exportAssetsBody({{3, "box"}, {4, "ball"}}));
    m.showFrame();
    return m.build();
}

std::vector<uint8_t> importerBytes() {
    SwfMovie m(8);
    m.tag(tags::kDefineShape3, squareShape(1, 0xFF0000FF));
    m.tag(movietags::kImportAssets2, importAssetsBody("lib.swf", {{10, "box"}, {11, "ball"}}, 1));
    m.tag(movietags::kExportAssets, exportAssetsBody({{10, "again"}}));
    m.showFrame();
    return m.build();
}

// A root object of the importer with a child of its own character and one of
// each imported one.
struct Shown {
    SObject root;
    SObject* own = new SObject();
    SObject* box = new SObject();
    SObject* ball = new SObject();
    Shown(ScriptPlayer& importer) {
        own->setCharacter(importer.findCharacter(1), SObject::kShape);
        box->setCharacter(importer.findCharacter(10), SObject::kShape);
        ball->setCharacter(importer.findCharacter(11), SObject::kShape);
        SObject* kids[] = {own, box, ball};
        for (int i = 0; i < 3; ++i) {
            kids[i]->depth = i + 1;
            kids[i]->parent = &root;
            kids[i]->nextSibling = i < 2 ? kids[i + 1] : nullptr;
        }
        root.firstChild = own;
        importer.setRootObject(&root);
    }
};

// Its objects are real ones under the movie's root.
struct TreeHost : RecordingMovieHost {
    void movieCharactersGone(ScriptPlayer* user, ScriptPlayer* owner) override {
        ScriptPlayer::removeObjectsOf(user->rootObject(), owner);
    }
};

} // namespace

TEST(MovieLifetime, ExporterThatGoesFirstLeavesNothingOfItsOwnInTheImporter) {
    TreeHost host;
    auto exporter = std::make_unique<ScriptPlayer>(&host);
    exporter->setUrl("lib.swf");
    exporter->setLevelMovie(true);
    feed(*exporter, exporterBytes(), 0);
    host.levels[3] = exporter.get();
    host.levelsByUrl["lib.swf"] = 3;

    ScriptPlayer importer(&host);
    feed(importer, importerBytes(), 7);
    ASSERT_EQ(importer.findCharacter(10), exporter->findCharacter(3));
    EXPECT_EQ(exporter->importers().count(&importer), 1u);
    Shown shown(importer);

    host.levels.erase(3);
    exporter.reset();
    // Its characters left the importer's tree; the importer's own stayed.
    EXPECT_EQ(shown.root.firstChild, shown.own);
    EXPECT_EQ(shown.own->nextSibling, nullptr);
    // The aliases no longer resolve, also through the importer's own export.
    EXPECT_NE(importer.findOwnCharacter(10), nullptr);
    EXPECT_EQ(importer.findCharacter(10), nullptr);
    EXPECT_EQ(importer.findCharacter(11), nullptr);
    CharacterDef* again = importer.findExport("again");
    EXPECT_TRUE(!again || !again->resolved());
    EXPECT_TRUE(importer.importedFrom().empty());
    EXPECT_TRUE(importer.recordsUsedFrom().empty());
    EXPECT_NE(importer.findCharacter(1), nullptr);
    importer.setRootObject(nullptr);
}

TEST(MovieLifetime, ImporterThatGoesFirstIsForgottenByItsExporter) {
    RecordingMovieHost host;
    ScriptPlayer exporter(&host);
    exporter.setUrl("lib.swf");
    exporter.setLevelMovie(true);
    feed(exporter, exporterBytes(), 0);
    host.levels[3] = &exporter;
    host.levelsByUrl["lib.swf"] = 3;
    for (int i = 0; i < 3; ++i) {
        auto importer = std::make_unique<ScriptPlayer>(&host);
        feed(*importer, importerBytes(), 0);
        ASSERT_NE(importer->findCharacter(10), nullptr);
        EXPECT_EQ(exporter.importers().size(), 1u);
    }
    EXPECT_TRUE(exporter.importers().empty());
    // A chain: the second importer takes the exporter's record through the
    // first importer's export and keeps it when the first importer goes.
    auto first = std::make_unique<ScriptPlayer>(&host);
    feed(*first, importerBytes(), 0);
    host.levels[4] = first.get();
    host.levelsByUrl["mid.swf"] = 4;
    SwfMovie m(8);
    m.tag(movietags::kImportAssets2, importAssetsBody("mid.swf", {{20, "again"}}, 1));
    m.showFrame();
    ScriptPlayer second(&host);
    feed(second, m.build(), 0);
    ASSERT_EQ(second.findCharacter(20), exporter.findCharacter(3));
    EXPECT_EQ(second.recordsUsedFrom().count(&exporter), 1u);
    host.levels.erase(4);
    first.reset();
    EXPECT_EQ(second.findCharacter(20), exporter.findCharacter(3));
    EXPECT_EQ(exporter.importers(), (std::set<ScriptPlayer*>{&second}));
    host.levels.erase(3);
}

TEST(MovieLifetime, LoadingAndDroppingManyMoviesHoldsNoMemory) {
    // A movie of a thousand shapes, sprites, sounds and frames, compressed.
    SwfMovie m(10);
    for (uint16_t id = 1; id <= 1000; ++id) m.tag(tags::kDefineShape3, squareShape(id, 0xFF000000u | id, 100 + id));
    m.tag(movietags::kDefineSound, defineSoundBody(1001, 0x3E, 4000, std::vector<uint8_t>(8000, 7)));
    m.tag(movietags::kDefineSprite,
          defineSpriteBody(1002, 2, [] {
              std::vector<uint8_t> inner = tag(tags::kPlaceObject2, placeAt(1, 5));
              for (int i = 0; i < 2; ++i) {
                  std::vector<uint8_t> show = tag(1, {});
                  inner.insert(inner.end(), show.begin(), show.end());
              }
              return inner;
          }()));
    m.tag(movietags::kExportAssets, exportAssetsBody({{5, "five"}}));
    for (uint16_t d = 1; d <= 50; ++d) {
        m.tag(tags::kPlaceObject2, placeAt(d, d));
        m.showFrame();
    }
    std::vector<uint8_t> bytes = encode(m, Form::Cws);

    auto cycle = [&] {
        RecordingMovieHost host;
        auto movie = std::make_unique<ScriptPlayer>(&host);
        feed(*movie, bytes, 4096);
        EXPECT_TRUE(movie->complete());
        EXPECT_NE(movie->findCharacter(1000), nullptr);
        for (int f = 0; f < 50; f += 7) movie->seekFrame(f, false);
        movie->seekFrame(3, false);
    };
    for (int i = 0; i < 5; ++i) cycle();
    size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 60; ++i) cycle();
    size_t after = mallinfo2().uordblks;
    // Sanitizer builds keep their own heap (both figures are 0 there); the
    // leak checker stands in for this bound.
    EXPECT_LT(after > before ? after - before : 0, size_t(256 * 1024)) << before << " -> " << after;
}
