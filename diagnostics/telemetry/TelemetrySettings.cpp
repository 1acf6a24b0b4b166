/*
 * Fills a TelemetrySettings record from one configuration text or from a process-wide companion
 * record. readTelemetrySettings tries two file names in turn; the text of the first one found goes
 * to parseTelemetryConfig, which splits it into lines, looks for a known key and hands key and
 * value to applyTelemetrySetting, where the value is interpreted. A setting the text does not
 * mention keeps what the record held before, and a later line for a key is applied over an earlier
 * one. Without a file, the companion record, if one exists, replaces the whole record.
 */
#include "diagnostics/telemetry/TelemetrySettings.h"

#include <cstring>
#include <memory>

namespace qeldiag {

namespace {
// Null until companionTelemetrySettings() is first called, which readTelemetrySettings takes as
// nothing to copy.
std::unique_ptr<TelemetrySettings> gCompanion;

// The comparison is exact: "TRUE" or "On" counts as off, like any other text.
bool isOn(const char* v) {
    return !std::strcmp(v, "1") || !std::strcmp(v, "true") || !std::strcmp(v, "yes") || !std::strcmp(v, "on");
}

// An optional "-" and decimal digits up to the first other character.
int64_t leadingNumber(const char* p, bool& digits) {
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    int64_t v = 0;
    digits = false;
    while (*p >= '0' && *p <= '9') {
        digits = true;
        // Digits after the ninth significant one are passed over but not added, so "12345678901"
        // gives 123456789. The result stays within 999999999 either way, and the callers' casts to
        // int32_t lose nothing.
        if (v < 100000000) v = v * 10 + (*p - '0');
        ++p;
    }
    return negative ? -v : v;
}

bool startsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        // When the text ends first, its terminating zero differs from the prefix character, so the
        // loop stops there and does not read on.
        char a = *text, b = *prefix;
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}
} // namespace

void applyTelemetrySetting(TelemetrySettings& s, const char* key, const char* value) {
    if (!key || !value) return;
    if (!std::strcmp(key, "TelemetryAddress")) {
        if (!*value) return;
        const char* colon = std::strchr(value, ':');
        if (!colon) {
            // Without a colon the port keeps its earlier value, 7934 by default.
            s.host = value;
            return;
        }
        if (std::strchr(colon + 1, ':') || colon == value) return;
        bool digits;
        const int64_t port = leadingNumber(colon + 1, digits);
        if (port < 1 || port > 65535) return;
        // Host and port are stored only once both have passed, so "localhost:70000" changes
        // neither, while "localhost:9000" sets both.
        s.host.assign(value, size_t(colon - value));
        s.port = int32_t(port);
    } else if (!std::strcmp(key, "TelemetryPassword")) {
        s.password = value;
    } else if (!std::strcmp(key, "SamplerEnabled")) {
        // "standby" allows the category without starting it, "on" does both, and unrecognized text
        // clears both flags.
        const bool standby = !std::strcmp(value, "standby");
        s.samplerAllowed = standby || isOn(value);
        s.samplerStartNow = !standby && isOn(value);
    } else if (!std::strcmp(key, "Stage3DCapture")) {
        const bool standby = !std::strcmp(value, "standby");
        s.stage3DAllowed = standby || isOn(value);
        s.stage3DStartNow = !standby && isOn(value);
    } else if (!std::strcmp(key, "ScriptObjectAllocationTraces")) {
        const bool all = !std::strcmp(value, "all");
        s.allocTracesAllowed = all || isOn(value);
        s.allocTracesAll = all;
    } else if (!std::strcmp(key, "DisplayObjectCapture")) {
        s.displayObjectCapture = isOn(value);
    } else if (!std::strcmp(key, "CPUCapture")) {
        s.cpuCapture = isOn(value);
    } else if (!std::strcmp(key, "AllGCAllocationTraces")) {
        s.allGCAllocTraces = isOn(value);
    } else if (!std::strcmp(key, "GCAllocationTracesThreshold")) {
        bool digits;
        s.gcAllocTracesThreshold = int32_t(leadingNumber(value, digits));
    }
}

void parseTelemetryConfig(TelemetrySettings& s, const std::string& text) {
    // The file keys, in the order they are tried; the threshold is not one.
    static const char* const kKeys[] = {"TelemetryAddress", "TelemetryPassword", "SamplerEnabled", "Stage3DCapture",
                                        "DisplayObjectCapture", "CPUCapture", "ScriptObjectAllocationTraces",
                                        "AllGCAllocationTraces"};
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // The "\n" of a "\r\n" pair yields an empty line of its own, which is skipped below.
        pos = end + 1;
        // As every configuration file: a key begins at the line's first
        // letter (blanks, digits and signs before it are passed over), "#"
        // before it makes the line a comment.
        size_t i = 0;
        auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        while (i < line.size() && !letter(line[i]) && line[i] != '#') ++i;
        if (i >= line.size() || line[i] == '#') continue;
        const char* start = line.c_str() + i;
        for (const char* key : kKeys) {
            if (!startsWithNoCase(start, key)) continue;
            // Spaces and "=" between key and value (a tab is part of the
            // value); trailing spaces are dropped.
            const char* v = start + std::strlen(key);
            while (*v == ' ' || *v == '=') ++v;
            std::string value(v);
            while (!value.empty() && value.back() == ' ') value.pop_back();
            // The table's spelling is passed on, because applyTelemetrySetting compares case: "
            // samplerenabled = on " arrives as "SamplerEnabled" and "on".
            applyTelemetrySetting(s, key, value.c_str());
            break;
        }
    }
}

void readTelemetrySettings(TelemetrySettings& s, const std::string& folder, TelemetryFileReader readFile) {
    for (const char* name : {".telemetry.cfg", "telemetry.cfg"}) {
        std::string text;
        if (readFile && readFile(folder + "/" + name, text)) {
            parseTelemetryConfig(s, text);
            return; // a file, even an empty one, hides the companion settings
        }
    }
    if (gCompanion) s = *gCompanion;
}

TelemetrySettings& companionTelemetrySettings() {
    if (!gCompanion) gCompanion = std::make_unique<TelemetrySettings>();
    return *gCompanion;
}

bool hasCompanionTelemetrySettings() { return gCompanion != nullptr; }

// References handed out by companionTelemetrySettings() end here; a later call there starts again
// from the defaults.
void freeCompanionTelemetrySettings() { gCompanion.reset(); }

} // namespace qeldiag
