#pragma once
// Telemetry spans: a scoped measurement of a phase of work under a dotted
// metric name (".tlm.doplay", ".swftags"). While no connection is attached or
// it is not connected a span costs two tests and writes nothing; it never
// allocates and never copies its text.
#include <cstddef>
#include <cstdint>

#include "render/raster/RPaintTelemetry.h"

namespace coreplayer {

class SObject;
struct SRECT;

// A typed record value: an object of a named class whose sealed members are
// written in order. The type is one static description per class, kept for
// the process (its address tells the connection's writer that it has sent
// the class before).
struct TelemetryRecordType {
    const char* className;
    const char* const* members;
    int count;
};

// Writes the members of a record (AMF3: integers up to 28 bits as integers,
// larger ones as doubles; bytes as a byte array copied from the memory).
class TelemetryRecordWriter {
public:
    virtual ~TelemetryRecordWriter() = default;
    virtual void writeBool(bool v) = 0;
    virtual void writeInt(int32_t v) = 0;
    virtual void writeUint(uint32_t v) = 0;
    virtual void writeUint64(uint64_t v) = 0;
    virtual void writeDouble(double v) = 0;
    virtual void writeBytes(const uint8_t* bytes, size_t length) = 0;
};

// A record built on the caller's stack for one write.
class TelemetryRecord {
public:
    virtual const TelemetryRecordType& type() const = 0;
    virtual void writeMembers(TelemetryRecordWriter& out) const = 0;

protected:
    ~TelemetryRecord() = default;
};

// What the player asks of its telemetry connection; the diagnostics layer
// implements it. Without one, spans and metrics go nowhere.
class TelemetryConnection : public RPaintTelemetry {
public:
    virtual ~TelemetryConnection() = default;
    // A rasteriser's paint: a ".rend.paintbits" span (the clock read only
    // while the session runs).
    int64_t paintBegins() override { return isConnected() ? nowMicros() : 0; }
    void paintEnds(int64_t startMicros) override {
        if (isConnected()) writeSpan(".rend.paintbits", startMicros, false);
    }
    // The session runs: spans and metrics are written (and go out once a
    // profiler is reached).
    virtual bool isConnected() const = 0;
    // A profiler is reached: the transport's connection is up (script's
    // Telemetry.connected).
    virtual bool profilerConnected() const { return isConnected(); }
    // The connection's clock in microseconds.
    virtual int64_t nowMicros() const = 0;
    // Writes a span unless it is shorter than the minimum (and not forced).
    virtual void writeSpan(const char* name, int64_t startMicros, bool forced) = 0;
    virtual void writeSpanValue(const char* name, int64_t startMicros, bool forced, int32_t value) = 0;
    virtual void writeSpanText(const char* name, int64_t startMicros, bool forced, const char* value) = 0;
    // A metric with an integer or text value (".swf.frame", ".swf.name").
    virtual void writeMetric(const char* name, int64_t value) = 0;
    // A 64-bit gauge written only when it differs from the last value sent
    // under the slot (the reporter keeps the slots; without one, always).
    virtual void writeChangedMetric(int /*slot*/, const char* name, uint64_t value) { writeMetric(name, int64_t(value)); }
    virtual void writeMetricText(const char* name, const char* value) = 0;
    // Stage3D's detailed metrics (the "3D" category) run: only then are its
    // call records built and written.
    virtual bool stage3DStarted() const { return false; }
    // A metric whose value is a typed record.
    virtual void writeRecordMetric(const char* /*name*/, const TelemetryRecord& /*record*/) {}
    // Once at the start of every tick, inside its ".tlm.doplay" span: the
    // connection's own frame work (commands, flush, the player's metrics).
    virtual void frameTick() {}
    // Content's telemetry tag: its 32-byte password digest, or null.
    virtual void enableTelemetryTag(const uint8_t* /*digest*/) {}
    // Regions drawn, for the profiler's "displayobjects" category (nothing
    // is written unless it runs): a rectangle of `unitsPerPixel` units a
    // pixel, with the names of the display object drawn there, if any, and
    // whether it was reported before; as a span from `startMicros`, or a
    // plain metric when it is 0.
    virtual bool regionsStarted() const { return false; }
    virtual void writeRegion(const char* /*name*/, int64_t /*startMicros*/, const SObject* /*object*/,
                             const SRECT& /*rect*/, int32_t /*unitsPerPixel*/, bool /*reportedBefore*/) {}
    // The next BitmapData identifier (from 1, whether regions run or not; 0
    // without a reporter) and a region of that bitmap in its pixels.
    virtual uint32_t nextBitmapDataId() { return 0; }
    virtual void writeBitmapDataRegion(const char* /*name*/, int64_t /*startMicros*/, const SRECT& /*pixels*/,
                                       uint32_t /*id*/) {}
};

class TelemetrySpan {
public:
    TelemetrySpan(TelemetryConnection* telemetry, const char* name, bool forced = false)
        : forced_(forced), name_(name), telemetry_(telemetry) {
        if (telemetry_ && telemetry_->isConnected())
            startTime_ = telemetry_->nowMicros();
    }
    virtual ~TelemetrySpan() {
        if (telemetry_ && telemetry_->isConnected())
            telemetry_->writeSpan(name_, startTime_, forced_);
    }
    TelemetrySpan(const TelemetrySpan&) = delete;
    TelemetrySpan& operator=(const TelemetrySpan&) = delete;
    int64_t startTime() const { return startTime_; }

protected:
    bool forced_;
    const char* name_;
    int64_t startTime_ = 0;
    TelemetryConnection* telemetry_;
};

class TelemetrySpanValue final : public TelemetrySpan {
public:
    TelemetrySpanValue(TelemetryConnection* telemetry, const char* name, int32_t value, bool forced = false)
        : TelemetrySpan(telemetry, name, forced), value_(value) {}
    ~TelemetrySpanValue() override {
        if (telemetry_ && telemetry_->isConnected())
            telemetry_->writeSpanValue(name_, startTime_, forced_, value_);
        telemetry_ = nullptr; // the base writes nothing more
    }

private:
    int32_t value_;
};

class TelemetrySpanText final : public TelemetrySpan {
public:
    // `value` must outlive the span.
    TelemetrySpanText(TelemetryConnection* telemetry, const char* name, const char* value, bool forced = false)
        : TelemetrySpan(telemetry, name, forced), value_(value) {}
    ~TelemetrySpanText() override {
        if (telemetry_ && telemetry_->isConnected())
            telemetry_->writeSpanText(name_, startTime_, forced_, value_);
        telemetry_ = nullptr;
    }

private:
    const char* value_;
};

} // namespace coreplayer
