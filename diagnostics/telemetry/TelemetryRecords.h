#pragma once
// The record classes of the telemetry stream: one static traits descriptor
// per class (the same object for every connection, so a class's traits go
// inline once per connection), the stack records the session writes, the
// answers to the profiler, and the request the profiler sends.
#include "diagnostics/telemetry/AmfOutput.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qeldiag {

class TelemetryMetricDescriptor final : public AmfTraits {
public:
    TelemetryMetricDescriptor(const char* name, const char* const* members, int count)
        : name_(name), members_(members), count_(count) {}
    const char* className() const override { return name_; }
    int memberCount() const override { return count_; }
    const char* memberName(int i) const override { return i >= 0 && i < count_ ? members_[i] : nullptr; }

    static const TelemetryMetricDescriptor& value();
    static const TelemetryMetricDescriptor& span();
    static const TelemetryMetricDescriptor& time();
    static const TelemetryMetricDescriptor& spanValue();
    static const TelemetryMetricDescriptor& request();
    static const TelemetryMetricDescriptor& response();
    static const TelemetryMetricDescriptor& error();
    static const TelemetryMetricDescriptor& rect();

private:
    const char* name_;
    const char* const* members_;
    int count_;
};

// One metric record (".value", ".time", ".span", ".spanValue"), built on
// the stack for one write; its value is one of the payload kinds.
class TelemetryMetricValue final : public AmfSerializable {
public:
    enum class Kind : uint8_t { Value, Time, Span, SpanValue };
    enum class Payload : uint8_t { None, Bool, Int, Uint, Double, Uint64, Int64, String, Bytes, UintVector, Object, Any };

    TelemetryMetricValue(Kind kind, const char* name) : kind_(kind), name_(name) {}
    const AmfTraits& traits() const override;
    void writeSealed(AmfOutput& out) const override;
    bool isTransient() const override { return true; }

    uint64_t span = 0, delta = 0;
    Payload payload = Payload::None;
    bool b = false;
    int32_t i = 0;
    uint32_t u = 0;
    double d = 0;
    uint64_t u64 = 0;
    int64_t i64 = 0;
    const char* str = nullptr;
    const uint8_t* bytes = nullptr;
    const uint32_t* words = nullptr;
    size_t length = 0;
    AmfSerializable* object = nullptr;
    const AmfValue* any = nullptr;

private:
    void writePayload(AmfOutput& out) const;
    Kind kind_;
    const char* name_;
};

// A ".rect" record of pixel coordinates.
class TelemetryRect final : public AmfSerializable {
public:
    TelemetryRect(int32_t x0, int32_t x1, int32_t y0, int32_t y1) : xmin(x0), xmax(x1), ymin(y0), ymax(y1) {}
    const AmfTraits& traits() const override { return TelemetryMetricDescriptor::rect(); }
    void writeSealed(AmfOutput& out) const override;
    bool isTransient() const override { return true; }
    int32_t xmin, xmax, ymin, ymax;
};

// A ".region" drawn on the stage (pixels), with the instance and class
// names of the display object drawn there (null when none) and whether it
// was reported before.
class TelemetryRegion final : public AmfSerializable {
public:
    TelemetryRegion(int32_t x0, int32_t x1, int32_t y0, int32_t y1, const char* n, const char* s, bool m)
        : xmin(x0), xmax(x1), ymin(y0), ymax(y1), name(n), symbolname(s), modified(m) {}
    const AmfTraits& traits() const override;
    void writeSealed(AmfOutput& out) const override;
    bool isTransient() const override { return true; }
    int32_t xmin, xmax, ymin, ymax;
    const char* name;
    const char* symbolname;
    bool modified;
};

// A ".bitmapDataRegion": pixels of the BitmapData of identifier `id`.
class TelemetryBitmapDataRegion final : public AmfSerializable {
public:
    TelemetryBitmapDataRegion(int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint32_t i)
        : xmin(x0), xmax(x1), ymin(y0), ymax(y1), id(i) {}
    const AmfTraits& traits() const override;
    void writeSealed(AmfOutput& out) const override;
    bool isTransient() const override { return true; }
    int32_t xmin, xmax, ymin, ymax;
    uint32_t id;
};

// An ".error" inside an answer.
class TelemetryError final : public AmfSerializable {
public:
    TelemetryError(int32_t c, const char* m, const char* d = nullptr) : code(c), message(m), data(d) {}
    const AmfTraits& traits() const override { return TelemetryMetricDescriptor::error(); }
    void writeSealed(AmfOutput& out) const override;
    bool isTransient() const override { return true; }
    int32_t code;
    const char* message;
    const char* data;
};

// A ".response": the result is a boolean, an unsigned number, a text (null
// when none) or any value; the error an ".error" or null.
class TelemetryResponse final : public AmfSerializable {
public:
    enum class Result : uint8_t { Bool, Uint, Text, Any };
    explicit TelemetryResponse(int32_t requestId) : id(requestId) {}
    const AmfTraits& traits() const override { return TelemetryMetricDescriptor::response(); }
    void writeSealed(AmfOutput& out) const override;
    bool isTransient() const override { return true; }

    Result result = Result::Text;
    bool boolResult = false;
    uint32_t uintResult = 0;
    const char* textResult = nullptr;
    const AmfValue* anyResult = nullptr;
    TelemetryError* error = nullptr;
    int32_t id;
};

// A ".request" read from the profiler. The method text ends at its first
// zero byte; the parameters keep the arena of the message they came in.
struct TelemetryRequest {
    bool hasMethod = false;
    std::string method;
    AmfValue params; // empty when none, null or undefined were sent
    int32_t id = -1;
    bool hasId = false;
    std::unique_ptr<AmfArena> arena;
};

} // namespace qeldiag
