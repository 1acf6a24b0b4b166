// The script classes end to end: movies compiled by qelc run in the host
// program against loopback peers, and their traces (the events of each load
// or connection in order, data by format, errors) must match the expected
// lines.
#include "net_peers.h"
#include "nginx_peer.h"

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

// Runs the movie with `files` written beside it into a fresh folder, until it
// traces its last line "done" (the time limit only guards against a hang: a
// loaded machine or a sanitizer build may need far longer than an idle one).
void expectTrace(const std::string& movie, const std::vector<std::pair<std::string, std::string>>& files) {
    char tmpl[] = "/tmp/qelnetmovieXXXXXX";
    std::string dir = mkdtemp(tmpl);
    for (const auto& [name, content] : files) {
        std::ofstream f(dir + "/" + name);
        f << content;
    }
    // The movie sits beside its files: its relative URLs resolve against its own URL.
    {
        std::ofstream copy(dir + "/" + movie + ".swf", std::ios::binary);
        copy << readFile(std::string(NET_MOVIES) + "/" + movie + ".swf");
    }
    std::string command = "cd / && '" + std::string(QEL_PATH) + "' --clock real --seconds 120 --end-on-trace done --trace '" +
                          dir + "/" + movie + ".swf' > '" + dir + "/out.txt' 2> '" + dir + "/err.txt'";
    int rc = std::system(command.c_str());
    std::string out = readFile(dir + "/out.txt");
    std::string err = readFile(dir + "/err.txt");
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(out, readFile("tests/net/movies/" + movie + ".expected")) << err;
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
}

TEST(URLLoaderMovieTest, EventsDataAndErrorsInOrder) {
    ASSERT_GT(httpPeer().port(), 0);
    expectTrace("LoaderEvents", {{"peer.txt", "http://127.0.0.1:" + std::to_string(httpPeer().port()) + "\n"}});
}

TEST(SocketMovieTest, XmlAndByteSocketsRoundTrip) {
    EchoPeer echo;
    ASSERT_GT(echo.port(), 0);
    expectTrace("SocketEcho", {{"echo.txt", std::to_string(echo.port())}});
}

TEST(XmlDocumentMovieTest, TreeTextEditsAndMalformedSources) { expectTrace("XmlDocument", {}); }

} // namespace
