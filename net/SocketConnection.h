#pragma once
// A threaded TCP connection: a thread resolves the host, connects and then
// receives; the owner's thread sends from an outgoing byte buffer chain as
// far as the socket accepts, and collects what happened with poll().
#include "net/ByteBufferChain.h"
#include "net/TlsSession.h"

#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

class SocketConnection {
public:
    enum State { kClosed = 0, kResolving = 1, kConnecting = 2, kConnected = 3 };
    struct Event {
        enum Kind { kConnect, kData, kClose, kError } kind;
        std::string bytes; // kData
    };

    SocketConnection();
    ~SocketConnection();
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // False unless the connection is closed and not yet used. With an
    // `address` (an IP literal) the connection goes there instead of to
    // what `host` resolves to now; `host` stays the name TLS checks. With
    // `retryByName`, a connection to the address that fails is tried once
    // more by the host's name (the address a policy came from, where the
    // host may not listen for this port).
    bool connect(const std::string& host, int port, const std::string& address = "", bool retryByName = false);
    // Makes the connection a TLS one (before connect): the handshake runs
    // on the connection's thread after the TCP connect, and a server that
    // is not verified fails it, and so does one that leaves a step of the
    // handshake unanswered for 15 s.
    void useTls(TlsSettings settings);
    // The TLS connection result code (TlsResult), -1 until the attempt has
    // one; the server's certificate (DER) once known.
    int tlsResult() const;
    // Makes the connection go through an HTTP proxy's tunnel (before
    // connect): the thread connects to the proxy, sends `request` (a CONNECT
    // request for the host and port given to connect) and reads the answer's
    // header; only a status 200 goes on (to TLS, when set, with the host's
    // name). Whatever else fails the connection, and so does an answer
    // header not complete within `waitMs`.
    // `wake` is called on the connection's thread whenever it has new events
    // for poll() (before connect).
    void setWake(void (*wake)());
    void throughProxy(const std::string& proxyHost, int proxyPort, std::string request, int waitMs = 10000);
    // The status of the proxy's answer: -1 until there is one, 0 for an
    // answer too short to hold one.
    int proxyStatus() const;
    std::string peerCertificate() const;
    // The address connected to, as text ("127.0.0.1", "::1"); empty
    // until connected.
    std::string peerAddress() const;
    // Appends to the outgoing buffer (dropped while closed).
    void write(const void* bytes, size_t length);
    // Sends buffered bytes as far as the socket takes them; the bytes still
    // buffered afterwards.
    size_t flush();
    size_t pending() const { return out_.available(); }
    // The bytes the socket took that the far end has not acknowledged yet
    // (0 when not connected).
    size_t unacknowledged() const;
    uint64_t totalSent() const { return sent_; }
    // Moves what happened since the last call into `events`.
    void poll(std::vector<Event>& events);
    // Closes without a close event.
    void close();
    int state() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    ByteBufferChain out_;
    uint64_t sent_ = 0;
    bool used_ = false;
    bool tls_ = false;
    TlsSettings tlsSettings_;
    std::string proxyHost_, proxyRequest_;
    int proxyPort_ = 0, proxyWaitMs_ = 10000;
};

} // namespace coreplayer
