#pragma once
// UDP sockets (the RTMFP transport and datagram sockets) and the readiness
// wait of an I/O thread: a SocketWaitSet watches sockets and wake-up pipes,
// and other threads wake it by signalling one of its pipes.
#include "net/SocketAddress.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

class TcpSocket;

class UdpSocket {
public:
    UdpSocket() = default;
    virtual ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    virtual bool isOpen() const { return descriptor_ >= 0; }
    virtual bool close();
    // One recvfrom; the sender lands in `from`. 0 bytes read as -1 while
    // blocking, 0 once opened (opened sockets are non-blocking).
    virtual int64_t receiveFrom(void* buffer, size_t size, SocketAddress& from);
    // Switches broadcast off first; 0 without sending when that fails.
    virtual int64_t sendTo(const void* data, size_t length, const SocketAddress& to);
    // Only on a socket that is not open: IPv6 sends to ff02::1, anything else
    // to 255.255.255.255, at `port`. The byte count sent, else 0.
    virtual int64_t broadcast(const void* data, size_t length, uint16_t port, int family);
    // A non-blocking datagram socket with a 256 KiB receive buffer.
    virtual bool open(int family);
    virtual bool bind(const SocketAddress& address);
    virtual bool setReuse(bool flag);
    virtual bool setGroupMembership(bool join, const SocketAddress& group);
    // Source-specific membership can only be joined: `join` is not consulted.
    virtual bool joinSourceGroup(bool join, const SocketAddress& group, const SocketAddress& source);
    virtual uint16_t localPort() const;

    int descriptor() const { return descriptor_; }
    int family() const { return family_; }

private:
    int family_ = 0;
    int descriptor_ = -1;
    bool blocking_ = true;
};

// A node of a SocketWaitSet.
class SocketWaitEntry {
public:
    virtual ~SocketWaitEntry() = default;
    virtual bool ownsDescriptor() const = 0;
    // The descriptor watched, or -1.
    virtual int watchedDescriptor() const = 0;
    // Called when the descriptor is ready and this entry is the first such.
    virtual bool acknowledge() = 0;
    // Its place among the watched entries after a wait (from 1); -1 while
    // it has no descriptor.
    int32_t index = 0;
};

class WakePipe : public SocketWaitEntry {
public:
    explicit WakePipe(bool unused = false);
    ~WakePipe() override;
    bool ownsDescriptor() const override { return true; }
    int watchedDescriptor() const override { return readDescriptor_ ? readDescriptor_ : -1; }
    // Reads one byte; true when one was read.
    bool acknowledge() override;
    // Writes one zero byte; true when written.
    bool signal();

private:
    int readDescriptor_ = 0;
    int writeDescriptor_ = 0;
};

class SocketWaitNode : public SocketWaitEntry {
public:
    bool ownsDescriptor() const override { return false; }
    int watchedDescriptor() const override;
    bool acknowledge() override { return true; }
    void setSocket(UdpSocket* socket) { udp_ = socket; tcp_ = nullptr; }
    void setSocket(TcpSocket* socket) { tcp_ = socket; udp_ = nullptr; }

private:
    UdpSocket* udp_ = nullptr;
    TcpSocket* tcp_ = nullptr;
};

class SocketWaitSet {
public:
    // Entries stay owned by the caller and are watched in the order added.
    void add(SocketWaitEntry* entry) { entries_.push_back(entry); }
    void remove(SocketWaitEntry* entry);
    size_t count() const { return entries_.size(); }
    // The index of the first ready entry whose acknowledge answered true; 0
    // on time-out or failure (failed set on failure).
    int32_t wait(int32_t timeoutMs, bool& failed);

private:
    std::vector<SocketWaitEntry*> entries_;
};

} // namespace coreplayer
