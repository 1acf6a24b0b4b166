// Loads whose target is not a movie (LoadVars and XML data, variables for a
// clip or a level), loads held for a permission, and imports the exporter's
// security refuses or decides later.
#include <gtest/gtest.h>

#include <optional>

#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::MovieError;
using coreplayer::ScriptPlayer;

namespace {

// Records what reaches each kind of target and answers permission questions with a preset value: 1
// allows, 0 refuses and -1 leaves the decision for later.
struct DataHost : RecordingMovieHost {
    std::vector<std::optional<std::string>> data;
    std::vector<std::pair<std::string, std::string>> variables;
    int answer = 1;
    std::vector<std::string> asked;
    void dataLoaded(ScriptPlayer*, const std::optional<std::string>& text) override { data.push_back(text); }
    void variablesLoaded(ScriptPlayer*, const std::string& target, const std::string& text) override {
        variables.push_back({target, text});
    }
    int authorizeImport(ScriptPlayer* importer, ScriptPlayer* exporter) override {
        asked.push_back(importer->url() + " <- " + exporter->url());
        return answer;
    }
};

// Takes ints so that character literals and byte values can stand in one list; each must fit in a
// byte.
std::vector<uint8_t> bytesOf(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back(static_cast<uint8_t>(b));
    return out;
}

std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

} // namespace

TEST(MovieDataLoad, DataTargetsGetTheirTextDecodedByItsMark) {
    // A case's version is the one given at completion, and it decides whether a nul ends the text.
    // In the damaged UTF-16 case, the unit D800 has no partner and becomes U+FFFD (EF BF BD), "b"
    // survives, and the odd last byte is dropped.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int version;
        bool ok;
        // No value means that nothing usable arrived. An empty load gives that too, not an empty
        // string.
        std::optional<std::string> expected;
    } cases[] = {
        {"plain", text("a=1&b=2"), 8, true, "a=1&b=2"},
        {"utf-8 mark", bytesOf({0xEF, 0xBB, 0xBF, 'x', 0xC3, 0xA9}), 8, true, "x\xC3\xA9"},
        // "a", euro sign, G clef (a surrogate pair) in either byte order.
        {"utf-16 little", bytesOf({0xFF, 0xFE, 'a', 0, 0xAC, 0x20, 0x34, 0xD8, 0x1E, 0xDD}), 8, true,
         "a\xE2\x82\xAC\xF0\x9D\x84\x9E"},
        {"utf-16 big", bytesOf({0xFE, 0xFF, 0, 'a', 0x20, 0xAC, 0xD8, 0x34, 0xDD, 0x1E}), 8, true,
         "a\xE2\x82\xAC\xF0\x9D\x84\x9E"},
        {"utf-16 lone surrogate and odd byte", bytesOf({0xFF, 0xFE, 0x00, 0xD8, 'b', 0, 'c'}), 8, true, "\xEF\xBF\xBD" "b"},
        {"older content stops at a nul", bytesOf({'o', 'k', 0, 'x'}), 5, true, "ok"},
        {"nul kept from version 6", bytesOf({'o', 'k', 0, 'x'}), 6, true, std::string("ok\0x", 4)},
        {"empty", {}, 8, true, std::nullopt},
        {"failed", text("a=1"), 8, false, std::nullopt},
    };
    for (const Case& k : cases) {
        // Chunks of 1 and 3 cut through byte order marks and two-byte units: in the little-endian
        // case the first chunk of 3 ends between "a" and its zero byte.
        for (size_t chunk : {size_t(0), size_t(1), size_t(3)}) {
            SCOPED_TRACE(std::string(k.name) + " chunk " + std::to_string(chunk));
            DataHost host;
            ScriptPlayer load(&host);
            // Set before the first byte arrives, so that the bytes are never tried as a movie.
            load.setLoadTarget(ScriptPlayer::LoadTarget::Data);
            feed(load, k.bytes, chunk, false);
            load.streamEnded();
            // The version arrives only here, after all bytes, so the text can't be decoded for
            // good any earlier.
            load.loadCompleted(k.ok, k.version);
            // One report in every case: a failed load tells its target as well, with no value.
            ASSERT_EQ(host.data.size(), 1u);
            EXPECT_EQ(host.data[0], k.expected);
            // No movie came of it: the data was never taken for one.
            EXPECT_EQ(load.contentKind(), ScriptPlayer::kUnknown);
            EXPECT_FALSE(load.hasError(MovieError::UnknownContent));
            EXPECT_EQ(load.bytesReceived(), static_cast<int64_t>(k.bytes.size()));
        }
    }
}

// A failed load of variables calls nothing, unlike a data load, which reports the failure to its
// target.
TEST(MovieDataLoad, VariablesReachTheirTargetOnlyWhenTheLoadSucceeded) {
    for (bool ok : {true, false}) {
        DataHost host;
        ScriptPlayer load(&host);
        load.setLoadTarget(ScriptPlayer::LoadTarget::Variables, "_level3");
        feed(load, text("name=value"), 4, false);
        load.loadCompleted(ok, 9);
        EXPECT_TRUE(host.data.empty());
        if (ok) {
            ASSERT_EQ(host.variables.size(), 1u);
            EXPECT_EQ(host.variables[0].first, "_level3");
            EXPECT_EQ(host.variables[0].second, "name=value");
        } else {
            EXPECT_TRUE(host.variables.empty());
        }
    }
    struct Level {
        const char* target;
        int level;
    } levels[] = {{"_level3", 3}, {"_LEVEL12", 12}, {"_level", -1}, {"_level3a", -1}, {"_root", -1},
                  {"level3", -1}, {"_level0", 0}, {"_level12345678901", -1}};
    // The name matches without case and only digits may follow it. Since 0 is a real level, a
    // mismatch gives -1, and so does 12345678901, which is beyond the 32-bit range.
    for (const Level& l : levels) EXPECT_EQ(ScriptPlayer::levelOfTarget(l.target), l.level) << l.target;
}

TEST(MovieDataLoad, HeldDataAndCompletionWaitForThePermission) {
    // A data load: nothing reaches the target before the decision.
    for (bool allowed : {true, false}) {
        DataHost host;
        ScriptPlayer load(&host);
        load.setLoadTarget(ScriptPlayer::LoadTarget::Data);
        // Comes before the first byte, so the whole load is kept back, its completion included.
        load.startHolding();
        feed(load, text("held"), 2, true);
        EXPECT_TRUE(host.data.empty());
        // Held bytes don't count as received until they are let through.
        EXPECT_EQ(load.bytesReceived(), 0);
        load.releaseHeld(allowed);
        // A refusal also ends in one report, with no value, so the target isn't left waiting.
        ASSERT_EQ(host.data.size(), 1u);
        EXPECT_EQ(host.data[0], allowed ? std::optional<std::string>("held") : std::nullopt);
        load.releaseHeld(true); // a second answer changes nothing
        EXPECT_EQ(host.data.size(), 1u);
    }
    // A movie: it neither starts nor completes while held.
    SwfMovie m(8);
    m.tag(tags::kDefineShape3, squareShape(1, 0xFFFF0000));
    m.tag(tags::kPlaceObject2, placeAt(1, 1));
    m.showFrame();
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    movie.startHolding();
    feed(movie, encode(m, Form::Cws), 9, true);
    // Not even the header is looked at, and being held is no error, so the diagnostics stay empty.
    EXPECT_FALSE(movie.headerRead());
    EXPECT_FALSE(movie.complete());
    EXPECT_TRUE(movie.diagnostics().empty());
    EXPECT_TRUE(host.linesWith("complete").empty());
    movie.releaseHeld(true);
    // The release runs the kept bytes and the kept completion within the call; no advance is
    // needed.
    EXPECT_TRUE(movie.complete());
    EXPECT_EQ(movie.firstError(), MovieError::None);
    EXPECT_NE(movie.findCharacter(1), nullptr);
}

namespace {

std::vector<uint8_t> exporterBytes() {
    SwfMovie m(8);
    m.tag(tags::kDefineShape3, squareShape(3, 0xFFFF0000));
    m.tag(movietags::kExportAssets, exportAssetsBody({{3, "box"}}));
    m.showFrame();
    return m.build();
}

// The version picks the tag, because a movie of version 8 or later ignores the older ImportAssets.
std::vector<uint8_t> importerBytes(int version) {
    SwfMovie m(version);
    if (version >= 8)
        m.tag(movietags::kImportAssets2, importAssetsBody("lib.swf", {{10, "box"}}, 1));
    else
        m.tag(movietags::kImportAssets, importAssetsBody("lib.swf", {{10, "box"}}));
    m.tag(tags::kPlaceObject2, placeAt(1, 10));
    m.showFrame();
    return m.build();
}

} // namespace

TEST(MovieDataLoad, ImportsAskTheExportersPermission) {
    struct Case {
        int version, answer;
        // Matters only when the answer is -1; the other rows are decided at once.
        bool later; // the pending answer that arrives
        bool resolved, asked;
    } cases[] = {
        {8, 1, false, true, true},
        {8, 0, false, false, true},
        {8, -1, true, true, true},
        {8, -1, false, false, true},
        {5, 0, false, true, false}, // version 5 movies share without asking
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.version) + " answer " + std::to_string(k.answer));
        DataHost host;
        host.answer = k.answer;
        ScriptPlayer exporter(&host);
        exporter.setUrl("lib.swf");
        exporter.setLevelMovie(true);
        // Loaded and listed before the importer is fed, so the import comes straight to the
        // question of permission and doesn't wait for a load.
        feed(exporter, exporterBytes(), 0);
        host.levels[2] = &exporter;
        host.levelsByUrl["lib.swf"] = 2;
        ScriptPlayer importer(&host);
        importer.setUrl("main.swf");
        feed(importer, importerBytes(k.version), 0);
        EXPECT_EQ(host.asked.size(), k.asked ? 1u : 0u);
        if (k.answer < 0) {
            // Waiting for the answer also counts as a pending import, which is what holds the
            // importer's frame.
            EXPECT_TRUE(importer.importPermissionPending());
            EXPECT_TRUE(importer.importPending());
            importer.advanceFrame(); // still waiting: nothing is asked again
            EXPECT_EQ(host.asked.size(), 1u);
            EXPECT_EQ(importer.findOwnCharacter(10), nullptr);
            // Settles the import within the call, so the checks below need no further advance.
            importer.importPermission(k.later);
        }
        EXPECT_FALSE(importer.importPending());
        EXPECT_FALSE(importer.importPermissionPending());
        EXPECT_EQ(importer.findCharacter(10) != nullptr, k.resolved);
        // A refusal has an error of its own, and without one the import must have resolved.
        EXPECT_EQ(importer.hasError(MovieError::ImportRefused), !k.resolved);
        if (!k.resolved) {
            // A refused importer must leave no link behind in the exporter.
            EXPECT_TRUE(exporter.importers().empty());
        }
        // Locals are destroyed in reverse order, the exporter before the host, so its pointer is
        // taken out of the host's table first.
        host.levels.clear();
    }
}
