#pragma once
// Fetches a socket policy file: connects to the policy port, sends
// "<policy-file-request/>" with its zero byte and reads the reply up to a
// zero byte or the close, refusing replies that are too big or do not begin
// as a policy document. The TLS form speaks to a verified server only.
#include "net/PolicyFile.h"
#include "net/SocketConnection.h"

#include <memory>
#include <string>

namespace coreplayer {

class SocketPolicyRequest {
public:
    static constexpr size_t kMaxReply = 20480;
    static constexpr int kTimeoutMs = 3000;
    enum LoadError { kNone = 0, kTooBig = 1, kNotPolicy = 2 };

    // With an `address`, the policy server is asked there rather than at
    // what `host` resolves to.
    SocketPolicyRequest(const std::string& host, int port, bool timesOut = true, bool tls = false,
                        const std::string& address = "");
    // Drives the fetch; true once it has ended (then see ok() and reply()).
    bool service();
    bool done() const { return done_; }
    bool ok() const { return done_ && !failed_; }
    int loadError() const { return loadError_; }
    bool timedOut() const { return timedOut_; }
    // The policy server answered the connection (its host is reachable).
    bool connected() const { return connected_; }
    // The address the connection reached, once connected ("" before).
    std::string peerAddress() const { return connection_.peerAddress(); }
    const std::string& reply() const { return reply_; }
    // Parses an accepted reply into `file` (served from this port).
    bool parseInto(PolicyFile& file) const;

private:
    void fail(int loadError);

    std::string host_;
    int port_;
    bool timesOut_;
    SocketConnection connection_;
    std::string reply_;
    bool checked_ = false, done_ = false, failed_ = false, timedOut_ = false, connected_ = false;
    int loadError_ = kNone;
    long long startMs_ = 0;
};

} // namespace coreplayer
