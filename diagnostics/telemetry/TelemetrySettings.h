#pragma once
// Whether a player talks to a profiler, where, with which password, and
// which measurement categories are allowed or started at once. Read from
// ".telemetry.cfg" or "telemetry.cfg" in the application's folder, else
// from the profiler companion's settings.
#include <cstdint>
#include <string>

namespace qeldiag {

struct TelemetrySettings {
    bool stage3DAllowed = false;
    bool stage3DStartNow = false;
    bool displayObjectCapture = false;
    bool samplerAllowed = false;
    bool samplerStartNow = false;
    bool cpuCapture = false;
    bool allocTracesAllowed = false;
    bool allocTracesAll = false;
    bool allGCAllocTraces = false;
    int32_t gcAllocTracesThreshold = 1024;
    std::string host;
    int32_t port = 7934;
    std::string password;

    bool hasAddress() const { return !host.empty(); }
};

// One setting under its exact key name; unknown keys are ignored.
void applyTelemetrySetting(TelemetrySettings& settings, const char* key, const char* value);
// The lines of a telemetry configuration file (UTF-8 text, "#" comments,
// keys matched by prefix ignoring ASCII case).
void parseTelemetryConfig(TelemetrySettings& settings, const std::string& text);
// Reads the first source that exists: the two files in `folder`, else the
// companion settings. `readFile` gives a file's text as UTF-8, false when
// there is none.
using TelemetryFileReader = bool (*)(const std::string& path, std::string& text);
void readTelemetrySettings(TelemetrySettings& settings, const std::string& folder, TelemetryFileReader readFile);
// The process-wide companion record (made on first use) and its teardown.
TelemetrySettings& companionTelemetrySettings();
bool hasCompanionTelemetrySettings();
void freeCompanionTelemetrySettings();

} // namespace qeldiag
