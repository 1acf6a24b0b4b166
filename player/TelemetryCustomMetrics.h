#pragma once
// Content's custom metrics (the profiler's Telemetry class): what a
// telemetry connection offers the script natives beyond the player's own
// spans and metrics. The connection that has them implements this too.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {

// A script value as content hands it to a custom metric: primitives, and
// arrays and plain objects of them.
struct TelemetryScriptValue {
    enum class Kind : uint8_t { Null, Bool, Int, Double, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    int32_t integer = 0;
    double number = 0;
    std::string text;
    std::vector<TelemetryScriptValue> elements;                        // Array
    std::vector<std::pair<std::string, TelemetryScriptValue>> members; // Object
};

class TelemetryCustomMetrics {
public:
    virtual ~TelemetryCustomMetrics() = default;
    // Only once content's telemetry tag switched detailed metrics on.
    virtual bool customMetricsEnabled() const = 0;
    virtual void writeCustomMetric(const char* name, const TelemetryScriptValue& value) = 0;
    // A span from `startMicros` with a value, or a plain span when `value` is null.
    virtual void writeCustomSpan(const char* name, int64_t startMicros, const TelemetryScriptValue* value) = 0;
};

} // namespace coreplayer
