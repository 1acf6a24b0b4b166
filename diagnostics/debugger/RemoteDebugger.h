// The debugger's TCP connection: a worker thread connects (or adopts an
// accepted socket), reads, cuts the bytes into records and queues them as
// events for the player thread; the player thread sends under the lock.
#pragma once

#include "diagnostics/debugger/DebuggerWire.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qeldiag {

struct DebuggerEvent {
    enum Kind { kMessage = 0, kConnectionClosed = 1, kConnectResult = 2 };
    Kind kind = kMessage;
    int32_t value = 0; // connect result: 0 connected, 1 failed
    uint32_t id = 0;
    std::vector<uint8_t> payload;
};

class DebuggerSocketEventQueue {
public:
    void push(std::unique_ptr<DebuggerEvent> event);
    // Null at once when empty.
    std::unique_ptr<DebuggerEvent> pop();
    bool empty() const { return count_.load(std::memory_order_acquire) == 0; }

private:
    std::mutex lock_;
    std::deque<std::unique_ptr<DebuggerEvent>> events_;
    std::atomic<size_t> count_{0};
};

class RemoteDebugger {
public:
    // Connection states: closed, connecting, connected.
    enum State : int32_t { kClosed = 0, kConnecting = 1, kConnected = 3 };
    static constexpr int kConnectTimeoutMs = 15000;

    RemoteDebugger() = default;
    ~RemoteDebugger();
    RemoteDebugger(const RemoteDebugger&) = delete;
    RemoteDebugger& operator=(const RemoteDebugger&) = delete;

    // Starts a connection to host:port; its result arrives as an event.
    bool connect(const std::string& host, int port, DebuggerSocketEventQueue* queue);
    // Takes an accepted socket: connected at once (result 0 is queued).
    bool adopt(int socket, DebuggerSocketEventQueue* queue);
    void send(const uint8_t* bytes, size_t length);
    void close();
    int32_t connectionState() const { return state_.load(std::memory_order_acquire); }

private:
    void run(std::string host, int port, int socket);
    void join();

    std::mutex lock_; // guards fd_ for sending and closing
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int32_t> state_{kClosed};
    DebuggerSocketEventQueue* queue_ = nullptr;
};

} // namespace qeldiag
