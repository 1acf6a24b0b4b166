// The three configuration files ("qz.cfg" user, "qzs.cfg" system, "oem.cfg"
// device maker) and the settings they fill. Keys match by prefix ignoring
// ASCII case, in a fixed order per file; values never fail to read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qelhost {

class CTFileManager;

struct GCInitialSettings {
    uint32_t initialSize = 256;
    bool incremental = true;
    bool incrementalValidation = false;
    bool thirdFlag = false;
    bool deferredReferenceCounting = true;
};

struct AvmCoreInitialSettings {
    // "AS3Verbose": every bit for a true value; any other value is kept as
    // the category list the VM's own parser reads when the core is set up.
    uint32_t verboseFlags = 0;
    std::string verboseList;
    int32_t as3TraceLevel = 0;
    bool allocationTracking = false;
    uint16_t cacheBindings = 32;
    uint16_t cacheMetadata = 1;
    uint16_t cacheMethods = 32;
    int32_t executionMode = 2;
};

// The settings members the configuration files fill. Lists hold their
// entries newest first, as they are pushed at the head.
struct ConfigSettings {
    bool debuggerMode = false; // gates the user file

    // user file
    bool PolicyFileLogAppend = false, PolicyFileLog = false, ErrorReportingEnable = false;
    bool SecurityDialogReportingEnable = false, TraceOutputBuffered = false;
    int32_t TraceOutputFileEnable = 0;
    std::string traceFileName;
    int32_t MaxWarnings = 100;
    bool gcStats = false;
    bool gcVerbose = false; // the heap's verbose switch ("occupancy" in AS3Verbose)
    bool AS3Sampling = true, AS3AutoStartSampling = false;
    bool EnableLeakFile = false;
    int32_t UseBrokerProcess = 0;
    bool DisableMulticoreRenderer = false;
    std::vector<std::string> preloadList;
    bool SuppressDebuggerExceptionDialogs = false;
    bool TTEShowFontFallbackEnable = false;
    int32_t TTEShowFontFallbackColor = 0xff0000;

    // system file
    std::string settingsPageUrl = "https://www.vexli.com/tevixplayer/";
    std::string settingsRootUrl = "https://www.vexli.com";
    bool AVHardwareDisable = false, LocalFileReadDisable = false;
    std::vector<std::string> AVHardwareEnabledDomain;
    bool RTMFPP2PDisable = false, RTMFPGroupsDisable = false;
    std::string RTMFPTURNProxy;
    int8_t MuteAccelerometer = -1;
    bool DisableSockets = false;
    std::vector<std::string> EnableSocketsTo;
    bool FileUploadDisable = false, FileDownloadDisable = false;
    std::vector<std::string> FileUploadEnabledDomain, FileDownloadEnabledDomain;
    bool AutoUpdateDisable = false;
    int32_t AutoUpdateInterval = -1;
    std::string AutoUpdateVersionUrl, ProductDisabled, ProductDownloadBaseUrl;
    int32_t LocalStorageLimit = 0, LegacyDomainMatching = 0;
    bool FullScreenDisable = false, FullScreenInteractiveDisable = false, OverrideUserInvokedActions = false;
    int32_t LocalFileLegacyAction = 0;
    bool AllowUserLocalTrust = true, Convert8kAnd16kAudio = false, FullFramerateWhenInvisible = false;
    int32_t ThirdPartyStorage = 0;
    int32_t ScriptStuckTimeoutMs = 0;
    bool DisableDeviceFontEnumeration = false;
    std::string gcOption;
    int32_t DisableAVM1Loading = 0;
    int32_t AssetCacheSize = 0;
    bool assetCacheSizeSet = false;
    bool OverrideGPUValidation = false;
    bool LimitFramerate = true;

    // device-maker file
    int32_t ScreenDPI = 72;
    uint32_t HeapSoftLimitBlocks = 0, HeapHardLimitBlocks = 0;
    bool AdaptRateEnable = false;
    int32_t AdaptRateMinRender = 500, AdaptRateTrigger = 200, AdaptRateMax = 100;
    int32_t GPUMinSizePixels = 0;
    std::string FullScreenExitMessage;
    bool hasFullScreenExitMessage = false;

    GCInitialSettings gc;
    AvmCoreInitialSettings avm;
    uint32_t logCategoryMask = 0;
    std::string configFolder;

    // Keys of the device-maker file that match nothing go here (the line
    // from the key to its end).
    std::function<void(const std::string& line)> unknownOemKey;
};

// A handler gets the settings, the key's position and the buffer.
using ConfigKeyHandler = void (*)(ConfigSettings&, const char* lineStart, const char* bufferStart, size_t bufferLength);

void applyUserConfigKey(ConfigSettings&, const char* lineStart, const char* bufferStart, size_t bufferLength);
void applySystemConfigKey(ConfigSettings&, const char* lineStart, const char* bufferStart, size_t bufferLength);
void applyOemConfigKey(ConfigSettings&, const char* lineStart, const char* bufferStart, size_t bufferLength);

// Calls the handler once for each line that begins with a letter (after
// blanks); "#" where a key could begin comments the rest of the line out.
bool parseConfigBuffer(const char* text, size_t length, ConfigKeyHandler handler, ConfigSettings& settings);

// The file as UTF-8 text: a UTF-8 or UTF-16 byte-order mark is honoured and
// dropped; text without one is taken in the system code page (UTF-8 here).
bool readTextFileAsUTF8(const std::string& path, std::string& out);

bool readConfigFile(const std::string& path, ConfigKeyHandler handler, ConfigSettings& settings);

// The three files in their fixed order, then the folder is kept. The user
// file is read in debugger mode only; after it, standard error may be
// redirected to the trace file and the policy-file log emptied.
void readUserConfigFile(ConfigSettings&, const CTFileManager&, const std::string& folder);
bool readSystemConfigFile(ConfigSettings&, const std::string& folder);
bool readOemConfigFile(ConfigSettings&, const std::string& folder);
void readConfigFiles(ConfigSettings&, const CTFileManager&, const std::string& folder);

// Value readers: each starts just after the key and passes over spaces and "=".
bool configBool(const char* p, const char* bufferStart, size_t bufferLength);
int32_t configInt(const char* p, const char* bufferStart, size_t bufferLength, int radix = 10);
std::string configString(const char* p, const char* bufferStart, size_t bufferLength);

bool isUploadDomainEnabled(const ConfigSettings&, const char* domain);
bool isDownloadDomainEnabled(const ConfigSettings&, const char* domain);

} // namespace qelhost
