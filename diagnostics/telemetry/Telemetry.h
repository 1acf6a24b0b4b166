/*
 * Declares the session that stands between the player and a profiler transport, the interfaces it
 * calls out to, and a scoped timer built on it. The player-facing overrides mostly convert their
 * arguments and pass them to the typed writers, while regions, bitmap ids and changed metrics go
 * to an optional frame reporter. Span starts are microsecond readings of the session's own clock:
 * a caller reads it before the work and hands the number back afterwards. When the transport
 * closes, the session stops itself.
 */
#pragma once
// The telemetry session of one player: every metric, span and time mark of
// the runtime goes through it to the profiler, and the profiler's commands
// come back through it. One recursive lock serialises writers from any
// thread; a write that re-enters on the thread holding the lock is dropped.
#include "diagnostics/telemetry/TelemetryMetricFilter.h"
#include "diagnostics/telemetry/TelemetryStreams.h"
#include "diagnostics/telemetry/TelemetryTransport.h"
#include "player/TelemetryCustomMetrics.h"
#include "player/TelemetrySpan.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qeldiag {

class Telemetry;

// The command handed to a handler: the request and where answers go.
struct TelemetryCommand {
    // Both members are references, so a command is good only while the request and the session
    // behind it live; a handler that answers later has to copy what it needs.
    const TelemetryRequest& request;
    Telemetry& responder;
};

class TelemetryCommandHandler {
public:
    virtual ~TelemetryCommandHandler() = default;
    // True: handled (answered, or no answer wanted).
    virtual bool handleCommand(TelemetryCommand& command) = 0;
};

// The player's own reporter, driven by the session once per frame.
class TelemetryFrameReporter {
public:
    virtual ~TelemetryFrameReporter() = default;
    virtual void sendFrameMetrics() = 0;
    virtual void startDetailedMetrics(const uint8_t* digest) = 0;
    virtual bool detailedMetrics() const = 0;
    // The defaults from here on give the answers the session gives when it has no reporter: null,
    // false or 0. A reporter overrides just the parts it supports.
    virtual coreplayer::TelemetryScriptCommands* scriptCommands() { return nullptr; }
    virtual bool regionsStarted() const { return false; }
    virtual void writeRegion(const char*, int64_t, const coreplayer::SObject*, const coreplayer::SRECT&, int32_t, bool) {}
    virtual uint32_t nextBitmapDataId() { return 0; }
    virtual void writeBitmapDataRegion(const char*, int64_t, const coreplayer::SRECT&, uint32_t) {}
    // This default drops the value. With no reporter at all the session writes the metric itself,
    // so a reporter that leaves this out silences changed metrics.
    virtual void sendChangedMetric(int, const char*, uint64_t) {}
    virtual bool stage3DStarted() const { return false; }
};

// Content's value (a custom metric, a command handler's result) in the
// telemetry's own model; its complex parts live in the arena.
AmfValue telemetryValueOf(const coreplayer::TelemetryScriptValue& value, AmfArena& arena);

class Telemetry final : public coreplayer::TelemetryConnection,
                        public coreplayer::TelemetryCustomMetrics,
                        public TelemetryTransportListener,
                        public TelemetryByteSink,
                        public TelemetryCommandHandler {
public:
    explicit Telemetry(TelemetryTransport* transport);
    ~Telemetry() override;
    Telemetry(const Telemetry&) = delete;
    Telemetry& operator=(const Telemetry&) = delete;

    void start() { setActive(true); }
    void stop() { setActive(false); }
    void setActive(bool on);
    // Read without the lock, so the session may stop right after a true answer. Use it to skip
    // work early, not as a guarantee that a write will go out.
    bool active() const { return active_.load(std::memory_order_acquire); }

    uint64_t elapsedMicroseconds() const;

    void writeBool(const char* name, bool v);
    void writeUint(const char* name, uint32_t v);
    void writeInt(const char* name, int32_t v);
    void writeDouble(const char* name, double v);
    void writeString(const char* name, const char* v);
    void writeUint64(const char* name, uint64_t v);
    void writeInt64(const char* name, int64_t v);
    void writeBytes(const char* name, const uint8_t* bytes, size_t length);
    void writeUintVector(const char* name, const uint32_t* values, size_t count);
    void writeMetric(const char* name, AmfSerializable* object, bool uncachedFilter);
    void writeValue(const char* name, const AmfValue& value, bool uncachedFilter);
    void writeSpan(const char* name, uint64_t start, bool force, bool uncachedFilter);
    void writeSpanValue(const char* name, uint64_t start, const AmfValue& value, bool force, bool uncachedFilter);
    void writeSpanValue(const char* name, uint64_t start, uint32_t value, bool force, bool uncachedFilter);
    void writeSpanValue(const char* name, uint64_t start, const char* value, bool force, bool uncachedFilter);
    void writeSpanObject(const char* name, uint64_t start, AmfSerializable* object, bool force, bool uncachedFilter);
    void writeTime(const char* name);

    void tick();
    void flush();
    void processCommands();
    // Only ".response" objects are written.
    void sendResponse(AmfSerializable& response);

    void setMetricEnabled(const std::string& pattern, bool enabled);
    // The flag has the opposite sense to uncachedFilter in the writers. The filter's cache gains
    // an entry for each new name it is asked about and check() removes none, so uncached lookups
    // suit names that seldom repeat.
    bool isMetricEnabled(const std::string& name, bool cached);
    uint32_t bufferLength();
    void setBufferLength(uint32_t length);
    // In microseconds, and atomic because writeSpan() reads it before taking the lock. With 5, an
    // unforced span of 4 is turned away and one of 5 goes on.
    std::atomic<uint32_t> spanThreshold{5};

    bool registerCommandHandler(const std::string& name, TelemetryCommandHandler* handler);
    bool unregisterCommandHandler(const std::string& name);
    void dispatchCommand(TelemetryCommand& command);

    TelemetryTransport* transport() const { return transport_; }
    // Stores the plain pointer, so the reporter must stay alive until another, or null, is set.
    // The forwarding methods test for null.
    void setFrameReporter(TelemetryFrameReporter* reporter) { reporter_ = reporter; }

    // The player's connection interface.
    bool isConnected() const override { return active(); }
    // Stricter than isConnected(), which reports only that the session is active: this also needs
    // a transport that says it is connected.
    bool profilerConnected() const override { return active() && transport_ && transport_->isConnected(); }
    int64_t nowMicros() const override { return int64_t(elapsedMicroseconds()); }
    void writeSpan(const char* name, int64_t startMicros, bool forced) override {
        // Most of a frame's spans are shorter than the threshold: those are
        // turned away before the lock (the writer decides again under it).
        if (!forced && elapsedMicroseconds() - uint64_t(startMicros) < spanThreshold)
            return;
        // The fourth argument selects the writer overload; with three, the call could come back to
        // this override.
        writeSpan(name, uint64_t(startMicros), forced, false);
    }
    void writeSpanValue(const char* name, int64_t startMicros, bool forced, int32_t value) override {
        // Wrapped as a signed value on purpose: a bare int32_t would pick the uint32_t overload,
        // and -1 would be sent as 4294967295.
        writeSpanValue(name, uint64_t(startMicros), AmfValue::fromInt(value), forced, false);
    }
    void writeSpanText(const char* name, int64_t startMicros, bool forced, const char* value) override {
        writeSpanValue(name, uint64_t(startMicros), value, forced, false);
    }
    void writeMetric(const char* name, int64_t value) override { writeInt64(name, value); }
    void writeMetricText(const char* name, const char* value) override { writeString(name, value); }
    bool stage3DStarted() const override { return reporter_ && active() && reporter_->stage3DStarted(); }
    void writeRecordMetric(const char* name, const coreplayer::TelemetryRecord& record) override;
    void frameTick() override;
    void enableTelemetryTag(const uint8_t* digest) override;
    // Content's custom metrics.
    bool customMetricsEnabled() const override { return reporter_ && active() && reporter_->detailedMetrics(); }
    void writeCustomMetric(const char* name, const coreplayer::TelemetryScriptValue& value) override;
    void writeCustomSpan(const char* name, int64_t startMicros, const coreplayer::TelemetryScriptValue* value) override;
    // Does not depend on active(), unlike the queries around it, so script commands can be reached
    // while the session is stopped.
    coreplayer::TelemetryScriptCommands* scriptCommands() override { return reporter_ ? reporter_->scriptCommands() : nullptr; }
    // Display-object regions, the player reporter's.
    bool regionsStarted() const override { return reporter_ && active() && reporter_->regionsStarted(); }
    void writeRegion(const char* name, int64_t startMicros, const coreplayer::SObject* object, const coreplayer::SRECT& rect,
                     int32_t unitsPerPixel, bool reportedBefore) override {
        if (reporter_) reporter_->writeRegion(name, startMicros, object, rect, unitsPerPixel, reportedBefore);
    }
    uint32_t nextBitmapDataId() override { return reporter_ ? reporter_->nextBitmapDataId() : 0; }
    // With a reporter, the slot and value go to it and it decides what is sent. Without one the
    // slot is ignored and each call writes the value, changed or not.
    void writeChangedMetric(int slot, const char* name, uint64_t value) override
    {
        if (!active())
            return;
        if (reporter_)
            reporter_->sendChangedMetric(slot, name, value);
        else
            writeMetric(name, int64_t(value));
    }
    void writeBitmapDataRegion(const char* name, int64_t startMicros, const coreplayer::SRECT& pixels, uint32_t id) override {
        if (reporter_) reporter_->writeBitmapDataRegion(name, startMicros, pixels, id);
    }

private:
    // TelemetryTransportListener
    void onConnected() override {}
    void onClosed() override { stop(); }
    void onData(const uint8_t* bytes, size_t length) override;
    // TelemetryByteSink
    void sendRaw(const uint8_t* bytes, size_t length) override;
    // TelemetryCommandHandler: the six built-in commands.
    bool handleCommand(TelemetryCommand& command) override;

    // The common write path: lock, active and re-entry test, filter, encode.
    template <typename Build>
    void writeRecord(const char* name, bool uncachedFilter, Build&& build);
    template <typename Fill>
    void writeSpanPayload(const char* name, uint64_t start, bool force, bool uncachedFilter, Fill&& fill);
    bool passes(const char* name, bool uncached);
    void writeIntervalRecords();
    void answerBool(const TelemetryRequest& r, bool v);
    void answerInvalid(const TelemetryRequest& r, int32_t code, const char* message);
    static int64_t wallMillis();

    std::recursive_mutex lock_;
    std::atomic<bool> active_{false};
    // The recursive lock lets its own thread in again, so this flag is what reveals a nested
    // write. It is a plain bool: touch it only with the lock held.
    bool reentered_ = false;
    std::chrono::steady_clock::time_point sessionStart_;
    uint64_t lastTimeStamp_ = 0;
    int64_t lastFlush_ = 0;
    uint32_t lastReportedMemory_ = 0;
    // Milliseconds, while session time and span starts are in microseconds; convert before
    // comparing them.
    static constexpr int64_t kFlushIntervalMs = 1000;

    // Declared ahead of the writer and reader, so it is destroyed after them; keep this order.
    std::unique_ptr<AmfWriteTables> writeTables_;
    std::unique_ptr<TelemetryStreamWriter> writer_;
    std::unique_ptr<TelemetryStreamReader> reader_;
    // Rules form a tree of dotted segments where the deepest match wins: with "a" off and then
    // "a.b" on, "a.b.c" passes and "a.c" does not. Order matters, because setting "a" again
    // discards the rules below it, and "*" discards them all.
    std::unique_ptr<TelemetryMetricFilter> filter_;
    // Holds plain pointers, one for each name, and does not own them: a handler must outlive its
    // entry here.
    std::map<std::string, TelemetryCommandHandler*> handlers_;
    TelemetryTransport* transport_;
    TelemetryFrameReporter* reporter_ = nullptr;
};

// Scoped span on the session (".tlm.commandtime" and the like).
class SessionSpan {
public:
    // Keeps the name pointer without copying the text, so pass a literal or a string that outlives
    // the scope. The clock is not read while the session is inactive.
    SessionSpan(Telemetry& t, const char* name) : t_(t), name_(name), start_(t.active() ? t.elapsedMicroseconds() : 0) {}
    // Tests active() again because the session may have stopped inside the scope. The span is not
    // forced, so the threshold applies to it: a start of 1200 ended at 1203 lasts 3, below the
    // default of 5.
    ~SessionSpan() {
        if (t_.active()) t_.writeSpan(name_, start_, false, false);
    }

private:
    Telemetry& t_;
    const char* name_;
    uint64_t start_;
};

} // namespace qeldiag
