// Typing into an input field end to end: the host program runs a compiled
// movie with timed pointer and key input, and the movie traces what its
// field heard and holds.
#include <gtest/gtest.h>

#include "tests/api/display/host_run.h"
#include "tests/player/movie/movie_TestMovies.h"
#include "tests/support/FontTags.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a movie of the folder with its input script until it traces "done";
// answers what it traced.
std::string runWithInput(const std::string& name)
{
    // Tests run in the source folder, where the input scripts lie.
    const std::string movies = BRIDGE_MOVIES;
    const std::string out = movies + "/" + name + ".out";
    const std::string command = std::string("'") + QEL_PATH + "' --seconds 30 --end-on-trace done --trace --input " +
                                "'tests/api/display/movies/" + name + ".input' '" + movies + "/" + name + ".swf' > '" +
                                out + "' 2>&1";
    int rc = std::system(command.c_str());
    std::string traced = slurp(out);
    std::remove(out.c_str());
    EXPECT_EQ(rc, 0) << traced;
    return traced;
}

TEST(TextInputMovie, TypedKeysEditTheFocusedField)
{
    // h e l l o; x cancelled; 1 refused by the set; W kept as w; space;
    // two lefts and a backspace take the o; home, a; end, shift left, z
    // over the space; a to e fill maxChars 12, f to h are dropped.
    EXPECT_EQ(runWithInput("text_Typing"),
              "focusIn true\n"
              "text ahellwzabcde length 12\n"
              "caret 12 selection 12-12\n"
              "inputs [h][e][l][l][o][x][1][W][ ][a][z][a][b][c][d][e][f][g][h]\n"
              "changes 15\n"
              "done\n");
}

TEST(TextInputMovie, InputMethodCompositionShowsAndConfirms)
{
    // The composed text is in the field with the caret after its first
    // character, then with its last two selected; the confirmation replaces
    // it with the final text (textInput and change); a cancelled one takes
    // the composed text away. Composing raises no event of its own.
    EXPECT_EQ(runWithInput("text_Compose"),
              "abxyz 3-3\n"
              "abxyZW 4-6\n"
              "ab\u65e5\u672c 4-4\n"
              "ab\u65e5\u672cqq 6-6\n"
              "ab\u65e5\u672c 4-4\n"
              "inputs [a][b][\u65e5\u672c][no] changes 3\n"
              "done\n");
}

TEST(TextInputMovie, TheHostWindowHearsFocusSelectionAndBoundsOfTheEditedField)
{
    // Focus into the field, a composition and its confirmation, the field
    // moved by script, focus away and back: the host window hears the
    // selection and focus of a field that gains the focus, then its stage
    // bounds once, again when they change and after the focus returns.
    bridgeTest::HostRun r = bridgeTest::runMovieWithInput("text_Compose",
                                                          "100 mouse down 50 25\n"
                                                          "110 mouse up 50 25\n"
                                                          "200 compose 1 1 xyz\n"
                                                          "300 confirm \u65e5\u672c\n"
                                                          "400 key down 77\n"
                                                          "410 key up 77\n"
                                                          "500 mouse down 400 300\n"
                                                          "510 mouse up 400 300\n"
                                                          "600 mouse down 50 25\n"
                                                          "610 mouse up 50 25\n"
                                                          "700 key down 13\n"
                                                          "710 key up 13\n",
                                                          "done", 10, {"logs/hostevents.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string heard;
    std::istringstream events(r.files["logs/hostevents.txt"]);
    for (std::string line; std::getline(events, line);)
        if (line.find("text input") != std::string::npos)
            heard += line.substr(line.find("text input")) + "\n";
    EXPECT_EQ(heard,
              "text input selection changed 0\n"
              "text input focus in\n"
              "text input bounds 10,10,300,30\n"
              "text input bounds 15,10,300,30\n"
              "text input focus out\n"
              "text input selection changed 0\n"
              "text input focus in\n"
              "text input bounds 15,10,300,30\n");
}

TEST(TextInputMovie, PointerSelectsFollowsLinksAndScrolls)
{
    // The drag ends right of the first line: its 16 characters. A single
    // click in beta puts the caret there, the second click of a double
    // click takes beta without the space after it; the link click is heard
    // as a link event (its press left the caret in "click"); three lines
    // down from there scroll the field line by line, keeping the column,
    // and setting scrollV is heard too. Enter goes to no textInput.
    EXPECT_EQ(runWithInput("text_Pointer"),
              "selection 0-16 [alpha beta gamma]\n"
              "selection 8-8 []\n"
              "selection 6-10 [beta]\n"
              "link hello\n"
              "selection 19-19 []\n"
              "scroll 2\n"
              "scroll 3\n"
              "scroll 4\n"
              "caret 41 line 4\n"
              "scroll 1\n"
              "done\n");
}

TEST(TextInputMovie, CutCopyAndPasteThroughTheHostClipboard)
{
    // Copy of the whole text pasted at its end: maxChars keeps "copy ". The
    // host's pasted text goes through restrict; a cut empties the field
    // and its paste brings the text back; script refuses "nope".
    EXPECT_EQ(runWithInput("text_Clipboard"),
              "text [copy mecopy ] caret 12 inputs [copy me] changes 1\n"
              "text [hello world ] caret 12 inputs [Hello, World 42!] changes 2\n"
              "text [] caret 0 inputs  changes 3\n"
              "text [hello world ] caret 12 inputs [hello world ] changes 4\n"
              "text [hello world ] caret 12 inputs [nope] changes 4\n"
              "done\n");
}

TEST(TextInputMovie, FocusKeepsTheSelectionAndLinksOpenUrls)
{
    // b, never focused, selects all as it gains focus; the click inside
    // that selection keeps it on press and collapses it on release. Shift
    // tab back to a brings the selection script set while a had no focus;
    // the field that lost focus still answers its caret. The web link is a
    // navigation of the movie, heard by the host, and no link event.
    EXPECT_EQ(runWithInput("text_Focus"),
              "b focusIn 0-5 caret 5\n"
              "b down 0-5 caret 5\n"
              "b up 3-3 caret 3\n"
              "b focusOut 3-3 caret 3\n"
              "a focusIn 2-5 caret 5\n"
              "a down 2-5 caret 5\n"
              "a up 4-4 caret 4\n"
              "a focusOut 4-4 caret 4\n"
              "qel: content asked to open http://example.com/page\n"
              "done\n");
}

// DefineFont3 "Boxes": four squares with the codes a, b, c and D.
std::vector<uint8_t> boxesFont(uint16_t id)
{
    return qeltest::squareGlyphFont(id, "Boxes", u"abcD");
}

// DefineText2 of glyph indexes, one record a line (a new baseline each).
std::vector<uint8_t> staticText(uint16_t id, const std::vector<std::vector<uint32_t>>& lines)
{
    qeltest::ByteWriter b;
    b.u16(id).rect(0, 4000, 0, 2000);
    b.matrix(qeltest::Matrix{});
    b.u8(2).u8(10);  // glyph bits, advance bits
    int32_t y = 400;
    for (const auto& line : lines) {
        b.u8(0x80 | 0x08 | 0x04 | 0x02 | 0x01).u16(1).rgba(0xff000000u).s16(0).s16(int16_t(y)).u16(400);
        b.u8(uint32_t(line.size()));
        for (uint32_t glyph : line)
            b.ubits(glyph, 2).sbits(240, 10);
        b.flushBits();
        y += 500;
    }
    b.u8(0);
    return b.take();
}

TEST(TextSnapshotMovie, StaticTextAndTheContainersSnapshot)
{
    namespace tags = qeltest::tags;
    namespace movietags = qeltest::movietags;
    const std::string movies = BRIDGE_MOVIES;
    std::ifstream in(movies + "/text_Snapshot.abc", std::ios::binary);
    std::vector<uint8_t> abc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(abc.empty());
    qeltest::SwfMovie m(13);
    m.tag(tags::kFileAttributes, qeltest::fileAttributesBody(0x08));
    m.tag(75, boxesFont(1));
    m.tag(33, staticText(2, {{0, 1}, {2}}));
    m.tag(33, staticText(3, {{3, 0, 1}}));
    m.tag(movietags::kDoABC2, qeltest::doAbc2Body(0, "text_Snapshot", abc));
    m.tag(movietags::kSymbolClass, qeltest::symbolClassBody({{0, "text_Snapshot"}}));
    m.tag(tags::kPlaceObject2, qeltest::placeAt(1, 2, 100));
    m.tag(tags::kPlaceObject2, qeltest::placeAt(2, 3, 2000));
    m.showFrame();
    const std::string swf = movies + "/text_Snapshot.placed.swf", out = movies + "/text_Snapshot.out";
    {
        std::vector<uint8_t> bytes = m.build();
        std::ofstream f(swf, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::string command = std::string("'") + QEL_PATH + "' --frames 3 --trace '" + swf + "' > '" + out + "' 2>&1";
    int rc = std::system(command.c_str());
    std::string traced = slurp(out);
    std::remove(out.c_str());
    std::remove(swf.c_str());
    EXPECT_EQ(rc, 0) << traced;
    // Lines of one static text join with a line feed (shown as |); the
    // snapshot's text has none, its ranges with line ends put one between
    // lines and between texts. End indexes are exclusive; an end before
    // the begin takes the begin alone.
    EXPECT_EQ(traced,
              "static ab|c Dab\n"
              "ArgumentError 2012\n"
              "count 6 [abcDab] [bc] [D]\n"
              "lines [b|c|D]\n"
              "find 3 -1 -1 4\n"
              "selected false true [bcD] [b|c|D]\n"
              "TypeError 2007\n"
              "done\n");
}

} // namespace
