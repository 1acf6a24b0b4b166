// The script classes end to end: movies compiled by qelc run in the host
// program against loopback peers, and their traces (the events of each load
// or connection in order, data by format, errors) must match the expected
// lines.
#include "net_peers.h"
#include "nginx_peer.h"
#include "tls_peer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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
// `env` goes before the command: settings of the host, such as its dialog
// answers ($QELDIR names the movie's folder); `check` looks at the folder after.
void expectTrace(const std::string& movie, const std::vector<std::pair<std::string, std::string>>& files,
                 const std::string& env = "", const std::function<void(const std::string&)>& check = {}) {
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
    std::string command = "cd / && QELDIR='" + dir + "' && export QELDIR && " + env + " '" + std::string(QEL_PATH) + "' --clock real --seconds 120 --end-on-trace done --trace '" +
                          dir + "/" + movie + ".swf' > '" + dir + "/out.txt' 2> '" + dir + "/err.txt'";
    int rc = std::system(command.c_str());
    std::string out = readFile(dir + "/out.txt");
    std::string err = readFile(dir + "/err.txt");
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(out, readFile("tests/net/movies/" + movie + ".expected")) << err;
    if (check)
        check(dir);
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
}

TEST(URLLoaderMovieTest, EventsDataAndErrorsInOrder) {
    ASSERT_GT(httpPeer().port(), 0);
    expectTrace("LoaderEvents", {{"peer.txt", "http://127.0.0.1:" + std::to_string(httpPeer().port()) + "\n"}});
}

TEST(URLLoaderMovieTest, StreamReadsRequestBuildingAndClose) {
    ASSERT_GT(httpPeer().port(), 0);
    expectTrace("StreamDetails", {{"peer.txt", "http://127.0.0.1:" + std::to_string(httpPeer().port()) + "\n"}});
}

TEST(URLLoaderMovieTest, RedirectsOfRequestsWithABody) {
    ASSERT_GT(httpPeer().port(), 0);
    expectTrace("RedirectMethods", {{"peer.txt", "http://127.0.0.1:" + std::to_string(httpPeer().port()) + "\n"}});
}

TEST(URLLoaderMovieTest, UserAgentLoginAndErrorBodies) {
    ASSERT_GT(httpPeer().port(), 0);
    std::string peer = "http://127.0.0.1:" + std::to_string(httpPeer().port()) + "\n";
    expectTrace("RequestLogin", {{"peer.txt", peer}});
    expectTrace("ErrorBodyOld", {{"peer.txt", peer}});
}

TEST(FileReferenceMovieTest, OlderMoviesKeepTheOlderRules) {
    expectTrace("FileRefsOld", {{"report.txt", "body"}}, "QEL_FILE_DIALOG=\"$QELDIR/report.txt\"");
}

TEST(LoaderMovieTest, ChildParametersComeFromItsQuery) {
    expectTrace("ParamsParent", {{"ParamsChild.swf", readFile(std::string(NET_MOVIES) + "/ParamsChild.swf")}});
}

TEST(SocketMovieTest, XmlAndByteSocketsRoundTrip) {
    EchoPeer echo;
    ASSERT_GT(echo.port(), 0);
    expectTrace("SocketEcho", {{"echo.txt", std::to_string(echo.port())}});
}

TEST(SocketMovieTest, StringReadsAndWriteLengths) {
    EchoPeer echo;
    ASSERT_GT(echo.port(), 0);
    expectTrace("SocketDetails", {{"echo.txt", std::to_string(echo.port())}});
}

TEST(SocketMovieTest, HostsOfTheIpv6Loopback) {
    EchoPeer echo("EXEC:cat", "::1");
    ASSERT_GT(echo.port(), 0);
    expectTrace("SocketHosts", {{"echo.txt", std::to_string(echo.port())}});
}

TEST(SocketMovieTest, OneBufferAFrame) {
    EchoPeer echo;
    ASSERT_GT(echo.port(), 0);
    expectTrace("SocketChunks", {{"echo.txt", std::to_string(echo.port())}});
}

TEST(SocketMovieTest, ClosedWhileConnecting) {
    EchoPeer echo;
    ASSERT_GT(echo.port(), 0);
    expectTrace("SocketCloseEarly", {{"echo.txt", std::to_string(echo.port())}});
}

TEST(SocketMovieTest, XmlMessagesSplitAndJoinedAcrossPackets) {
    EchoPeer peer("EXEC:sh tests/net/xml_framing_peer.sh");
    ASSERT_GT(peer.port(), 0);
    expectTrace("XmlFraming", {{"peer-port.txt", std::to_string(peer.port())}});
}

TEST(SocketMovieTest, StreamChecksProgressAndThePeersClose) {
    EchoPeer echo;
    ASSERT_GT(echo.port(), 0);
    ASSERT_GT(httpPeer().port(), 0);
    expectTrace("SocketStream", {{"echo.txt", std::to_string(echo.port())},
                                 {"peer.txt", "http://127.0.0.1:" + std::to_string(httpPeer().port()) + "\n"}});
}

// The dialogs answer with two files beside the movie and a folder for saves;
// what the downloads and the save left there is checked after the run.
TEST(FileReferenceMovieTest, BrowseLoadUploadDownloadSave) {
    ASSERT_GT(httpPeer().port(), 0);
    expectTrace("FileRefs",
                {{"peer.txt", "http://127.0.0.1:" + std::to_string(httpPeer().port()) + "\n"},
                 {"report.tar.gz", "file \"body\"\r\n"},
                 {"second.txt", "22"}},
                "mkdir -p \"$QELDIR/saved\" && QEL_FILE_DIALOG=\"$QELDIR/report.tar.gz:$QELDIR/second.txt\" "
                "QEL_SAVE_TARGET=\"$QELDIR/saved\"", [](const std::string& dir) {
                    std::string saved = dir + "/saved/";
                    std::string got = readFile(saved + "got.bin");
                    ASSERT_EQ(got.size(), 3000u);
                    for (size_t i = 0; i < got.size(); i++)
                        ASSERT_EQ(uint8_t(got[i]), i % 251) << i;
                    EXPECT_EQ(readFile(saved + "20").size(), 20u);
                    EXPECT_EQ(readFile(saved + "note.txt"), "saved text");
                    // Failed and cancelled downloads leave nothing, not even a partial file.
                    for (const char* gone : {"missing.bin", "missing.bin.part", "slow.bin", "slow.bin.part", "x"})
                        EXPECT_NE(access((saved + gone).c_str(), F_OK), 0) << gone;
                    EXPECT_NE(access((dir + "/x").c_str(), F_OK), 0);
                });
}

// Empty, short and redirected downloads, one whose destination is a folder
// already and one whose partial file is.
TEST(FileReferenceMovieTest, DownloadEdges) {
    ASSERT_GT(httpPeer().port(), 0);
    expectTrace("DownloadEdges", {{"peer.txt", "http://127.0.0.1:" + std::to_string(httpPeer().port()) + "\n"}},
                "mkdir -p \"$QELDIR/saved/blocked.bin\" \"$QELDIR/saved/unopened.bin.part\" && QEL_SAVE_TARGET=\"$QELDIR/saved\"",
                [](const std::string& dir) {
                    const std::string saved = dir + "/saved/";
                    EXPECT_EQ(readFile(saved + "eleven.bin").size(), 11u);
                    EXPECT_EQ(readFile(saved + "twelve.bin").size(), 12u);
                    EXPECT_EQ(readFile(saved + "moved.bin").size(), 30u);
                    for (const char* gone : {"empty.bin", "empty.bin.part", "blocked.bin.part", "unopened.bin"})
                        EXPECT_NE(access((saved + gone).c_str(), F_OK), 0) << gone;
                });
}

TEST(XmlDocumentMovieTest, TreeTextEditsAndMalformedSources) { expectTrace("XmlDocument", {}); }

} // namespace
