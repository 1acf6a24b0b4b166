#pragma once
// The session's two buffers: the writer into which records are encoded and
// which hands blocks to a byte sink, and the reader that collects received
// bytes and decodes profiler commands one at a time, also when they arrive
// in pieces.
#include "diagnostics/telemetry/AmfInput.h"
#include "diagnostics/telemetry/AmfOutput.h"
#include "diagnostics/telemetry/TelemetryRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qeldiag {

class TelemetryByteSink {
public:
    virtual ~TelemetryByteSink() = default;
    virtual void sendRaw(const uint8_t* bytes, size_t length) = 0;
};

class TelemetryStreamWriter final : public AmfOutput {
public:
    static constexpr uint32_t kMinLength = 256;
    // The profiler chooses the length (up to 2^29): the buffer, which is
    // flushed about once a second anyway, stays within 1 MB.
    static constexpr uint32_t kMaxLength = 1u << 20;
    TelemetryStreamWriter(AmfWriteTables* tables, TelemetryByteSink* sink, uint32_t length);
    void write(const uint8_t* bytes, size_t length) override;
    // Object references never cross top-level values.
    void valueCompleted() override { tables_->clearObjects(); }
    void flush();
    void setLength(uint32_t length);
    uint32_t capacity() const { return uint32_t(buffer_.size()); }
    uint32_t pending() const { return pending_; }
    uint32_t configuredLength() const { return configured_; }
    const uint8_t* data() const { return buffer_.data(); }
    void markSent() { pending_ = 0; }

private:
    std::vector<uint8_t> buffer_;
    uint32_t pending_ = 0;
    uint32_t configured_;
    TelemetryByteSink* sink_;
};

class TelemetryStreamReader {
public:
    // Bytes held for commands not yet complete. A command that does not fit
    // is malformed: it closes the reader rather than growing without end.
    static constexpr size_t kMaxHeld = 1 << 20;
    explicit TelemetryStreamReader(uint32_t capacity);
    void push(const uint8_t* bytes, size_t length);
    // The next ".request" (other top-level values are read and dropped), or
    // null when no complete one is held. Malformed input closes the reader.
    std::unique_ptr<TelemetryRequest> readCommand();
    bool closed() const { return closed_; }
    size_t available() const { return buffer_.size() - readPos_; }
    uint32_t capacity() const { return uint32_t(buffer_.capacity()); }
    const AmfReadTables& tables() const { return tables_; }

private:
    // Checks the typed members of a request; false: malformed.
    static bool makeRequest(const AmfComplex& object, std::unique_ptr<AmfArena> arena,
                            std::unique_ptr<TelemetryRequest>& out);
    std::vector<uint8_t> buffer_;
    size_t readPos_ = 0;
    bool closed_ = false;
    // The last read stopped in a value cut off by the end of the held
    // bytes; it is read again from its start only once more bytes came
    // (a held megabyte is not decoded again every frame).
    bool cutOff_ = false;
    bool grown_ = false;
    AmfReadTables tables_;
};

} // namespace qeldiag
