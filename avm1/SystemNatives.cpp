// Native class 11: the capabilities query. It runs once while System is
// installed, writing the record and the platform's values onto
// System.capabilities, and is then removed again. Native class 12:
// System.security's policy files and sandbox type. Native classes 1066 and
// 1021: System.setClipboard and showRedrawRegions.

#include "avm1/SystemNatives.h"

#include <memory>

#include "avm1/PlayerHost.h"
#include "gc/PerformanceCounter.h"
#include "gc/VMPI.h"
#include "avm1/PlayerScriptSide.h"
#include "player/CorePlayer.h"
#include "player/View.h"
#include "player/SecuritySandbox.h"

namespace avm1 {

namespace {

constexpr uint16_t kFixed = VarFlags::DontEnum | VarFlags::DontDelete;

std::string replaceAll(std::string s, char from, const char* to) {
    std::string out;
    for (char c : s) {
        if (c == from) out += to;
        else out.push_back(c);
    }
    return out;
}

const char* flag(bool b) { return b ? "true" : "false"; }

std::string platformPart(const PlatformCapabilities& p) {
    std::string s = "&M=" + p.manufacturer + "&R=" + std::to_string(p.screenResolutionX) + "x" +
                    std::to_string(p.screenResolutionY) + "&COL=" + p.screenColor +
                    "&AR=" + std::to_string(p.pixelAspectRatio) + "&OS=" + p.os + "&ARCH=" + p.cpuArchitecture +
                    "&L=" + p.language + "&IME=" + flag(p.hasIME) + "&PR32=" + flag(p.supports32BitProcesses) +
                    "&PR64=" + flag(p.supports64BitProcesses) + "&LS=";
    for (size_t i = 0; i < p.languages.size(); ++i) s += (i ? ";" : "") + p.languages[i];
    return replaceAll(s, ' ', "%20");
}

// The platform travels on the capabilities object while the query runs.
struct PlatformData : NativeData {
    PlatformCapabilities platform;
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

void applyCapabilities(ScriptRuntime& rt, ScriptObject* c, const PlatformCapabilities& p) {
    const CapabilitiesRecord r = capabilitiesFor(p);
    auto text = [&](const char* n, const std::string& v) { rt.setMember(c, n, rt.string(v)); };
    auto boolean = [&](const char* n, bool v) { rt.setMember(c, n, ScriptAtom::boolean(v)); };
    text("serverString", formatServerString(r, p));
    text("version", r.version);
    boolean("hasAudio", r.hasAudio);
    boolean("hasStreamingAudio", r.hasStreamingAudio);
    boolean("hasStreamingVideo", r.hasStreamingVideo);
    boolean("hasEmbeddedVideo", r.hasEmbeddedVideo);
    boolean("hasMP3", r.hasMP3);
    boolean("hasAudioEncoder", r.hasAudioEncoder);
    boolean("hasVideoEncoder", r.hasVideoEncoder);
    boolean("hasAccessibility", r.hasAccessibility);
    boolean("hasPrinting", r.hasPrinting);
    boolean("hasScreenPlayback", r.hasScreenPlayback);
    boolean("hasScreenBroadcast", r.hasScreenBroadcast);
    boolean("isDebugger", r.isDebugger);
    text("playerType", r.playerType);
    boolean("avHardwareDisable", r.avHardwareDisable);
    boolean("localFileReadDisable", r.localFileReadDisable);
    boolean("windowlessDisable", r.windowlessDisable);
    boolean("hasTLS", r.hasTLS);
    text("maxLevelIDC", r.maxLevelIDC);
    boolean("isEmbeddedInLorvane", r.isEmbeddedInLorvane);
    rt.setMember(c, "screenDPI", rt.integer(r.screenDPI));
    // What the platform adds.
    text("manufacturer", p.manufacturer);
    rt.setMember(c, "screenResolutionX", rt.integer(p.screenResolutionX));
    rt.setMember(c, "screenResolutionY", rt.integer(p.screenResolutionY));
    text("screenColor", p.screenColor);
    rt.setMember(c, "pixelAspectRatio", rt.integer(p.pixelAspectRatio));
    text("os", p.os);
    text("cpuArchitecture", p.cpuArchitecture);
    text("language", p.language);
    boolean("hasIME", p.hasIME);
    boolean("supports32BitProcesses", p.supports32BitProcesses);
    boolean("supports64BitProcesses", p.supports64BitProcesses);
    rt.setMember(c, "screenDPI", rt.integer(p.screenDPI));
    ScriptObject* langs = rt.newArray();
    for (const std::string& l : p.languages) langs->pushElement(rt.string(l));
    rt.setMember(c, "languages", rt.objectValue(langs));
}

void dispatchCapabilities(NativeCall& c) {
    if (c.selector != 0) return;
    ScriptObject* self = c.thisValue.object();
    if (self && c.argc() == 0) {
        auto* data = dynamic_cast<PlatformData*>(self->nativeData.get());
        applyCapabilities(c.rt, self, data ? data->platform : PlatformCapabilities{});
    } else if (c.argc() == 1) {
        c.result = c.rt.integer(8);
    }
}

} // namespace

CapabilitiesRecord capabilitiesFor(const PlatformCapabilities& p) {
    CapabilitiesRecord r;
    r.isDebugger = p.isDebugger;
    r.avHardwareDisable = p.avHardwareDisable;
    r.localFileReadDisable = p.localFileReadDisable;
    r.hasTLS = p.hasTLS;
    r.screenDPI = p.screenDPI;
    return r;
}

std::string formatServerString(const CapabilitiesRecord& r, const PlatformCapabilities& p) {
    auto b = [](bool v) { return v ? "t" : "f"; };
    std::string version = replaceAll(replaceAll(r.version, ',', "%2C"), ' ', "%20");
    std::string s;
    s += std::string("A=") + b(r.hasAudio) + "&SA=" + b(r.hasStreamingAudio) + "&SV=" + b(r.hasStreamingVideo) +
         "&EV=" + b(r.hasEmbeddedVideo) + "&MP3=" + b(r.hasMP3) + "&AE=" + b(r.hasAudioEncoder) +
         "&VE=" + b(r.hasVideoEncoder) + "&ACC=" + b(r.hasAccessibility) + "&PR=" + b(r.hasPrinting) +
         "&SP=" + b(r.hasScreenPlayback) + "&SB=" + b(r.hasScreenBroadcast) + "&DEB=" + b(r.isDebugger);
    s += "&V=" + version + platformPart(p);
    s += "&PT=" + r.playerType + "&AVD=" + b(r.avHardwareDisable) + "&LFD=" + b(r.localFileReadDisable) +
         "&WD=" + b(r.windowlessDisable) + "&TLS=" + b(r.hasTLS) + "&ML=" + r.maxLevelIDC +
         "&DP=" + std::to_string(r.screenDPI);
    return s;
}

namespace {

enum SecurityMethod : int { AllowDomain = 0, AllowInsecureDomain = 1, LoadPolicyFile = 2, SandboxType = 5 };

void dispatchSecurity(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    coreplayer::CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
    // The movie whose code calls: its sandbox is reported and policy files
    // are fetched for its later checks.
    auto acting = [&] { return actingIdentityOf(rt); };
    switch (c.selector) {
    case AllowDomain:
    case AllowInsecureDomain: {
        // The acting movie lets code of the domains named (or of every
        // domain, "*") script it; true when any was named.
        auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
        std::vector<std::string> domains;
        for (size_t i = 0; i < c.argc(); ++i)
            if (!c.arg(i).isUndefinedOrNull()) domains.push_back(rt.toUtf8(c.arg(i)));
        if (!side || domains.empty()) break;
        side->allowDomains(domains, c.selector == AllowInsecureDomain);
        c.result = ScriptAtom::boolean(true);
        break;
    }
    case LoadPolicyFile: {
        // The file is fetched for the running content's later checks.
        if (!c.argc() || c.arg(0).isUndefinedOrNull()) break;
        const std::string url = rt.toUtf8(c.arg(0));
        if (url.empty()) break;
        if (player) player->loadPolicyFile(url, acting());
        c.result = ScriptAtom::boolean(true);
        break;
    }
    case SandboxType:
        if (player) {
            const char* name = coreplayer::sandboxTypeName(acting().sandbox);
            c.result = name ? rt.string(std::string_view(name)) : ScriptAtom::null();
        }
        break;
    default: break;
    }
}

// System.setClipboard: only trusted content (a user's action, or content
// of the trusted sandboxes) may hand its text to the player's legacy text
// clipboard; other content leaves warning 101 for a connected debugger.
// That clipboard keeps nothing on this device, as the script side's
// setClipboard and text-field copy: the system pasteboard stays as it was.
void dispatchClipboard(NativeCall& c) {
    coreplayer::CorePlayer* player = c.rt.player ? c.rt.player->corePlayer() : nullptr;
    if (c.selector != 0 || c.argc() != 1 || !player) return;
    // The movie whose code calls: a loaded movie has its own trust.
    const coreplayer::ContentSecurity who = actingIdentityOf(c.rt);
    const coreplayer::UrlRequester requester = coreplayer::urlRequesterFor(who);
    if (!player->isTrustedContext(&requester)) {
        player->reportDebuggerWarning(std::string(), who.url, 101);
        return;
    }
}

// System.IME: each call goes to the client of the player's window view;
// without a view the answers are false and "UNKNOWN".
enum InputMethodMethod : int {
    GetEnabled = 0, SetEnabled, GetConversionMode, SetConversionMode, SetCompositionString, DoConversion
};

void dispatchInputMethod(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    coreplayer::CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
    coreplayer::View* view = player ? player->windowHost() : nullptr;
    coreplayer::ViewClient* client = view ? view->client() : nullptr;
    const bool textArgument = c.argc() && c.arg(0).isText();
    switch (c.selector) {
    case GetEnabled: c.result = ScriptAtom::boolean(client && client->isTextEntryActive()); break;
    case SetEnabled:
        c.result = ScriptAtom::boolean(client && c.argc() && c.arg(0).isBoolean() &&
                                       client->setTextEntryActive(rt.toBoolean(c.arg(0))));
        break;
    case GetConversionMode: c.result = rt.string(client ? client->inputConversionMode() : "UNKNOWN"); break;
    case SetConversionMode:
        c.result = ScriptAtom::boolean(client && textArgument && client->setInputConversionMode(rt.toUtf8(c.arg(0))));
        break;
    case SetCompositionString:
        c.result = ScriptAtom::boolean(client && textArgument && client->setCompositionText(rt.toString16(c.arg(0))));
        break;
    case DoConversion: c.result = ScriptAtom::boolean(client && client->convertComposition()); break;
    default: break;
    }
}

// Class 1999, selector 0: false when the calling timeline's display list
// has a window view with a client; otherwise undefined.
void dispatchViewClientQuery(NativeCall& c) {
    PlayerHost* p = c.rt.player;
    coreplayer::CorePlayer* player = p ? p->corePlayer() : nullptr;
    coreplayer::View* view = player ? player->windowHost() : nullptr;
    if (c.selector == 0 && view && view->client() && p->hasCallingDisplayList()) c.result = ScriptAtom::boolean(false);
}

// showRedrawRegions (on, colour): the player outlines what it redraws, in
// opaque red or the colour given (made opaque).
void dispatchRedrawRegions(NativeCall& c) {
    coreplayer::CorePlayer* player = c.rt.player ? c.rt.player->corePlayer() : nullptr;
    if (c.selector != 1 || !c.argc() || !player) return;
    player->setShowRedrawRegions(c.rt.toBoolean(c.arg(0)));
    player->setRedrawRegionColor(c.argc() == 1 ? 0xFFFF0000u : uint32_t(c.rt.toInt32(c.arg(1))) | 0xFF000000u);
}

// The process's private resident pages in bytes, as a number.
void dispatchPrivateBytes(NativeCall& c) {
    c.result = c.rt.number(double(QzGC::countPrivateResidentPages()) * double(QzGC::vmPageSize()));
}

void installSecurityNatives(ScriptRuntime& rt, ScriptObject* system) {
    rt.registerNativeClass(kSecurityNatives, dispatchSecurity);
    ScriptObject* security = rt.newObject();
    rt.setMember(system, "security", rt.objectValue(security));
    rt.setMember(security, "allowDomain", rt.objectValue(rt.newNativeFunction(kSecurityNatives, AllowDomain)),
                 VarFlags::DontEnum);
    rt.setMember(security, "allowInsecureDomain",
                 rt.objectValue(rt.newNativeFunction(kSecurityNatives, AllowInsecureDomain)), VarFlags::DontEnum);
    rt.setMember(security, "loadPolicyFile", rt.objectValue(rt.newNativeFunction(kSecurityNatives, LoadPolicyFile)),
                 VarFlags::DontEnum);
    security->addProperty(rt.intern("sandboxType"), rt.objectValue(rt.newNativeFunction(kSecurityNatives, SandboxType)),
                          ScriptAtom::null(), VarFlags::DontEnum);
}

} // namespace

void installSystemNatives(ScriptRuntime& rt, const PlatformCapabilities& platform) {
    rt.registerNativeClass(kCapabilitiesNatives, dispatchCapabilities);
    ScriptObject* system = rt.newObject();
    ScriptObject* caps = rt.newObject();
    rt.setMember(rt.global, "System", rt.objectValue(system), VarFlags::DontEnum);
    rt.setMember(system, "capabilities", rt.objectValue(caps));
    installSecurityNatives(rt, system);
    rt.registerNativeClass(kPrivateBytesNatives, dispatchPrivateBytes);
    system->addProperty(rt.intern("privateBytes"), rt.objectValue(rt.newNativeFunction(kPrivateBytesNatives, 0)),
                        ScriptAtom::null(), VarFlags::DontEnum);
    rt.registerNativeClass(kClipboardNatives, dispatchClipboard);
    rt.setMember(system, "setClipboard", rt.objectValue(rt.newNativeFunction(kClipboardNatives, 0)), VarFlags::DontEnum);
    rt.registerNativeClass(kInputMethodNatives, dispatchInputMethod);
    ScriptObject* ime = rt.newObject();
    rt.setMember(system, "IME", rt.objectValue(ime), VarFlags::DontEnum);
    static const char* const kImeMethods[] = {"getEnabled", "setEnabled", "getConversionMode",
                                              "setConversionMode", "setCompositionString", "doConversion"};
    for (int i = 0; i < 6; ++i)
        rt.setMember(ime, kImeMethods[i], rt.objectValue(rt.newNativeFunction(kInputMethodNatives, i)), VarFlags::DontEnum);
    rt.registerNativeClass(kViewClientQueryNatives, dispatchViewClientQuery);
    rt.registerNativeClass(kRedrawRegionNatives, dispatchRedrawRegions);
    rt.setMember(rt.global, "showRedrawRegions", rt.objectValue(rt.newNativeFunction(kRedrawRegionNatives, 1)),
                 VarFlags::DontEnum);
    for (const char* n : {"hasAudio", "hasMP3", "hasAudioEncoder", "hasVideoEncoder", "hasAccessibility"})
        rt.setMember(caps, n, ScriptAtom::boolean(true), kFixed);
    rt.setMember(caps, "hasTLS", ScriptAtom::boolean(false), kFixed);
    rt.setMember(caps, "screenResolutionX", rt.integer(800), kFixed);
    rt.setMember(caps, "screenResolutionY", rt.integer(600), kFixed);
    rt.setMember(caps, "screenDPI", rt.integer(72), kFixed);
    rt.setMember(caps, "screenColor", rt.string("color"), kFixed);
    rt.setMember(caps, "pixelAspectRatio", rt.integer(1), kFixed);
    ScriptString* query = rt.intern("Query");
    caps->setMember(query, rt.objectValue(rt.newNativeFunction(kCapabilitiesNatives, 0)));
    auto data = std::make_unique<PlatformData>();
    data->platform = platform;
    caps->nativeData = std::move(data);
    rt.callMethod(rt.objectValue(caps), query, {});
    caps->nativeData.reset();
    caps->deleteMember(query);
}

} // namespace avm1
