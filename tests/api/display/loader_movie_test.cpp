// Loader in the host program: LoaderParent loads LoaderChild from a file URL
// and from bytes, then bad input, and its trace (events in order, the
// loader info's values, the child's class through its own domain, the
// errors) must match the expected lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void copyFile(const std::string& from, const std::string& to) {
    std::ofstream out(to, std::ios::binary);
    out << readFile(from);
}

TEST(LoaderMovieTest, ChildMovieFromUrlAndBytesThenBadInput) {
    char tmpl[] = "/tmp/qelloaderXXXXXX";
    std::string dir = mkdtemp(tmpl);
    copyFile(std::string(BRIDGE_MOVIES) + "/LoaderChild.swf", dir + "/child.swf");
    {
        std::ofstream base(dir + "/base.txt");
        base << "file://" << dir << "/\n";
    }
    // Relative URLs resolve beside the movie.
    copyFile(std::string(BRIDGE_MOVIES) + "/LoaderParent.swf", dir + "/LoaderParent.swf");
    std::string command = "cd '" + dir + "' && '" + QEL_PATH + "' --clock real --seconds 3 --trace '" + dir +
                          "/LoaderParent.swf' > out.txt 2> err.txt";
    int rc = std::system(command.c_str());
    std::string out = readFile(dir + "/out.txt");
    std::string err = readFile(dir + "/err.txt");
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(out, readFile("tests/api/display/movies/LoaderParent.expected")) << err;
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
}

} // namespace
