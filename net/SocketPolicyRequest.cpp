/*
 * Asks a policy server for its document over one SocketConnection and judges the reply while it
 * arrives. The constructor starts the connection and buffers the request; the owner then has to
 * call service() repeatedly, which sends, collects events and checks the time, until it returns
 * true. Each end sets done_, and failures also set failed_, so ok() and parseInto() accept only a
 * finished reply that passed the checks.
 */
#include "net/SocketPolicyRequest.h"

#include "net/URLStream.h"

#include <chrono>

namespace coreplayer {

static long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The clock starts before the connection does, so the time limit covers the name lookup, connect
// and handshake too.
SocketPolicyRequest::SocketPolicyRequest(const std::string& host, int port, bool timesOut, bool tls,
                                         const std::string& address)
    : host_(host), port_(port), timesOut_(timesOut), startMs_(nowMs()) {
    if (tls) {
        TlsSettings settings;
        settings.caFile = NetOptions::shared().caFile;
        connection_.useTls(std::move(settings));
    }
    // Refused for a port outside 1 to 65535; the request is then over before the first service().
    if (!connection_.connect(host, port, address)) {
        fail(kNone);
        return;
    }
    static const char kRequest[] = "<policy-file-request/>"; // sent with its zero byte: 23 bytes
    connection_.write(kRequest, sizeof kRequest);
}

void SocketPolicyRequest::fail(int loadError) {
    loadError_ = loadError;
    failed_ = true;
    done_ = true;
    connection_.close();
}

bool SocketPolicyRequest::service() {
    if (done_)
        return true;
    // At 2999 ms the fetch goes on, at 3000 it ends. The test comes before the events, so a reply
    // still waiting then is not read.
    if (timesOut_ && nowMs() - startMs_ > kTimeoutMs - 1) {
        timedOut_ = true;
        fail(kNone);
        return true;
    }
    connection_.flush();
    std::vector<SocketConnection::Event> events;
    connection_.poll(events);
    for (SocketConnection::Event& e : events) {
        switch (e.kind) {
        case SocketConnection::Event::kConnect:
            connected_ = true;
            // The request could not leave before the connection was up, so it is sent now rather
            // than at the next call.
            connection_.flush();
            break;
        case SocketConnection::Event::kData: {
            connected_ = true;
            size_t zero = e.bytes.find('\0');
            std::string part = zero == std::string::npos ? e.bytes : e.bytes.substr(0, zero);
            // The zero byte and what follows it do not count. With 20400 bytes held, 80 more are
            // accepted and 81 fail.
            if (reply_.size() + part.size() > kMaxReply) {
                fail(kTooBig);
                return true;
            }
            reply_ += part;
            if (!checked_ && !reply_.empty()) {
                checked_ = true;
                // Enough text to see the first element, or the whole reply.
                if (!looksLikePolicyDocument(reply_) && (reply_.find('>') != std::string::npos || zero != std::string::npos)) {
                    fail(kNotPolicy);
                    return true;
                }
                // Without a '>' the first element may still be incomplete, so the check runs again
                // with the next bytes; once one has arrived, the beginning is settled.
                checked_ = reply_.find('>') != std::string::npos;
            }
            if (zero != std::string::npos) {
                done_ = true;
                connection_.close();
                return true;
            }
            break;
        }
        // A close also ends a reply that has no zero byte, but an empty one fails, with
        // loadError() still kNone.
        case SocketConnection::Event::kClose:
            done_ = true;
            failed_ = reply_.empty();
            if (!failed_ && !looksLikePolicyDocument(reply_))
                fail(kNotPolicy);
            return true;
        case SocketConnection::Event::kError:
            fail(kNone);
            return true;
        }
    }
    return done_;
}

bool SocketPolicyRequest::parseInto(PolicyFile& file) const {
    if (!ok())
        return false;
    file.servedPort = port_;
    return file.parse(reply_);
}

} // namespace coreplayer
