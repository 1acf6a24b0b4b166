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

TEST(TextInputMovie, TypedKeysEditTheFocusedField)
{
    // Tests run in the source folder, where the input script lies.
    const std::string movies = BRIDGE_MOVIES;
    const std::string out = movies + "/text_Typing.out";
    const std::string command = std::string("'") + QEL_PATH + "' --seconds 30 --end-on-trace done --trace --input '" +
                                "tests/api/display/movies/text_Typing.input' '" + movies + "/text_Typing.swf' > '" + out +
                                "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << slurp(out);
    // h e l l o; x cancelled; 1 refused by the set; W kept as w; space;
    // two lefts and a backspace take the o; home, a; end, shift left, z
    // over the space; a to e fill maxChars 12, f to h are dropped.
    EXPECT_EQ(slurp(out),
              "focusIn true\n"
              "text ahellwzabcde length 12\n"
              "caret 12 selection 12-12\n"
              "inputs [h][e][l][l][o][x][1][W][ ][a][z][a][b][c][d][e][f][g][h]\n"
              "changes 15\n"
              "done\n");
    std::remove(out.c_str());
}

} // namespace
