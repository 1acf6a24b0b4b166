// Typing into an input field end to end: the host program runs a compiled
// movie with timed pointer and key input, and the movie traces what its
// field heard and holds.
#include <gtest/gtest.h>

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

} // namespace
