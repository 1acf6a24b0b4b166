#pragma once
// What the telemetry session asks of the connection that carries its bytes.
// Callbacks reach the listener on the player's thread only, from service().
#include <cstddef>
#include <cstdint>

namespace qeldiag {

class TelemetryTransportListener {
public:
    virtual ~TelemetryTransportListener() = default;
    virtual void onConnected() = 0;
    virtual void onClosed() = 0;
    virtual void onData(const uint8_t* bytes, size_t length) = 0;
};

class TelemetryTransport {
public:
    virtual ~TelemetryTransport() = default;
    virtual void setListener(TelemetryTransportListener* listener) = 0;
    // Closes any current connection and starts a new one: 1 started, 0 not.
    virtual int connect() = 0;
    // Closing from this side calls no listener.
    virtual int close() = 0;
    virtual bool isConnected() const = 0;
    virtual void send(const uint8_t* bytes, size_t length) = 0;
    virtual void flush() = 0;
    virtual uint32_t memoryUsed() const = 0;
    // Microseconds spent writing to the socket since the last call.
    virtual uint64_t takeSendTime() = 0;
    // Delivers state changes and received bytes on the calling (player) thread.
    virtual void service() = 0;
};

} // namespace qeldiag
