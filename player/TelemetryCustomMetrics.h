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

// A script value as content hands it to the profiler (a custom metric or
// a command handler's result), in the shape of the telemetry's own values.
// A complex value (XML to dictionary) carries `id`, its number in the order
// the conversion met it; meeting the same script object again (also in a
// cycle) gives a Reference to that number. (The special members are
// defined once the type is complete: a pair of it inside it needs that
// under clang.)
struct TelemetryScriptValue {
    enum class Kind : uint8_t {
        Null, Bool, Int, Double, String, Array, Object,
        XmlDocument, Xml, Date, ByteArray, VectorInt, VectorUint, VectorDouble, VectorObject, Dictionary,
        Reference,
    } kind = Kind::Null;
    bool boolean = false;
    int32_t integer = 0;
    double number = 0;                 // Double; Date: its time value
    std::string text;                  // String; XML text; byte-array bytes
    std::vector<TelemetryScriptValue> elements;                        // Array (dense part), object vector, sealed values
    std::vector<std::pair<std::string, TelemetryScriptValue>> members; // Object; Array (named part)
    std::vector<uint32_t> words;       // int and uint vectors
    std::vector<double> doubles;       // Number vectors
    std::vector<std::pair<TelemetryScriptValue, TelemetryScriptValue>> entries; // Dictionary
    std::vector<std::string> sealedNames; // Object: its sealed members, their values in `elements`
    bool dynamic = true;               // Object: its class is dynamic
    bool fixed = false;                // vectors
    bool typeNameSet = false;          // object vector: `typeName` is its element type's alias
    std::string typeName;              // Object: its class alias ("" for none)
    uint32_t id = 0;                   // complex kinds: its number; Reference: the number referred to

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
