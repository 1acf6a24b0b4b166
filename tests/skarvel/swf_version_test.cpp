// A movie's code runs with the compatibility flags of its SWF version, as in
// the player: the same program wrapped at several versions, run by the shell.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string capture(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    int st = p ? pclose(p) : -1;
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

TEST(SwfVersion, CompatibilityFlagsFollowTheMovieVersion) {
    char dir[] = "/tmp/qel-swfver-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string src = std::string(dir) + "/prog.as";
    std::ofstream(src) << "trace((0.4).toFixed(0), (0.6).toFixed(0), (-0.4).toFixed(0), (1.5).toFixed(0), "
                          "(0.25).toFixed(1));\n";
    // toFixed(0) of a magnitude below 1 keeps its point before version 15.
    struct Case {
        int version;
        const char* out;
    } cases[] = {
        {9, "0. 1. -0. 2 0.3\n"},  {10, "0. 1. -0. 2 0.3\n"}, {14, "0. 1. -0. 2 0.3\n"},
        {15, "0 1 -0 2 0.3\n"},     {17, "0 1 -0 2 0.3\n"},    {30, "0 1 -0 2 0.3\n"},
    };
    for (const Case& c : cases) {
        std::string swf = std::string(dir) + "/prog" + std::to_string(c.version) + ".swf";
        int status = -1;
        std::string made = capture(std::string(QELC_PATH) + " --swf " + swf + " --swf-version " +
                                       std::to_string(c.version) + " " + src,
                                   &status);
        ASSERT_EQ(status, 0) << made;
        EXPECT_EQ(capture(std::string(SKARVEL_PATH) + " " + swf, &status), c.out) << "version " << c.version;
        EXPECT_EQ(status, 0);
        unlink(swf.c_str());
    }
    // A program run as source keeps the shell's own (newest) flags.
    int status = -1;
    EXPECT_EQ(capture(std::string(SKARVEL_PATH) + " " + src, &status), "0 1 -0 2 0.3\n");
    unlink(src.c_str());
    rmdir(dir);
}

} // namespace
