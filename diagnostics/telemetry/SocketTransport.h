#pragma once
// The telemetry stream over one outgoing TCP connection. A worker thread
// connects and reads; writes, state changes and received bytes are handled
// on the player's thread in service(), flush() and send().
#include "diagnostics/telemetry/TelemetryTransport.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qeldiag {

class SocketTransport final : public TelemetryTransport {
public:
    static constexpr int kDefaultPort = 7934;
    // Bytes held for a profiler that does not read. Beyond this the
    // connection ends after the bytes already held: dropping bytes from the
    // middle of the stream would leave the profiler's string and traits
    // tables out of step with ours.
    static constexpr size_t kMaxSendBuffer = 16u << 20;
    SocketTransport(std::string host, int port);
    ~SocketTransport() override;

    void setListener(TelemetryTransportListener* listener) override { listener_ = listener; }
    int connect() override;
    int close() override;
    bool isConnected() const override { return connected_; }
    void send(const uint8_t* bytes, size_t length) override;
    void flush() override;
    uint32_t memoryUsed() const override;
    uint64_t takeSendTime() override;
    void service() override;

    const std::string& host() const { return host_; }
    int port() const { return port_; }

private:
    // One connection attempt and its socket; shared with its worker thread.
    struct Connection {
        std::mutex lock;
        int fd = -1;
        std::atomic<bool> stop{false};
        // Written by the worker, taken by service().
        enum State { Connecting, Connected, Closed } state = Connecting;
        bool stateReported = false;
        // Raised by the worker whenever it changed the state or received bytes.
        std::atomic<bool> news{false};
        std::vector<uint8_t> received;
        std::thread worker;
        // Player thread only.
        std::vector<uint8_t> sendBuffer;
        size_t sendOffset = 0;
        uint64_t sendTime = 0;
        bool overflowed = false; // the send buffer overflowed: nothing more is taken
    };
    static void run(Connection* c, std::string host, int port);
    void writeOut();
    void dropConnection();

    std::string host_;
    int port_;
    bool connected_ = false;
    std::unique_ptr<Connection> connection_;
    TelemetryTransportListener* listener_ = nullptr;
};

} // namespace qeldiag
