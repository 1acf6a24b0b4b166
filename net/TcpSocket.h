#pragma once
// A TCP socket over BSD sockets: connect over every resolved address in
// resolver order, blocking or non-blocking I/O, and the text of its local and
// peer addresses. close() may be called from another thread while connect()
// runs; setting cancelConnect first stops the loop over further addresses.
#include "net/SocketAddress.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace coreplayer {

class TcpSocket {
public:
    TcpSocket() = default;
    virtual ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    virtual bool isOpen() const { return descriptor_ >= 0; }
    virtual bool connect(const std::string& host, uint16_t port, bool keepDelay);
    virtual bool close();
    // One recv: an orderly shutdown reads as -1 while blocking, 0 after
    // setNonBlocking; negative results are the system's.
    virtual int64_t receive(void* buffer, size_t size);
    virtual int64_t send(const void* data, size_t length);
    virtual bool localAddressText(std::string& text, int& family) const;
    virtual bool peerAddressText(std::string& text, int& family) const;
    virtual uint16_t localPort() const;
    virtual uint16_t peerPort() const;

    bool connectTo(const SocketAddress& address);
    void attach(int descriptor);
    bool setNonBlocking();
    int pendingError() const;
    // 1 readable, 0 not (or closed), -1 when the poll fails.
    int isReadable() const;

    int descriptor() const { return descriptor_; }
    bool blocking() const { return blocking_; }
    const SocketAddress& localAddress() const { return localAddress_; }
    const SocketAddress& peerAddress() const { return peerAddress_; }

    std::atomic<bool> cancelConnect{false};

private:
    void readAddresses(const void* peer, int32_t peerLength);

    std::atomic<int> descriptor_{-1};
    bool blocking_ = true;
    SocketAddress localAddress_;
    SocketAddress peerAddress_;
    std::mutex closing_;
};

} // namespace coreplayer
