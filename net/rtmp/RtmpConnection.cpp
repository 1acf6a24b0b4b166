#include "net/rtmp/RtmpConnection.h"

#include "api/media/RtmpService.h"
#include "net/NetworkInfo.h"
#include "net/URLStream.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace coreplayer {

namespace {

uint64_t monotonicMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

} // namespace

RtmpConnection::RtmpConnection()
    : reader_([this] { return now(); }), writer_([this] { return now(); }), start_(monotonicMs()) {
    channel_ = new RtmpChunkStream();
    channel_->source = [this]() -> FlvMessage* {
        if (outgoing_.empty())
            return nullptr;
        FlvMessage* m = outgoing_.front();
        outgoing_.pop_front();
        return m;
    };
    // The connection's own command stream (chunk stream 3).
    writer_.addChunkStream(channel_, 10, nullptr);
    writer_.setSink([this](const uint8_t* bytes, int32_t length) {
        transportWrite(bytes, size_t(length));
        return length;
    });
    reader_.setSource([this](uint8_t* buffer, int32_t maxLength, bool& more) {
        size_t n = std::min(size_t(maxLength), in_.size() - inAt_);
        std::copy(in_.begin() + long(inAt_), in_.begin() + long(inAt_ + n), buffer);
        inAt_ += n;
        if (inAt_ == in_.size()) {
            more = false;
            in_.clear();
            inAt_ = 0;
        }
        return int32_t(n);
    });
    reader_.setEventCallback([this](int event, FlvMessage* message, const uint8_t* bytes, uint32_t value) {
        if (event == RtmpReader::kUserControl) {
            handleUserControl(message);
            return true;
        }
        if (event == RtmpReader::kOldPeer)
            return false;
        if (event == RtmpReader::kPeerVersion && value != 3)
            return false;
        bool ok = writer_.handleReaderEvent(event, message, bytes, value);
        if (!ok && event == RtmpReader::kAckDue)
            FlvMessage::release(message);
        return ok;
    });
}

RtmpConnection::~RtmpConnection() {
    closeTransport();
    for (FlvMessage* m : outgoing_)
        FlvMessage::release(m);
    for (FlvMessage* m : streamEvents_)
        FlvMessage::release(m);
}

uint32_t RtmpConnection::now() const { return uint32_t(monotonicMs() - start_); }

// The order of routes: the scheme's own first; with the proxy type
// "CONNECT" or "best" the proxy's tunnel too ("rtmpt:" tries it first, as
// plain RTMP), and "best" falls back from TLS to an HTTPS tunnel. A plain
// "rtmp:" URI without a port goes on to 443 and 80 over TCP and last to an
// HTTP tunnel on 80.
std::vector<RtmpConnection::Attempt> RtmpConnection::plan(const Target& t) {
    std::vector<Attempt> out;
    bool via = t.proxy == Target::kProxyConnect || t.proxy == Target::kProxyBest;
    bool directTls = t.scheme == Target::kRtmps && via;
    if (t.discoveryZone != -1 && !proxyDiscoverySkips(t.host))
        out.push_back({Attempt::kDiscovered, t.port});
    if (t.scheme == Target::kRtmpt && via)
        out.push_back({Attempt::kProxy, t.port});
    if (t.scheme == Target::kRtmpt)
        out.push_back({Attempt::kTunnel, t.port});
    else if (t.scheme == Target::kRtmps)
        out.push_back({directTls ? Attempt::kTls : Attempt::kSecureTunnel, t.port});
    else
        out.push_back({Attempt::kTcp, t.port});
    if (via && t.scheme != Target::kRtmpt)
        out.push_back({directTls ? Attempt::kProxyTls : Attempt::kProxy, t.port});
    if (directTls && t.proxy != Target::kProxyConnect)
        out.push_back({Attempt::kSecureTunnel, t.port});
    if (t.scheme == Target::kRtmp && !t.explicitPort) {
        out.push_back({Attempt::kTcp, 443});
        out.push_back({Attempt::kTcp, 80});
        out.push_back({Attempt::kTunnel, 80});
    }
    return out;
}

std::vector<std::string> RtmpConnection::attemptOrder(const Target& target) {
    static const char* const kNames[] = {"tcp", "tls", "proxy", "proxy-tls", "tunnel", "secure-tunnel", "discovered"};
    std::vector<std::string> out;
    for (const Attempt& a : plan(target))
        out.push_back(std::string(kNames[a.kind]) + " " + std::to_string(a.port));
    return out;
}

std::string RtmpConnection::connectRequest(const std::string& host, int port, bool spaced) {
    // An IPv6 address stays apart from the port in brackets.
    std::string authority = host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
    return "CONNECT " + authority + ":" + std::to_string(port) + (spaced ? " HTTP/1.1 \r\n\r\n" : " HTTP/1.1\r\n\r\n");
}

bool RtmpConnection::start(const Target& target) {
    // Port 0 is a port no route reaches: the connection starts and fails
    // like any other whose routes all fail.
    if (target.host.empty() || target.port < 0 || target.port > 65535 || !attempts_.empty())
        return false;
    target_ = target;
    for (char& c : target_.host)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    attempts_ = plan(target);
    next_ = 0;
    // Routes that fail at once are reported as a failed connection.
    if (!startNextAttempt())
        fail("connect failed");
    return true;
}

void RtmpConnection::closeTransport() {
    if (socket_)
        socket_->close();
    if (tunnel_)
        tunnel_->close();
    socket_.reset();
    tunnel_.reset();
    route_ = kDirect;
    tls_ = false;
    viaDiscovered_ = false;
}

bool RtmpConnection::startNextAttempt() {
    closeTransport();
    while (next_ < attempts_.size()) {
        Attempt a = attempts_[next_++];
        const std::string& host = target_.host;
        if (a.kind == Attempt::kDiscovered) {
            // Only the discovered route, when the content asked for that.
            if (target_.discoveryOnly)
                next_ = attempts_.size();
            ProxyDiscovery discovery;
            if (!NetOptions::shared().proxyDiscoveryIpv4.empty())
                discovery.ipv4Target = NetOptions::shared().proxyDiscoveryIpv4;
            if (!NetOptions::shared().proxyDiscoveryIpv6.empty())
                discovery.ipv6Target = NetOptions::shared().proxyDiscoveryIpv6;
            discovery.discover(uint16_t(target_.discoveryPort), target_.discoveryUri, uint16_t(target_.discoveryZone),
                               std::max(0, std::min(target_.discoveryWaitMs, 5000)));
            const ProxyDiscoveryResponse* found = discovery.choose();
            if (!found || found->port <= 0 || found->port > 65535)
                continue;
            auto socket = std::make_unique<SocketConnection>();
            socket->setWake(&netWake);
            if (!socket->connect(found->host, found->port))
                continue;
            socket_ = std::move(socket);
            discovered_ = *found;
            viaDiscovered_ = true;
            return true;
        }
        if (a.kind == Attempt::kTunnel || a.kind == Attempt::kSecureTunnel) {
            bool secure = a.kind == Attempt::kSecureTunnel;
            auto tunnel = std::make_unique<RtmptTunnel>();
            tunnel->setWake(&netWake);
            if (!tunnel->open(host, a.port, secure, target_.contentType))
                continue;
            tunnel_ = std::move(tunnel);
            route_ = secure ? kSecureTunnel : kTunnel;
            return true;
        }
        auto socket = std::make_unique<SocketConnection>();
        // What the socket hears wakes the host's loop between frames.
        socket->setWake(&netWake);
        bool tls = a.kind == Attempt::kTls || a.kind == Attempt::kProxyTls;
        if (a.kind == Attempt::kProxy || a.kind == Attempt::kProxyTls) {
            std::string proxyHost;
            int proxyPort = 0;
            // No proxy for the host: the attempt fails at once.
            if (!SystemProxySettings::shared().getProxyFor(host, tls, proxyHost, proxyPort))
                continue;
            socket->throughProxy(proxyHost, proxyPort, connectRequest(host, a.port, target_.spacedConnectLine));
        }
        if (tls) {
            TlsSettings settings;
            settings.caFile = NetOptions::shared().caFile;
            socket->useTls(std::move(settings));
        }
        if (!socket->connect(host, a.port))
            continue;
        socket_ = std::move(socket);
        tls_ = tls;
        route_ = a.kind == Attempt::kProxy || a.kind == Attempt::kProxyTls ? kProxyTunnel : kDirect;
        return true;
    }
    return false;
}

const char* RtmpConnection::tlsFailureStatus(int result) {
    switch (result) {
    case kTlsCertApiError: return "NetConnection.Connect.CertificateAPIError";
    case kTlsCertExpired: return "NetConnection.Connect.CertificateExpired";
    case kTlsCertInvalid:
    case kTlsInvalidChain:
    case kTlsCertNotYetValid: return "NetConnection.Connect.CertificateInvalid";
    case kTlsPrincipalMismatch: return "NetConnection.Connect.CertificatePrincipalMismatch";
    case kTlsCertRevoked: return "NetConnection.Connect.CertificateRevoked";
    case kTlsUntrustedSigners: return "NetConnection.Connect.CertificateUntrustedSigner";
    case kTlsHandshakeFailed: return "NetConnection.Connect.SSLHandshakeFailed";
    case kTlsNotAvailable: return "NetConnection.Connect.SSLNotAvailable";
    default: return nullptr; // no connection to the server (or through the proxy), or no failure
    }
}

std::vector<std::string> RtmpConnection::takeStatusCodes() {
    std::vector<std::string> out;
    out.swap(statusCodes_);
    return out;
}

void RtmpConnection::transportWrite(const uint8_t* bytes, size_t length) {
    if (tunnel_)
        tunnel_->write(bytes, length);
    else if (socket_)
        socket_->write(bytes, length);
}

void RtmpConnection::send(FlvMessage* message) {
    if (!message)
        return;
    if (state_ == kClosed) {
        FlvMessage::release(message);
        return;
    }
    // A user control message goes on the control chunk stream, in order
    // with the connection's own (its stream id is 0).
    if (message->type() == FlvMessage::kUserControl) {
        writer_.queueUserControl(message->data(), message->dataSize());
        FlvMessage::release(message);
        if (!tunnel_)
            pumpWriter();
        return;
    }
    outgoing_.push_back(message);
    channel_->markDataAvailable();
    // Over a socket the message goes out now rather than at the next pump,
    // a frame later; a tunnel keeps batching the frame's messages into one
    // request at the pump.
    if (!tunnel_)
        pumpWriter();
}

size_t RtmpConnection::backlog() const {
    size_t n = socket_ ? socket_->pending() + socket_->unacknowledged() : 0;
    for (const FlvMessage* m : outgoing_)
        n += m->dataSize();
    return n;
}

void RtmpConnection::fail(const char* reason) {
    if (state_ == kClosed)
        return;
    state_ = kClosed;
    closeReason_ = reason;
    closeTransport();
}

void RtmpConnection::close() { fail("closed"); }

void RtmpConnection::onNetworkChange() {
    statusCodes_.push_back("NetConnection.Connect.NetworkChange");
    if (route_ != kTunnel && route_ != kSecureTunnel)
        fail("network change");
}

// Ping Request and the events of streams: a ping is answered at once with
// its own time stamp; a stream's begin, end and dry events (0 to 2), the
// server's word that it is or is not recorded (4 and 5) and its switch
// events (43 to 45, with the switch time) go to the stream as a message of
// type 4 on that stream; the rest is not for a stream this connection plays.
void RtmpConnection::handleUserControl(FlvMessage* m) {
    if (m->dataSize() < 2)
        return;
    uint32_t type = uint32_t(m->data()[0]) << 8 | m->data()[1];
    if (type == 6 && m->dataSize() >= 6) {
        uint8_t pong[6] = {0, 7, m->data()[2], m->data()[3], m->data()[4], m->data()[5]};
        writer_.queueUserControl(pong, 6);
    }
    // In order with the stream's messages (31 and 32 mark spans its
    // maximum rate leaves out).
    const bool forStream = type <= 2 || type == 4 || type == 5 || type == 31 || type == 32 || (type >= 43 && type <= 45);
    if (forStream && m->dataSize() >= 6 && streamEvents_.size() < 1024) {
        if (FlvMessage* e = FlvMessage::create(m->dataSize())) {
            const uint8_t* p = m->data();
            e->setType(FlvMessage::kUserControl);
            e->setStreamId(uint32_t(p[2]) << 24 | uint32_t(p[3]) << 16 | uint32_t(p[4]) << 8 | p[5]);
            e->setTimestamp(m->timestamp());
            e->append(p, m->dataSize());
            streamEvents_.push_back(e);
        }
    }
}

void RtmpConnection::pumpWriter() {
    if (!connected_ || state_ == kClosed)
        return;
    // The output keeps to the peer bandwidth: each pump earns the bytes its
    // time since the last one is worth at that rate, and a tenth of a
    // second's worth may wait unspent (so a lone command goes at once).
    const uint32_t t = now();
    const int64_t rate = std::max<int64_t>(writer_.peerBandwidth(), 1000);
    if (!pacing_) {
        pacing_ = true;
        sendCredit_ = rate / 10;
    } else {
        sendCredit_ = std::min<int64_t>(sendCredit_ + rate * int64_t(uint32_t(t - lastSendMs_)) / 1000, rate / 10);
    }
    lastSendMs_ = t;
    // A bounded number of pieces per pump keeps one frame from stalling on a
    // large backlog; the rest goes out at the next pump.
    for (int i = 0; i < 4096 && sendCredit_ > 0; i++) {
        bool wrote = false;
        const uint32_t before = writer_.bytesWritten();
        FlvMessage* m = writer_.step(wrote);
        sendCredit_ -= int64_t(uint32_t(writer_.bytesWritten() - before));
        if (m)
            FlvMessage::release(m);
        else if (!wrote)
            break;
    }
    if (tunnel_)
        tunnel_->flush();
    else if (socket_)
        socket_->flush();
}

void RtmpConnection::pump(std::vector<FlvMessage*>& received) {
    if (state_ == kClosed)
        return;
    std::vector<SocketConnection::Event> events;
    if (tunnel_)
        tunnel_->poll(events);
    else if (socket_)
        socket_->poll(events);
    bool closed = false;
    for (SocketConnection::Event& e : events) {
        switch (e.kind) {
        case SocketConnection::Event::kConnect:
            connected_ = true;
            break;
        case SocketConnection::Event::kData:
            in_ += e.bytes;
            break;
        case SocketConnection::Event::kClose:
        case SocketConnection::Event::kError:
            closed = true;
            break;
        }
    }
    if (!in_.empty()) {
        bool more = true;
        while (more && !reader_.failed()) {
            FlvMessage* m = reader_.readMessage(more);
            // The stream events read on the way came before it.
            received.insert(received.end(), streamEvents_.begin(), streamEvents_.end());
            streamEvents_.clear();
            if (!m)
                break;
            // An empty message carries nothing for the connection itself, nor
            // data, a shared-object change or a command for a stream: it is
            // dropped here rather than passed up (a peer that sends a flood
            // of one-byte chunk headers would otherwise cost far more memory
            // than it sent).
            if (m->dataSize() == 0 && (m->streamId() == 0 || (m->type() >= FlvMessage::kDataAmf3 && m->type() <= FlvMessage::kCommandAmf0))) {
                FlvMessage::release(m);
                continue;
            }
            received.push_back(m);
        }
        reader_.checkAcknowledgement(1);
        if (reader_.failed()) {
            fail("protocol error");
            return;
        }
    }
    if (state_ == kConnecting && reader_.handshakeDone() && writer_.handshakeDone())
        state_ = kOpen;
    pumpWriter();
    if (closed && !connected_) {
        // A proxy that refused the credentials says so; whatever failed,
        // the next route is tried.
        int status = socket_ ? socket_->proxyStatus() : -1;
        if (status == 401 || status == 407)
            statusCodes_.push_back("NetConnection.Connect.ProxyAuthFailed");
        // So does a TLS connection that failed once the server answered.
        if (const char* code = socket_ && tls_ ? tlsFailureStatus(socket_->tlsResult()) : nullptr)
            statusCodes_.push_back(code);
        if (startNextAttempt())
            return;
    }
    if (closed)
        fail(connected_ ? "closed by the server" : "connect failed");
}

} // namespace coreplayer
