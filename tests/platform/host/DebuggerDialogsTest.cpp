/*
 * Runs the debugger dialogs without a screen: the log callback collects every line in a vector,
 * and the tests compare those lines with the values returned. The waits use real loopback sockets
 * on a port from freePort, and in the successful case a second thread plays the debugger that
 * connects. Each log vector is declared before its DebuggerDialogs, whose callback holds a
 * reference to it.
 */
#include "platform/host/DebuggerDialogs.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace qelhost {
namespace {

// True when some line contains the text, so callers can check a fragment of a longer message.
bool has(const std::vector<std::string>& log, const std::string& text) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// A free loopback port: bound, read back and released.
int freePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which asks the kernel to choose a free one; getsockname then tells
    // which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

TEST(DebuggerDialogs, HostPromptAnswers) {
    std::vector<std::string> log;
    DebuggerDialogs d([&](const std::string& l) { log.push_back(l); });
    // Cancelling gives no value, while an empty answer below gives an empty string, so the two can
    // be told apart.
    EXPECT_FALSE(d.getIPAddress("cancel"));
    EXPECT_EQ(*d.getIPAddress("10.0.0.2"), "10.0.0.2");
    EXPECT_EQ(*d.getIPAddress(""), "");
    EXPECT_TRUE(has(log, "Tevix Debugger"));
}

TEST(DebuggerDialogs, AClientEndsTheWaitWithItsConnection) {
    std::vector<std::string> log;
    DebuggerDialogs d([&](const std::string& l) { log.push_back(l); }, 20);
    int port = freePort();
    std::thread client([port] {
        // Gives the main thread time to start listening. The client tries once, and a connection
        // made too early would be refused.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::close(s);
    });
    int fd = d.acceptConnectionOrTimeOut("127.0.0.1", port);
    // Joined before anything is checked: destroying a thread that is still joinable ends the whole
    // program.
    client.join();
    EXPECT_GE(fd, 0);
    // The accepted connection belongs to the caller, who has to close it; the listening socket is
    // already gone, as the next check shows.
    if (fd >= 0) ::close(fd);
    EXPECT_FALSE(d.listening());
    EXPECT_TRUE(has(log, "SomeOne connected"));
    EXPECT_FALSE(has(log, "Unable to connect"));
}

TEST(DebuggerDialogs, TimeOutCancelAndListenFailure) {
    std::vector<std::string> log;
    DebuggerDialogs d([&](const std::string& l) { log.push_back(l); }, 1);
    EXPECT_EQ(d.acceptConnectionOrTimeOut("127.0.0.1", freePort()), -1);
    EXPECT_TRUE(has(log, "This may take upto 59 seconds."));
    EXPECT_TRUE(has(log, "Unable to connect to the debugger."));
    // The wait runs in 59 rounds, each logging one line when nobody has connected.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l == "NO one Connected"; }), 59);
    // The alert's Continue button ends it, as the Cancel button ends the wait.
    EXPECT_EQ(log.back(), "Prinf the dialog is dissmissed with button index 0");

    log.clear();
    // Cancelling returns the same -1 as a time-out, but without the alert, so the log is what
    // tells them apart.
    EXPECT_EQ(d.acceptConnectionOrTimeOut("127.0.0.1", freePort(), 3), -1);
    EXPECT_FALSE(d.listening());
    EXPECT_FALSE(has(log, "Unable to connect"));

    log.clear();
    EXPECT_EQ(d.acceptConnectionOrTimeOut("localhost", 0), -1); // not a numeric address
    // Port 0 was passed, and 7936 is used in its place; the message below names that port too.
    EXPECT_EQ(d.lastPort(), 7936);
    EXPECT_TRUE(has(log, "unable to listen on the port 7936"));
    EXPECT_EQ(log.back(), "Prinf the dialog is dissmissed with button index 0");
}

} // namespace
} // namespace qelhost
