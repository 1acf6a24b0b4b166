/*
 * Reads line-based configuration files into one settings object. The bytes of a file are turned
 * into UTF-8, a scanner finds the first letter of each line and calls a handler there, and the
 * handler runs the setter of the first table row whose name begins the line. The setters share
 * three value readers, for booleans, integers and strings, which are given the buffer's bounds.
 * Three tables serve three files, read in the order user, system, OEM, and some steps depend on
 * what an earlier file has set.
 */
#include "platform/host/ConfigFile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/host/HostFiles.h"
#include "platform/host/Utf8.h"

namespace qelhost {

namespace {

// A half-open range from the start of a value to the end of the whole buffer, not of the line.
// When both pointers are equal there is nothing left to read.
struct Cursor {
    const char* p;
    const char* end;
};

// Skips any mix of spaces and equals signs, so "Key=1", "Key = 1" and "Key 1" all read alike.
Cursor valueStart(const char* p, const char* bufferStart, size_t bufferLength) {
    const char* end = bufferStart + bufferLength;
    while (p < end && (*p == ' ' || *p == '=')) ++p;
    return {p, end};
}

bool startsWith(const char* p, const char* end, const char* word) {
    size_t n = std::strlen(word);
    // The length is compared first, so memcmp does not read beyond the buffer when the text ends
    // in the middle of the word.
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
}

// Reads digits up to the first character that is not one in the given radix; "12abc" gives 12 in
// base 10. Without any digit the result is 0, so a caller cannot tell bad text from a written
// zero. No base prefix is recognised: "0xFF" in base 16 stops at the x and gives 0.
int32_t parseIntegerRadix(const char* p, const char* end, int radix) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    bool negative = false;
    // Either sign is consumed, but only a minus is remembered.
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    uint32_t value = 0;
    while (p < end) {
        int c = static_cast<unsigned char>(*p);
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'z') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z') digit = c - 'A' + 10;
        else break;
        if (digit >= radix) break;
        value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit); // wraps like the 32-bit original
        ++p;
    }
    // The negation is done on the unsigned value, where wrapping is defined, so "-2147483648"
    // comes out right without a signed overflow.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// The key matches when the line begins with it, ignoring ASCII case; the
// value starts right after it.
const char* skipPrefixNoCase(const char* line, const char* end, const char* key) {
    const char* p = line;
    for (; *key; ++key, ++p) {
        if (p >= end || std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*key)))
            return nullptr;
    }
    return p;
}

// Pairs a key name with the setter for its value. The setters in the tables are lambdas without
// captures, which is what lets them convert to this plain function pointer.
struct KeyRule {
    const char* name;
    void (*apply)(ConfigSettings&, const char* value, const char* buf, size_t len);
};

#define QEL_BOOL(member) [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.member = configBool(v, b, l); }
#define QEL_INT(member) [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.member = configInt(v, b, l); }
#define QEL_STR(member) [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.member = configString(v, b, l); }
// Inserts at the front, so a key given on several lines builds its list in reverse: the last line
// of the file comes first.
#define QEL_LIST(member) [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.member.insert(s.member.begin(), configString(v, b, l)); }

// The permitted characters leave out both slashes, and ".." is refused anywhere in the name, so
// the trace file cannot be placed outside the logs folder.
bool validTraceFileName(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_') return false;
    return true;
}

// The settings site may only move to a host of the maker's own domains.
bool acceptedSettingsHost(const std::string& host) {
    if (host.empty()) return false;
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '-' && c != '.') return false;
    for (const char* domain : {"vexli.com", "vexli.net"}) {
        size_t n = std::strlen(domain);
        if (host.size() >= n && host.compare(host.size() - n, n, domain) == 0) return true;
    }
    return false;
}

void applyAssetCacheSize(ConfigSettings& s, int32_t value, bool onlyLower) {
    // A value from the OEM file can lower a size that is already set but not raise it: after 100
    // from the system file, 200 is ignored and 50 is taken. If no size was set before, the value
    // is taken whatever it is. This works only if the system file is read first.
    if (onlyLower && s.assetCacheSizeSet && s.AssetCacheSize < value) return;
    s.AssetCacheSize = value;
    s.assetCacheSizeSet = true;
}

// Counts 256 blocks to the megabyte, so 64 gives 16384. The mask keeps 20 bits, which makes 4095
// the largest input that survives; 4096 comes out as 0.
uint32_t heapLimitBlocks(int32_t megabytes) { return (static_cast<uint32_t>(megabytes) * 256u) & 0xFFF00u; }

// Order matters, because names are matched as prefixes and the first hit wins. PolicyFileLogAppend
// must stand before PolicyFileLog; the other way round its lines would be taken by the shorter
// name. Check a new key against the existing ones in both directions.
const KeyRule kUserKeys[] = {
    {"PolicyFileLogAppend", QEL_BOOL(PolicyFileLogAppend)},
    {"PolicyFileLog", QEL_BOOL(PolicyFileLog)},
    {"ErrorReportingEnable", QEL_BOOL(ErrorReportingEnable)},
    {"SecurityDialogReportingEnable", QEL_BOOL(SecurityDialogReportingEnable)},
    {"TraceOutputFileEnable", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.TraceOutputFileEnable = configBool(v, b, l) ? 1 : 0; }},
    {"TraceOutputFileName", [](ConfigSettings& s, const char* v, const char* b, size_t l) {
         std::string name = configString(v, b, l);
         // A refused name leaves the earlier one in place, and with none set readUserConfigFile
         // uses its default file name.
         if (validTraceFileName(name)) s.traceFileName = name;
     }},
    {"TraceOutputBuffered", QEL_BOOL(TraceOutputBuffered)},
    {"MaxWarnings", QEL_INT(MaxWarnings)},
    {"AS3Trace", QEL_INT(avm.as3TraceLevel)},
    {"GCStats", QEL_BOOL(gcStats)},
    {"AS3Sampling", QEL_BOOL(AS3Sampling)},
    {"AS3AutoStartSampling", QEL_BOOL(AS3AutoStartSampling)},
    {"AS3AllocationTracking", QEL_BOOL(avm.allocationTracking)},
    {"EnableIncrementalValidation", QEL_BOOL(gc.incrementalValidation)},
    {"DisableIncrementalGC", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.gc.incremental = !configBool(v, b, l); }},
    {"DisableDRC", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.gc.deferredReferenceCounting = !configBool(v, b, l); }},
    {"EnableLeakFile", QEL_BOOL(EnableLeakFile)},
    {"UseBrokerProcess", QEL_INT(UseBrokerProcess)},
    {"DisableMulticoreRenderer", QEL_BOOL(DisableMulticoreRenderer)},
    {"PreloadSwf", QEL_LIST(preloadList)},
    {"SuppressDebuggerExceptionDialogs", QEL_BOOL(SuppressDebuggerExceptionDialogs)},
    {"TTEShowFontFallbackEnable", QEL_BOOL(TTEShowFontFallbackEnable)},
    {"TTEShowFontFallbackColor", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.TTEShowFontFallbackColor = configInt(v, b, l, 16); }},
};

// The garbage collector keys also appear in the user table. As this file is read later, its value
// replaces the user's. PreloadRobotSwf adds to the same list as PreloadSwf does.
const KeyRule kSystemKeys[] = {
    {"SettingsHost", [](ConfigSettings& s, const char* v, const char* b, size_t l) {
         std::string host = configString(v, b, l);
         // Both addresses are replaced together or not at all, so they name the same host.
         if (!acceptedSettingsHost(host)) return;
         s.settingsPageUrl = "https://" + host + "/tevixplayer/";
         s.settingsRootUrl = "https://" + host;
     }},
    {"AVHardwareDisable", QEL_BOOL(AVHardwareDisable)},
    {"LocalFileReadDisable", QEL_BOOL(LocalFileReadDisable)},
    {"AVHardwareEnabledDomain", QEL_LIST(AVHardwareEnabledDomain)},
    {"RTMFPP2PDisable", QEL_BOOL(RTMFPP2PDisable)},
    {"RTMFPTURNProxy", QEL_STR(RTMFPTURNProxy)},
    {"RTMFPGroupsDisable", QEL_BOOL(RTMFPGroupsDisable)},
    {"MuteAccelerometer", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.MuteAccelerometer = configBool(v, b, l) ? 1 : 0; }},
    {"DisableSockets", QEL_BOOL(DisableSockets)},
    {"EnableSocketsTo", QEL_LIST(EnableSocketsTo)},
    {"FileUploadDisable", QEL_BOOL(FileUploadDisable)},
    {"FileDownloadDisable", QEL_BOOL(FileDownloadDisable)},
    {"FileUploadEnabledDomain", QEL_LIST(FileUploadEnabledDomain)},
    {"FileDownloadEnabledDomain", QEL_LIST(FileDownloadEnabledDomain)},
    {"AutoUpdateDisable", QEL_BOOL(AutoUpdateDisable)},
    {"AutoUpdateInterval", QEL_INT(AutoUpdateInterval)},
    {"AutoUpdateVersionUrl", QEL_STR(AutoUpdateVersionUrl)},
    {"ProductDisabled", [](ConfigSettings& s, const char* v, const char* b, size_t l) {
         std::string name = configString(v, b, l);
         for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         // Repeated lines add up to one lower-case, comma-separated list: "Foo" and then "Bar"
         // give "foo,bar".
         s.ProductDisabled = s.ProductDisabled.empty() ? name : s.ProductDisabled + "," + name;
     }},
    {"ProductDownloadBaseUrl", [](ConfigSettings& s, const char* v, const char* b, size_t l) {
         std::string url = configString(v, b, l);
         // An address without a bracketed tag is filed under "[default]". Since the entries are
         // joined with no separator, the tag is what marks where the next one begins.
         if (url.find('[') == std::string::npos) url = "[default]" + url;
         s.ProductDownloadBaseUrl += url;
     }},
    {"LocalStorageLimit", [](ConfigSettings& s, const char* v, const char* b, size_t l) {
         int32_t n = configInt(v, b, l);
         // Numbers outside 0 to 5 leave the setting as it was. Text that is not a number reads as
         // 0 and is therefore accepted as 0.
         if (n >= 0 && n <= 5) s.LocalStorageLimit = n;
     }},
    {"LegacyDomainMatching", [](ConfigSettings& s, const char* v, const char* b, size_t l) {
         int32_t n = configInt(v, b, l);
         // Stores 3 for 1 and 2 for 0; any other number changes nothing.
         if (n == 1) s.LegacyDomainMatching = 3;
         else if (n == 0) s.LegacyDomainMatching = 2;
     }},
    {"FullScreenDisable", QEL_BOOL(FullScreenDisable)},
    {"FullScreenInteractiveDisable", QEL_BOOL(FullScreenInteractiveDisable)},
    {"OverrideUserInvokedActions", QEL_BOOL(OverrideUserInvokedActions)},
    {"LocalFileLegacyAction", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.LocalFileLegacyAction = configBool(v, b, l) ? 3 : 2; }},
    {"AllowUserLocalTrust", QEL_BOOL(AllowUserLocalTrust)},
    {"Convert8kAnd16kAudio", QEL_BOOL(Convert8kAnd16kAudio)},
    {"FullFramerateWhenInvisible", QEL_BOOL(FullFramerateWhenInvisible)},
    {"CacheSizeBindings", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.avm.cacheBindings = static_cast<uint16_t>(configInt(v, b, l)); }},
    {"CacheSizeMethods", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.avm.cacheMethods = static_cast<uint16_t>(configInt(v, b, l)); }},
    {"CacheSizeMetadata", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.avm.cacheMetadata = static_cast<uint16_t>(configInt(v, b, l)); }},
    {"EnableIncrementalValidation", QEL_BOOL(gc.incrementalValidation)},
    {"DisableIncrementalGC", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.gc.incremental = !configBool(v, b, l); }},
    {"DisableDRC", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.gc.deferredReferenceCounting = !configBool(v, b, l); }},
    {"ThirdPartyStorage", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.ThirdPartyStorage = configBool(v, b, l) ? 1 : 2; }},
    {"ScriptStuckTimeout", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.ScriptStuckTimeoutMs = configInt(v, b, l) * 1000; }},
    {"DisableDeviceFontEnumeration", QEL_BOOL(DisableDeviceFontEnumeration)},
    {"AS3JIT", [](ConfigSettings& s, const char* v, const char* b, size_t l) {
         int32_t n = configInt(v, b, l);
         // The file's numbers are not the engine's: 0 becomes mode 2, 2 becomes mode 1, and
         // everything else, 1 included, becomes mode 0. Text without digits reads as 0 and so
         // selects mode 2.
         s.avm.executionMode = n == 0 ? 2 : n == 2 ? 1 : 0;
     }},
    {"GCOption", QEL_STR(gcOption)},
    {"AS3Verbose", [](ConfigSettings& s, const char* v, const char* b, size_t l) {
         const bool all = configBool(v, b, l);
         s.avm.verboseFlags = all ? 0xFFFFFFFFu : 0;
         // One key serves two purposes: a true value turns on all flags and empties the list,
         // while any other text clears the flags and is itself kept as the list.
         s.avm.verboseList = all ? std::string() : configString(v, b, l);
     }},
    {"DisableAVM1Loading", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.DisableAVM1Loading = configBool(v, b, l) ? 1 : 2; }},
    {"AssetCacheSize", [](ConfigSettings& s, const char* v, const char* b, size_t l) { applyAssetCacheSize(s, configInt(v, b, l), false); }},
    {"OverrideGPUValidation", QEL_BOOL(OverrideGPUValidation)},
    {"EnableFileLogging", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.logCategoryMask = static_cast<uint32_t>(configInt(v, b, l)); }},
    {"LimitFramerate", QEL_BOOL(LimitFramerate)},
    {"PreloadRobotSwf", QEL_LIST(preloadList)},
};

// AssetCacheSize is also a system key, but here it goes through the variant that only lowers a
// size already set.
const KeyRule kOemKeys[] = {
    {"ScreenDPI", QEL_INT(ScreenDPI)},
    {"HeapSoftLimit", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.HeapSoftLimitBlocks = heapLimitBlocks(configInt(v, b, l)); }},
    {"HeapHardLimit", [](ConfigSettings& s, const char* v, const char* b, size_t l) { s.HeapHardLimitBlocks = heapLimitBlocks(configInt(v, b, l)); }},
    {"AssetCacheSize", [](ConfigSettings& s, const char* v, const char* b, size_t l) { applyAssetCacheSize(s, configInt(v, b, l), true); }},
    {"AdaptRateEnable", QEL_BOOL(AdaptRateEnable)},
    {"AdaptRateMinRender", QEL_INT(AdaptRateMinRender)},
    {"AdaptRateTrigger", QEL_INT(AdaptRateTrigger)},
    {"AdaptRateMax", QEL_INT(AdaptRateMax)},
    {"GPUMinSizePixels", [](ConfigSettings& s, const char* v, const char* b, size_t l) {
         int32_t n = configInt(v, b, l);
         s.GPUMinSizePixels = n < 0 ? 0 : n;
     }},
    {"FullScreenExitMessage", [](ConfigSettings& s, const char* v, const char* b, size_t l) {
         s.FullScreenExitMessage = configString(v, b, l);
         // The flag is needed because the message may be empty: it tells an empty message that was
         // configured from none at all.
         s.hasFullScreenExitMessage = true;
     }},
};

#undef QEL_BOOL
#undef QEL_INT
#undef QEL_STR
#undef QEL_LIST

// Taking the table by reference to an array lets the compiler supply its length, so rows can be
// added without keeping a count. The search ends at the first matching row, even if its setter
// then rejects the value.
template <size_t N>
bool applyFirstMatch(const KeyRule (&rules)[N], ConfigSettings& s, const char* line, const char* buf, size_t len) {
    const char* end = buf + len;
    for (const KeyRule& rule : rules) {
        if (const char* value = skipPrefixNoCase(line, end, rule.name)) {
            rule.apply(s, value, buf, len);
            return true;
        }
    }
    return false;
}

bool readWithHandler(const std::string& folder, const char* name, ConfigKeyHandler handler, ConfigSettings& s) {
    if (folder.empty()) return false;
    return readConfigFile(folder + "/" + name, handler, s);
}

} // namespace

// True for a value that starts with "1", "true" or "yes", in lower case only, so "10" is true and
// "True" is false. A missing value is false as well.
bool configBool(const char* p, const char* bufferStart, size_t bufferLength) {
    Cursor c = valueStart(p, bufferStart, bufferLength);
    if (c.p >= c.end) return false;
    return *c.p == '1' || startsWith(c.p, c.end, "true") || startsWith(c.p, c.end, "yes");
}

int32_t configInt(const char* p, const char* bufferStart, size_t bufferLength, int radix) {
    Cursor c = valueStart(p, bufferStart, bufferLength);
    return parseIntegerRadix(c.p, c.end, radix);
}

std::string configString(const char* p, const char* bufferStart, size_t bufferLength) {
    Cursor c = valueStart(p, bufferStart, bufferLength);
    // Takes the rest of the line, inner spaces and any # included, and then drops trailing spaces.
    // The second loop stops at the start of the value, so a blank one gives an empty string.
    const char* q = c.p;
    while (q < c.end && *q != '\0' && *q != '\r' && *q != '\n') ++q;
    while (q > c.p && q[-1] == ' ') --q;
    return std::string(c.p, q);
}

// A two-state scan. Outside skipping, the first letter on a line starts a key, a # starts a
// comment, and other characters are passed over, so indentation does no harm. After either start
// the remainder of the line is skipped, which limits a line to one key. A NUL ends the text early.
bool parseConfigBuffer(const char* text, size_t length, ConfigKeyHandler handler, ConfigSettings& settings) {
    bool skipping = false;
    for (size_t i = 0; i < length && text[i] != '\0'; ++i) {
        char c = text[i];
        if (skipping) {
            if (c == '\r' || c == '\n') skipping = false;
            continue;
        }
        if (c == '#') {
            skipping = true;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // The handler gets a pointer into the buffer, not a line of its own, plus the bounds
            // of the whole buffer so that the value readers know where to stop.
            handler(settings, text + i, text, length);
            skipping = true;
        }
    }
    return true;
}

namespace {

std::string utf16ToUtf8(const uint8_t* p, size_t n, bool bigEndian) {
    std::string out;
    // Works on whole two-byte units, so an odd byte at the end is ignored.
    for (size_t i = 0; i + 1 < n; i += 2) {
        uint32_t u = bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
            uint32_t v = bigEndian ? (p[i + 2] << 8 | p[i + 3]) : (p[i + 3] << 8 | p[i + 2]);
            if (v >= 0xDC00 && v < 0xE000) {
                // Joins a surrogate pair: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of 2 consumes the second unit.
                u = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
                i += 2;
            } else {
                // Only the unpaired first unit is replaced. The unit after it is not consumed, so
                // a normal character there is still read on the next turn.
                u = 0xFFFD;
            }
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
        }
        if (u == 0) break;
        appendUtf8(out, u);
    }
    return out;
}

} // namespace

bool readTextFileAsUTF8(const std::string& path, std::string& out) {
    auto bytes = CTFileManager::readWholeFile(path);
    if (!bytes) return false;
    const uint8_t* p = bytes->data();
    size_t n = bytes->size() - 2;
    // The byte order mark decides the encoding and is not passed on. Text without a mark is taken
    // over byte for byte, with no check that it is UTF-8.
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        out.assign(reinterpret_cast<const char*>(p + 3), n - 3);
    } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        out = utf16ToUtf8(p + 2, n - 2, true);
    } else if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        out = utf16ToUtf8(p + 2, n - 2, false);
    } else {
        out.assign(reinterpret_cast<const char*>(p), n);
    }
    return true;
}

bool readConfigFile(const std::string& path, ConfigKeyHandler handler, ConfigSettings& settings) {
    std::string text;
    if (!readTextFileAsUTF8(path, text)) return false;
    // The buffer lives only for this call, so handlers have to copy what they keep, as
    // configString does.
    return parseConfigBuffer(text.c_str(), text.size(), handler, settings);
}

void applyUserConfigKey(ConfigSettings& s, const char* line, const char* buf, size_t len) {
    applyFirstMatch(kUserKeys, s, line, buf, len);
}

void applySystemConfigKey(ConfigSettings& s, const char* line, const char* buf, size_t len) {
    applyFirstMatch(kSystemKeys, s, line, buf, len);
}

void applyOemConfigKey(ConfigSettings& s, const char* line, const char* buf, size_t len) {
    // A line that no rule knows goes to the optional callback, from the key up to the end of the
    // line; with no callback set it is dropped.
    if (applyFirstMatch(kOemKeys, s, line, buf, len)) return;
    if (s.unknownOemKey) {
        const char* end = buf + len;
        const char* q = line;
        while (q < end && *q != '\0' && *q != '\r' && *q != '\n') ++q;
        s.unknownOemKey(std::string(line, q));
    }
}

void readUserConfigFile(ConfigSettings& s, const CTFileManager& files, const std::string& folder) {
    // Outside debugger mode the user's file is not read and no log is redirected.
    if (!s.debuggerMode || folder.empty()) return;
    // The result is ignored on purpose of the steps below: they act on the settings as they stand,
    // whether or not the file could be read. They must follow it, since the file can switch
    // logging on and name the trace file.
    readConfigFile(folder + "/qz.cfg", applyUserConfigKey, s);
    std::string logs;
    if ((s.ErrorReportingEnable || s.TraceOutputFileEnable) && files.logsFolder(logs)) {
        std::string path = logs + "/" + (s.traceFileName.empty() ? "tevixlog.txt" : s.traceFileName);
        // Pending output is flushed before stderr is reopened on the log file. Mode "w" empties
        // that file, so each call starts a new log.
        std::fflush(stderr);
        if (!std::freopen(path.c_str(), "w", stderr)) { /* stderr is lost either way; nothing to report to */ }
    }
    if (s.PolicyFileLog && !s.PolicyFileLogAppend) files.appendText("policyfiles.txt", "", true);
}

bool readSystemConfigFile(ConfigSettings& s, const std::string& folder) {
    return readWithHandler(folder, "qzs.cfg", applySystemConfigKey, s);
}

bool readOemConfigFile(ConfigSettings& s, const std::string& folder) {
    return readWithHandler(folder, "oem.cfg", applyOemConfigKey, s);
}

// The order decides who wins: a later file overrides an earlier one where they share a key, and
// the OEM cache size is weighed against the system's. Missing files are no error, and the folder
// is recorded in any case.
void readConfigFiles(ConfigSettings& s, const CTFileManager& files, const std::string& folder) {
    readUserConfigFile(s, files, folder);
    readSystemConfigFile(s, folder);
    readOemConfigFile(s, folder);
    s.configFolder = folder;
}

namespace {
bool domainListed(const std::vector<std::string>& list, const char* domain) {
    if (!domain) return false;
    for (const std::string& entry : list)
        if (strcasecmp(entry.c_str(), domain) == 0) return true;
    return false;
}
} // namespace

bool isUploadDomainEnabled(const ConfigSettings& s, const char* domain) { return domainListed(s.FileUploadEnabledDomain, domain); }
bool isDownloadDomainEnabled(const ConfigSettings& s, const char* domain) { return domainListed(s.FileDownloadEnabledDomain, domain); }

} // namespace qelhost
