// Export and import of assets between two movies by linkage name.
#include <gtest/gtest.h>

#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::MovieError;
using coreplayer::ScriptPlayer;

namespace {

// Exports id 3 as "Box" while the importers below ask for "box", so each import from it also
// relies on names matching without case.
std::vector<uint8_t> exporterBytes(int version = 7) {
    SwfMovie m(version);
    m.tag(tags::kDefineShape3, squareShape(3, 0xFFFF0000));
    m.tag(tags::kDefineShape3, squareShape(4, 0xFF00FF00));
    m.tag(movietags::kExportAssets, exportAssetsBody({{3, "Box"}, {4, "ball"}}));
    m.tag(movietags::kDoInitAction, ByteWriter().u16(3).u8(0).take()); // not a sprite: ignored here
    m.showFrame();
    return m.build();
}

// Id 10 can be resolved and id 11 has no export to match. The action and the placement of id 10
// follow the import within the same frame, so their log lines show whether the frame was held or
// ran.
std::vector<uint8_t> importerBytes(int version = 7, bool second = false) {
    SwfMovie m(version);
    if (second)
        m.tag(movietags::kImportAssets2, importAssetsBody("lib.swf", {{10, "box"}, {11, "missing"}}, 1));
    else
        m.tag(movietags::kImportAssets, importAssetsBody("lib.swf", {{10, "box"}, {11, "missing"}}));
    m.tag(movietags::kDoAction, {0x00});
    m.tag(tags::kPlaceObject2, placeAt(1, 10));
    m.showFrame();
    return m.build();
}

// The exporter loaded as "lib.swf" in level 5, ready for importers.
struct LoadedLibrary : ::testing::Test {
    // Declared before the exporter, which keeps its address and is destroyed first.
    RecordingMovieHost host;
    ScriptPlayer exporter{&host};
    // The exporter is fully loaded before the host lists it, so an import finds it complete and
    // needs no waiting. Importers are locals of the test bodies and go away before it does.
    LoadedLibrary() {
        exporter.setUrl("lib.swf");
        exporter.setLevelMovie(true);
        feed(exporter, exporterBytes(), 0);
        host.levels[5] = &exporter;
        host.levelsByUrl["lib.swf"] = 5;
    }
};

} // namespace

TEST(MovieAssets, ImportFromALoadedExporterResolvesAtOnce) {
    RecordingMovieHost host;
    ScriptPlayer exporter(&host);
    exporter.setUrl("lib.swf");
    exporter.setLevelMovie(true);
    feed(exporter, exporterBytes(), 0);
    ASSERT_TRUE(exporter.complete());
    ASSERT_NE(exporter.findExport("BOX"), nullptr); // names compare without case
    host.levels[5] = &exporter;
    host.levelsByUrl["lib.swf"] = 5;
    // Drops the lines of the exporter's own load, so the placement found below can only be the
    // importer's.
    host.log.clear();
    ScriptPlayer importer(&host);
    feed(importer, importerBytes(), 0);
    // The own lookup returns the importer's entry, which is an alias; the general lookup follows
    // that alias to the exporter's character 3.
    coreplayer::CharacterDef* alias = importer.findOwnCharacter(10);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->kind, coreplayer::kCharAlias);
    EXPECT_EQ(importer.findCharacter(10), exporter.findCharacter(3));
    EXPECT_EQ(importer.findCharacter(11), nullptr);
    // A missing name is reported but does not stop the import: id 10 resolved and the frame
    // played.
    EXPECT_TRUE(importer.hasError(MovieError::MissingExport));
    EXPECT_EQ(importer.findExport("box"), alias);
    EXPECT_EQ(importer.importedFrom().count(&exporter), 1u);
    // The tag placed id 10, yet the log shows c3, the id of the character behind the alias.
    EXPECT_EQ(host.linesWith("place p1"), (std::vector<std::string>{"place p1 d1 c3"}));
}

TEST_F(LoadedLibrary, ReExportingAnImportedIdLeavesTheExportersNameAlone) {
    coreplayer::CharacterDef* box = exporter.findCharacter(3);
    {
        // The importer exports the imported id under a name of its own, then
        // gives that name to a character of its own.
        SwfMovie m(7);
        // The import must precede the export tag, because id 10 has to exist before it can be
        // given a name.
        m.tag(movietags::kImportAssets, importAssetsBody("lib.swf", {{10, "box"}}));
        m.tag(tags::kDefineShape3, squareShape(12, 0xFF0000FF));
        m.tag(movietags::kExportAssets, exportAssetsBody({{10, "renamed"}}));
        m.showFrame();
        // Lives only to the end of this block, so the checks after it see the exporter once the
        // importer has been destroyed.
        ScriptPlayer importer(&host);
        feed(importer, m.build(), 0);
        // The name leads to the exporter's character itself and not to the alias in the importer's
        // dictionary.
        EXPECT_EQ(importer.findExport("renamed"), box);
        EXPECT_STREQ(box->exportName, "box");
        // Moving "renamed" to character 12 takes it from box in the importer's table only. Box
        // must keep "box" and not lose its name, as it would if both movies shared one record.
        importer.setExport("renamed", importer.findCharacter(12));
        EXPECT_EQ(importer.findExport("renamed"), importer.findCharacter(12));
        EXPECT_STREQ(box->exportName, "box");
    }
    // The importer is gone; the exporter's names are its own.
    EXPECT_STREQ(box->exportName, "box");
    EXPECT_EQ(exporter.findExport("box"), box);
}

TEST_F(LoadedLibrary, AnImportListCutShortReadsNothingOfTheNextTag) {
    // The count says two names, the tag holds one; the tag after it (one
    // the player does not know) would read as id (255 << 6 | 5) and "ball".
    std::vector<uint8_t> body = ByteWriter().string("lib.swf").u8(1).u8(0).u16(2).u16(10).string("box").take();
    SwfMovie m(8);
    m.tag(movietags::kImportAssets2, body);
    // "ball" and its final nul make 5 bytes, so the header of this tag would read as id 16320 + 5
    // = 16325.
    m.tag(255, ByteWriter().string("ball").take());
    m.showFrame();
    ScriptPlayer importer(&host);
    feed(importer, m.build(), 0);
    // The entry that was complete is still used; only the missing one is dropped, and the error
    // doesn't leave the importer waiting.
    EXPECT_EQ(importer.findCharacter(10), exporter.findCharacter(3));
    EXPECT_EQ(importer.findCharacter((255 << 6) | 5), nullptr);
    EXPECT_TRUE(importer.hasError(MovieError::BadTagData));
    EXPECT_FALSE(importer.importPending());
}

TEST(MovieAssets, ImporterWaitsForTheExporterToComplete) {
    for (bool second : {false, true}) {
        SCOPED_TRACE(second ? "ImportAssets2" : "ImportAssets");
        RecordingMovieHost host;
        ScriptPlayer importer(&host);
        feed(importer, importerBytes(second ? 8 : 7, second), 0);
        // No level holds the library yet, so the importer asks the host to load it, and asks once.
        ASSERT_EQ(host.importRequests, (std::vector<std::string>{"lib.swf"}));
        EXPECT_TRUE(importer.importPending());
        EXPECT_EQ(host.linesWith("place p1").size(), 0u); // held at the import
        EXPECT_EQ(host.linesWith("actions").size(), 0u);
        ScriptPlayer exporter(&host);
        exporter.setLevelMovie(true);
        host.levels[1001] = &exporter;
        // Partly loaded: still waiting.
        auto bytes = exporterBytes();
        // Delivers the first 30 bytes only. The rest, the end of the stream and the completion are
        // given by hand below, so the importer can be checked in between.
        feed(exporter, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30), 0, false);
        importer.advanceFrame();
        EXPECT_TRUE(importer.importPending());
        exporter.dataReceived(bytes.data() + 30, static_cast<int32_t>(bytes.size() - 30));
        exporter.streamEnded();
        exporter.loadCompleted(true);
        // The importer goes on at its own next advance, after the exporter has completed.
        importer.advanceFrame();
        EXPECT_FALSE(importer.importPending());
        EXPECT_EQ(host.linesWith("place p1"), (std::vector<std::string>{"place p1 d1 c3"}));
        // Exactly one each: the held frame must resume where it stopped and not run a second time.
        EXPECT_EQ(host.linesWith("release actions").size(), 1u);
        EXPECT_EQ(host.linesWith("actions l2").size(), 1u);
    }
}

TEST(MovieAssets, ExportNamesAndWhereLookupsSearch) {
    // A later export of a name takes it from the earlier character.
    SwfMovie m(7);
    m.tag(tags::kDefineShape3, squareShape(3, 0xFFFF0000));
    m.tag(tags::kDefineShape3, squareShape(4, 0xFF00FF00));
    // Id 9 is never defined, so its name must not enter the export table.
    m.tag(movietags::kExportAssets, exportAssetsBody({{3, "a"}, {9, "undefined"}}));
    m.tag(movietags::kExportAssets, exportAssetsBody({{4, "a"}}));
    m.showFrame();
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    feed(movie, m.build(), 0);
    EXPECT_EQ(movie.findExport("a"), movie.findCharacter(4));
    // The character that lost the name has none at all afterwards, so name and character always
    // lead to each other.
    EXPECT_EQ(movie.findCharacter(3)->exportName, nullptr);
    EXPECT_STREQ(movie.findCharacter(4)->exportName, "a");
    EXPECT_EQ(movie.findExport("undefined"), nullptr);
    // ImportAssets is ignored from version 8 on; ImportAssets2 is not.
    RecordingMovieHost host8;
    ScriptPlayer v8(&host8);
    feed(v8, importerBytes(8, false), 0);
    // The tag is skipped altogether: not even a request for the library goes out.
    EXPECT_TRUE(host8.importRequests.empty());
    // ImportAssets2 whose first reserved byte is 0 starts no load.
    SwfMovie quiet(8);
    quiet.tag(movietags::kImportAssets2, importAssetsBody("lib.swf", {{10, "box"}}, 0));
    quiet.showFrame();
    RecordingMovieHost hostQuiet;
    ScriptPlayer q(&hostQuiet);
    feed(q, quiet.build(), 0);
    EXPECT_TRUE(hostQuiet.importRequests.empty());
    // The import stays unresolved, but the movie must not wait for a load that nobody started.
    EXPECT_FALSE(q.importPending());
}
