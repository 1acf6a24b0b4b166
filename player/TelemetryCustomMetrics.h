#pragma once
// Content's custom metrics (the profiler's Telemetry class): what a
// telemetry connection offers the script natives beyond the player's own
// spans and metrics. The connection that has them implements this too.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace skarvel { class ScriptObject; }

namespace coreplayer {

// A script value as content hands it to a custom metric: primitives, and
// arrays and plain objects of them. (The special members are defined once
// the type is complete: a pair of it inside it needs that under clang.)
struct TelemetryScriptValue {
    enum class Kind : uint8_t { Null, Bool, Int, Double, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    int32_t integer = 0;
    double number = 0;
    std::string text;
    std::vector<TelemetryScriptValue> elements;                        // Array
    std::vector<std::pair<std::string, TelemetryScriptValue>> members; // Object

    TelemetryScriptValue();
    TelemetryScriptValue(const TelemetryScriptValue&);
    TelemetryScriptValue(TelemetryScriptValue&&) noexcept;
    TelemetryScriptValue& operator=(const TelemetryScriptValue&);
    TelemetryScriptValue& operator=(TelemetryScriptValue&&) noexcept;
    ~TelemetryScriptValue();
};

inline TelemetryScriptValue::TelemetryScriptValue() = default;
inline TelemetryScriptValue::TelemetryScriptValue(const TelemetryScriptValue&) = default;
inline TelemetryScriptValue::TelemetryScriptValue(TelemetryScriptValue&&) noexcept = default;
inline TelemetryScriptValue& TelemetryScriptValue::operator=(const TelemetryScriptValue&) = default;
inline TelemetryScriptValue& TelemetryScriptValue::operator=(TelemetryScriptValue&&) noexcept = default;
inline TelemetryScriptValue::~TelemetryScriptValue() = default;

// Content's handlers of profiler commands (the Telemetry class's
// registerCommandHandler), kept by the player's telemetry reporter. A
// handler is a script Function; the reporter keeps it alive and calls it
// when the profiler sends a command of its name.
class TelemetryScriptCommands {
public:
    virtual ~TelemetryScriptCommands() = default;
    virtual bool hasScriptCommand(const std::string& name) const = 0;
    // `context`: the code context of the registering code.
    virtual void registerScriptCommand(const std::string& name, skarvel::ScriptObject* handler, int32_t context) = 0;
    // The code context that registered the name (-1: the root movie's).
    virtual int32_t scriptCommandContext(const std::string& name) const = 0;
    virtual void unregisterScriptCommand(const std::string& name) = 0;
};

class TelemetryCustomMetrics {
public:
    virtual ~TelemetryCustomMetrics() = default;
    // Only once content's telemetry tag switched detailed metrics on.
    virtual bool customMetricsEnabled() const = 0;
    virtual void writeCustomMetric(const char* name, const TelemetryScriptValue& value) = 0;
    // A span from `startMicros` with a value, or a plain span when `value` is null.
    virtual void writeCustomSpan(const char* name, int64_t startMicros, const TelemetryScriptValue* value) = 0;
    // The registry of content's command handlers (null: none).
    virtual TelemetryScriptCommands* scriptCommands() { return nullptr; }
};

} // namespace coreplayer
