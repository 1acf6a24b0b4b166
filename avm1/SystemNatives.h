#pragma once
// System and System.capabilities of old content: the capabilities the
// player publishes (its own record and what the platform adds), and the
// server string that carries them in URL form.

#include <string>
#include <vector>

#include "avm1/ScriptRuntime.h"

namespace avm1 {

// What the platform reports of itself. The defaults are the device the
// script side reports when it is given none (a scale-1 tablet of the older
// system, in English), so content of both generations reads one set.
struct PlatformCapabilities {
    std::string manufacturer = "Tarvonelle iOS";
    int screenResolutionX = 2048, screenResolutionY = 1536;
    std::string screenColor = "color";
    int pixelAspectRatio = 1;
    std::string os = "iPhone OS 5.1 iPad1,1";
    std::string cpuArchitecture = "ARM";
    std::string language = "en";
    std::vector<std::string> languages = {"en"};
    bool hasIME = false, supports32BitProcesses = true, supports64BitProcesses = false;
    int screenDPI = 264;
    bool isDebugger = false, avHardwareDisable = false, localFileReadDisable = false, hasTLS = true;
};

// The player's own record (the fixed values and the platform's flags).
struct CapabilitiesRecord {
    std::string version = "IOS 11,4,402,265";
    bool hasAudio = true, hasStreamingAudio = true, hasStreamingVideo = true, hasEmbeddedVideo = true,
         hasMP3 = true, hasAudioEncoder = true, hasVideoEncoder = true, hasAccessibility = false,
         hasPrinting = false, hasScreenPlayback = false, hasScreenBroadcast = false, isDebugger = false;
    std::string playerType = "Desktop";
    bool avHardwareDisable = false, localFileReadDisable = false, windowlessDisable = true, hasTLS = true,
         isEmbeddedInLorvane = false;
    std::string maxLevelIDC = "5.1";
    int screenDPI = 72;
};

CapabilitiesRecord capabilitiesFor(const PlatformCapabilities& platform);
std::string formatServerString(const CapabilitiesRecord& record, const PlatformCapabilities& platform);

// Installs System with its capabilities and security objects (after
// installObjectNatives and installArrayNatives); the platform is copied.
void installSystemNatives(ScriptRuntime& rt, const PlatformCapabilities& platform = {});
constexpr int kCapabilitiesNatives = 11;
// System.security: loadPolicyFile and the sandboxType getter.
constexpr int kSecurityNatives = 12;
constexpr int kClipboardNatives = 1066, kRedrawRegionNatives = 1021;
// The getter of System.privateBytes: the process's private resident memory.
constexpr int kPrivateBytesNatives = 1068;
// System.IME: the host view's text input method.
constexpr int kInputMethodNatives = 13;
// A query of the window's view client.
constexpr int kViewClientQueryNatives = 1999;
// Native class 15 (reached through ASnative): a host's permission check,
// answered by "onResolveSuccess" or "onResolveFailure" on the object.
void installHostResolutionNatives(ScriptRuntime& rt);
constexpr int kHostResolutionNatives = 15;

} // namespace avm1
