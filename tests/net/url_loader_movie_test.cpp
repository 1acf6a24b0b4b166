// The script classes end to end: a movie compiled by qelc runs in the host
// program against the loopback peer, and its trace (the events of each load
// in order, data by format, request errors) must match the expected lines.
#include "net_peers.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace qelnettest;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(URLLoaderMovieTest, EventsDataAndErrorsInOrder) {
    ASSERT_GT(httpPeer().port(), 0);
    char tmpl[] = "/tmp/qelnetmovieXXXXXX";
    std::string dir = mkdtemp(tmpl);
    {
        std::ofstream peer(dir + "/peer.txt");
        peer << "http://127.0.0.1:" << httpPeer().port() << "\n";
    }
    std::string command = "cd '" + dir + "' && '" + QEL_PATH + "' --clock real --seconds 4 --trace '" + NET_MOVIES +
                          "/LoaderEvents.swf' > out.txt 2> err.txt";
    int rc = std::system(command.c_str());
    std::string out = readFile(dir + "/out.txt");
    std::string err = readFile(dir + "/err.txt");
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(out, readFile("tests/net/movies/LoaderEvents.expected")) << err;
    for (const char* f : {"/peer.txt", "/out.txt", "/err.txt"})
        std::remove((dir + f).c_str());
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
}

} // namespace
