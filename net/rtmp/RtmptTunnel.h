// RTMP tunnelled over HTTP (RTMPT): the byte stream of an RTMP connection
// travels in POST requests to the server's tunnel endpoint, over HTTP or
// HTTPS. A thread of the tunnel opens the session ("/tcs/ident2" over plain
// HTTP, then "/open/1"), sends what the owner hands it as "/send" requests,
// polls with "/idle" at the pace the server's answers ask for and ends with
// "/close". The owner's thread only queues bytes and collects events, in the
// shape of a socket connection's, so the RTMP connection runs over either.
#pragma once

#include "net/SocketConnection.h"

#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

// The parts of tunnel answers, apart from the transfer that carries them.
namespace rtmpt {

// The most bytes one "/send" request carries.
constexpr size_t kSendBatch = 8192;
// The most bytes of one answer body the tunnel accepts.
constexpr size_t kMaxAnswer = 1 << 20;

// An answer of "/send" or "/idle": its first byte is the poll code, odd, and
// the idle pace is (code without bit 0) x 16 ms; the rest is RTMP bytes.
// False for an empty body or an even code.
bool parseAnswer(const std::string& body, int& pollIntervalMs, std::string& data);
// The first line of an answer, up to '\n' and at most `limit` bytes
// (without a '\n' within them: the first `limit` bytes); a '\r' before the
// '\n' is not part of it.
std::string firstLine(const std::string& body, size_t limit);
// The "/tcs/ident2" answer: the address it names as a host for the URL,
// or "" when its first line is no IP address.
std::string identAddress(const std::string& body);

} // namespace rtmpt

class RtmptTunnel {
public:
    RtmptTunnel();
    ~RtmptTunnel();
    RtmptTunnel(const RtmptTunnel&) = delete;
    RtmptTunnel& operator=(const RtmptTunnel&) = delete;

    // Starts the session on the tunnel's thread; false when the tunnel was
    // used already or the target cannot be one. `contentType` goes with
    // every request (none when empty).
    bool open(const std::string& host, int port, bool secure, const std::string& contentType);
    // `wake` is called on the tunnel's thread whenever it has new events
    // for poll() (before open).
    void setWake(void (*wake)());
    // Appends to the bytes waiting for the next "/send" (dropped once closed).
    void write(const void* bytes, size_t length);
    // Hands the written bytes to the tunnel's thread; the bytes still held
    // (none: the thread takes all of them).
    size_t flush();
    // Moves what happened since the last call into `events`: kConnect once
    // the session is open, kData with answer bytes, kError when the tunnel
    // failed (a request, an answer or the session), kClose never.
    void poll(std::vector<SocketConnection::Event>& events);
    // Ends the session ("/close" is sent by the tunnel's thread); no event
    // follows.
    void close();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::string out_;
    bool used_ = false;
};

} // namespace coreplayer
