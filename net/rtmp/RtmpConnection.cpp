#include "net/rtmp/RtmpConnection.h"

#include "net/URLStream.h"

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
    socket_.close();
    if (tunnel_)
        tunnel_->close();
    for (FlvMessage* m : outgoing_)
        FlvMessage::release(m);
}

uint32_t RtmpConnection::now() const { return uint32_t(monotonicMs() - start_); }

bool RtmpConnection::open(const std::string& host, int port) {
    if (port <= 0 || port > 65535 || host.empty())
        return false;
    return socket_.connect(host, port);
}

bool RtmpConnection::openTls(const std::string& host, int port) {
    if (port <= 0 || port > 65535 || host.empty())
        return false;
    TlsSettings settings;
    settings.caFile = NetOptions::shared().caFile;
    socket_.useTls(std::move(settings));
    tls_ = true;
    host_ = host;
    port_ = port;
    return socket_.connect(host, port);
}

void RtmpConnection::fallBackToTunnel(const std::string& contentType) {
    fallback_ = true;
    contentType_ = contentType;
}

bool RtmpConnection::openTunnel(const std::string& host, int port, bool secure, const std::string& contentType) {
    auto tunnel = std::make_unique<RtmptTunnel>();
    if (!tunnel->open(host, port, secure, contentType))
        return false;
    tunnel_ = std::move(tunnel);
    route_ = secure ? kSecureTunnel : kTunnel;
    return true;
}

void RtmpConnection::transportWrite(const uint8_t* bytes, size_t length) {
    if (tunnel_)
        tunnel_->write(bytes, length);
    else
        socket_.write(bytes, length);
}

void RtmpConnection::send(FlvMessage* message) {
    if (!message)
        return;
    if (state_ == kClosed) {
        FlvMessage::release(message);
        return;
    }
    outgoing_.push_back(message);
    channel_->markDataAvailable();
}

void RtmpConnection::fail(const char* reason) {
    if (state_ == kClosed)
        return;
    state_ = kClosed;
    closeReason_ = reason;
    socket_.close();
    if (tunnel_)
        tunnel_->close();
}

void RtmpConnection::close() { fail("closed"); }

// Stream Begin, Ping Request and the rest: a ping is answered at once with
// its own time stamp; the others concern streams, which this connection
// does not play.
void RtmpConnection::handleUserControl(FlvMessage* m) {
    if (m->dataSize() < 2)
        return;
    uint32_t type = uint32_t(m->data()[0]) << 8 | m->data()[1];
    if (type == 6 && m->dataSize() >= 6) {
        uint8_t pong[6] = {0, 7, m->data()[2], m->data()[3], m->data()[4], m->data()[5]};
        writer_.queueUserControl(pong, 6);
    }
}

void RtmpConnection::pumpWriter() {
    if (!connected_ || state_ == kClosed)
        return;
    // A bounded number of pieces per pump keeps one frame from stalling on a
    // large backlog; the rest goes out at the next pump.
    for (int i = 0; i < 4096; i++) {
        bool wrote = false;
        if (FlvMessage* m = writer_.step(wrote))
            FlvMessage::release(m);
        else if (!wrote)
            break;
    }
    if (tunnel_)
        tunnel_->flush();
    else
        socket_.flush();
}

void RtmpConnection::pump(std::vector<FlvMessage*>& received) {
    if (state_ == kClosed)
        return;
    std::vector<SocketConnection::Event> events;
    if (tunnel_)
        tunnel_->poll(events);
    else
        socket_.poll(events);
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
            if (!m)
                break;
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
    if (closed && !connected_ && fallback_ && !tunnel_) {
        fallback_ = false;
        socket_.close();
        tls_ = false;
        if (openTunnel(host_, port_, true, contentType_))
            return;
    }
    if (closed)
        fail(connected_ ? "closed by the server" : "connect failed");
}

} // namespace coreplayer
