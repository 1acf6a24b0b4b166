/*
 * Answers questions about an application's settings from its parsed Info.plist and picks the
 * launch image that fits the device. A getter looks its key up on the first call and keeps the
 * answer, or a default, in an optional member that later calls return, which is why most getters
 * are not const. The launch image methods build on those getters: they form a base name, add an
 * orientation suffix and ask the caller's predicate whether the bundle holds such a file. Two free
 * functions at the end map a descriptor namespace or a SWF version to an API version without any
 * object state.
 */
#include "platform/host/AppDescriptor.h"

#include <cstring>

namespace qelhost {

CTAppDescriptor::CTAppDescriptor(InfoPlist info, std::string bundleName, std::string executableName,
                                 std::string deviceModel)
    : info_(std::move(info)), bundleName_(std::move(bundleName)), executableName_(std::move(executableName)),
      deviceModel_(std::move(deviceModel)) {}

// The fallback stands in for a missing key only; a key that is present with an empty string keeps
// that empty string. The returned reference points into the cache member, which is not assigned
// again once filled, so it stays good as long as the descriptor lives.
const std::string& CTAppDescriptor::stringKey(std::optional<std::string>& cache, const char* key, const char* fallback) {
    if (!cache) {
        const PlistValue* v = info_.find(key);
        cache = v ? v->stringValue() : std::string(fallback);
    }
    return *cache;
}

bool CTAppDescriptor::boolKey(std::optional<bool>& cache, const char* key, bool fallback) {
    if (!cache) {
        const PlistValue* v = info_.find(key);
        cache = v ? v->boolValue() : fallback;
    }
    return *cache;
}

int32_t CTAppDescriptor::intKey(std::optional<int32_t>& cache, const char* key, int32_t fallback) {
    if (!cache) {
        const PlistValue* v = info_.find(key);
        cache = v ? v->intValue() : fallback;
    }
    return *cache;
}

// Without the key the path is built from the two constructor names: the defaults "QEL.app" and
// "QEL" give "QEL.app/QEL.swf".
const std::string& CTAppDescriptor::initialWindowContent() {
    if (!initialWindowContent_) {
        const PlistValue* v = info_.find("CTInitialWindowContent");
        initialWindowContent_ = v ? v->stringValue() : bundleName_ + "/" + executableName_ + ".swf";
    }
    return *initialWindowContent_;
}

const std::string& CTAppDescriptor::initialWindowTitle() { return stringKey(initialWindowTitle_, "CTInitialWindowTitle", "TestApp"); }
const std::string& CTAppDescriptor::version() { return stringKey(version_, "CFBundleShortVersionString", "1.0"); }
const std::string& CTAppDescriptor::namespaceURI() { return stringKey(namespaceURI_, "CTNamespaceURI", kDefaultNamespace); }
const std::string& CTAppDescriptor::appID() { return stringKey(appID_, "CFBundleIdentifier", "com.vexli.qel.TestApp"); }
const std::string& CTAppDescriptor::renderMode() { return stringKey(renderMode_, "renderMode", "auto"); }
const std::string& CTAppDescriptor::softKeyboardBehavior() { return stringKey(softKeyboardBehavior_, "CTSoftKeyboardBehavior", "pan"); }
const std::string& CTAppDescriptor::displayMode() { return stringKey(displayMode_, "CTRequestedDisplayResolution", "standard"); }

// An empty optional is a real answer here (the key is missing), so it cannot also mean "not looked
// up yet". The separate flag records that, and without it a missing key would be searched for on
// each call.
const std::optional<std::string>& CTAppDescriptor::debugHost() {
    if (!debugHostRead_) {
        debugHostRead_ = true;
        if (const PlistValue* v = info_.find("DebugHost")) debugHost_ = v->stringValue();
    }
    return debugHost_;
}

const std::optional<std::string>& CTAppDescriptor::iosSdkVersion() {
    if (!iosSdkVersionRead_) {
        iosSdkVersionRead_ = true;
        if (const PlistValue* v = info_.find("CTIosSdkVersion")) iosSdkVersion_ = v->stringValue();
    }
    return iosSdkVersion_;
}

bool CTAppDescriptor::debugMode() { return boolKey(debugMode_, "DebugMode", false); }
bool CTAppDescriptor::autoOrients() { return boolKey(autoOrients_, "CTAutoOrients", false); }
bool CTAppDescriptor::wantsFullScreen() { return boolKey(wantsFullScreen_, "UIStatusBarHidden", true); }
bool CTAppDescriptor::exitsOnSuspend() { return boolKey(exitsOnSuspend_, "UIApplicationExitsOnSuspend", false); }
bool CTAppDescriptor::resolveURLAgainstRootSWF() { return boolKey(resolveURLAgainstRootSWF_, "CTResolveURLAgainstRootSWF", false); }
bool CTAppDescriptor::hideQneSymbols() { return boolKey(hideQneSymbols_, "CTHideQneSymbols", false); }
int32_t CTAppDescriptor::depthAndStencil() {
    if (!depthAndStencil_) {
        const PlistValue* v = info_.find("depthAndStencil");
        // Three states: -1 tells callers that the setting is absent, which a plain bool would
        // merge with an explicit false.
        depthAndStencil_ = v ? (v->boolValue() ? 1 : 0) : -1;
    }
    return *depthAndStencil_;
}
int32_t CTAppDescriptor::incomingDebugPort() { return intKey(incomingDebugPort_, "incomingDebugPort", -1); }
int32_t CTAppDescriptor::maxSWFMajorVersion() { return intKey(maxSWFMajorVersion_, "CTMaxSWFMajorVersion", 17); }

int32_t CTAppDescriptor::wantsTextureUploadTracking() {
    if (!wantsTextureUploadTracking_) {
        const PlistValue* v = info_.find("CTTextureUploadTracking");
        // Unlike depthAndStencil, a missing key and an explicit false both give 0.
        wantsTextureUploadTracking_ = v ? (v->boolValue() ? 1 : 0) : 0;
    }
    return *wantsTextureUploadTracking_;
}

namespace {
bool orientationBeginsWith(const InfoPlist& info, const char* prefix) {
    const PlistValue* v = info.find("UIInterfaceOrientation");
    // rfind with position 0 tests the start of the string only, so this is a prefix test.
    // "UIInterfaceOrientationLandscape" therefore accepts both the LandscapeLeft and the
    // LandscapeRight value.
    return v && v->stringValue().rfind(prefix, 0) == 0;
}
} // namespace

// Not the opposite of wantsPortrait: with the key missing, or holding some other value, both
// answer false.
bool CTAppDescriptor::wantsLandscape() {
    if (!wantsLandscape_) wantsLandscape_ = orientationBeginsWith(info_, "UIInterfaceOrientationLandscape");
    return *wantsLandscape_;
}

bool CTAppDescriptor::wantsPortrait() {
    if (!wantsPortrait_) wantsPortrait_ = orientationBeginsWith(info_, "UIInterfaceOrientationPortrait");
    return *wantsPortrait_;
}

bool CTAppDescriptor::hasDefaultOrientation() {
    // Asks only whether the key exists, so a value that is neither landscape nor portrait still
    // counts as a default orientation.
    if (!hasDefaultOrientation_) hasDefaultOrientation_ = info_.find("UIInterfaceOrientation") != nullptr;
    return *hasDefaultOrientation_;
}

bool CTAppDescriptor::isPadDevice() {
    if (!isPadDevice_) isPadDevice_ = deviceModel_ == "iPad";
    return *isPadDevice_;
}

const std::optional<std::vector<std::string>>& CTAppDescriptor::extensions() {
    if (!extensionsRead_) {
        extensionsRead_ = true;
        // A key with no items gives an empty list, which callers can tell from the empty optional
        // of a missing key.
        if (const PlistValue* v = info_.find("Extensions")) extensions_ = v->items;
    }
    return extensions_;
}

std::optional<std::string> CTAppDescriptor::deviceModelSuffix() const {
    if (deviceModel_ == "iPad") return std::string("ipad");
    if (deviceModel_ == "iPhone") return std::string("iphone");
    if (deviceModel_ == "iPod Touch") return std::string("ipod");
    return std::nullopt;
}

// Gives the name that suffixes and ".png" are appended to. A key for the device model wins, such
// as "UILaunchImageFile~ipad" on a pad, then the general key, then "Default".
std::string CTAppDescriptor::launchImageFileBase() const {
    if (auto suffix = deviceModelSuffix()) {
        if (const PlistValue* v = info_.find("UILaunchImageFile~" + *suffix)) return v->stringValue();
    }
    if (const PlistValue* v = info_.find("UILaunchImageFile")) {
        std::string base = v->stringValue();
        size_t slash = base.find_last_of('/');
        size_t dot = base.find_last_of('.');
        // Only a dot after the last slash starts an extension: "img/Start.png" becomes
        // "img/Start", while "img.v2/Start" is left whole. The callers add ".png" themselves.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
        return base;
    }
    return "Default";
}

namespace {

// "<base>-<suffix>.png"; without it, and with the fallback allowed, the
// fallback suffix's image (fell back 1) or the plain default image (2).
std::optional<std::string> suffixImage(const std::string& base, const char* suffix, const char* fallback,
                                       bool doFallback, int32_t& fellBack, const CTAppDescriptor::BundleHas& has) {
    fellBack = 0;
    const std::string name = base + "-" + suffix + ".png";
    if (has(name)) return name;
    if (!doFallback) return std::nullopt;
    // With a fallback suffix given, that one file is the last thing tried; the plain image is
    // tried only when there is no fallback suffix. fellBack is set before the file is looked for,
    // so it is 1 or 2 even when nothing is returned.
    if (fallback) {
        fellBack = 1;
        const std::string other = base + "-" + fallback + ".png";
        return has(other) ? std::optional<std::string>(other) : std::nullopt;
    }
    fellBack = 2;
    const std::string plain = base + ".png";
    return has(plain) ? std::optional<std::string>(plain) : std::nullopt;
}

// The default image turned as the device is turned (other devices than a pad).
int32_t turnForDevice(int32_t deviceOrientation) {
    switch (deviceOrientation) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 0;
    }
}

} // namespace

// The first orientation selects the file and its basic turn, and deviceOrientation may then
// replace that turn. On a pad the result also depends on whether this method has run before,
// through launchImageProduced_.
std::optional<CTAppDescriptor::LaunchImage> CTAppDescriptor::defaultImageForDeviceOrientation(
    int32_t o, int32_t deviceOrientation, const BundleHas& has) {
    const std::string base = launchImageFileBase();
    if (!isPadDevice()) {
        if (!has(base + ".png")) return std::nullopt;
        return LaunchImage{base + ".png", turnForDevice(deviceOrientation)};
    }
    const char* suffix = nullptr;
    const char* fallback = nullptr;
    int32_t r = 0;
    // The suffix and the turn are chosen together. A value outside 0 to 6 leaves suffix null, and
    // so yields no image.
    switch (o) {
    case 2: suffix = "PortraitUpsideDown", fallback = "Portrait", r = 1; break;
    case 3: suffix = "LandscapeRight", fallback = "Landscape", r = 3; break;
    case 4: suffix = "LandscapeLeft", fallback = "Landscape", r = 2; break;
    case 0: case 1: case 5: case 6: suffix = "Portrait"; break;
    default: break;
    }
    int32_t fellBack = 0;
    std::optional<std::string> file = suffix ? suffixImage(base, suffix, fallback, true, fellBack, has) : std::nullopt;
    // With the device upright the turn from the switch stands. Otherwise a plain image is turned
    // by the device alone, and a descriptor with its own orientation gets 1 or 0. For example,
    // with LandscapeRight in the descriptor, both arguments 4 and the LandscapeLeft file present,
    // the first call gives 1 and a later one gives 0.
    if (deviceOrientation != 1) {
        if (fellBack == 2) {
            r = turnForDevice(deviceOrientation);
        } else if (hasDefaultOrientation()) {
            if (fellBack == 1 || !launchImageProduced_)
                r = (wantsLandscape() && o != 3) || (wantsPortrait() && o == 2) ? 1 : 0;
            else
                r = 0;
        }
    }
    // Set before the check for a file, so a pad call that finds no image counts as well and
    // changes the turn of later calls.
    launchImageProduced_ = true;
    if (!file) return std::nullopt;
    return LaunchImage{*file, r};
}

// On a pad three sources are tried in turn: the orientation named in the descriptor, the device's
// orientation if the application auto-orients, and last the general landscape or portrait image
// with the plain one behind it. Other devices use the plain image, unturned.
std::optional<CTAppDescriptor::LaunchImage> CTAppDescriptor::currentLaunchImage(int32_t deviceOrientation,
                                                                               const BundleHas& has) {
    const std::string base = launchImageFileBase();
    if (!isPadDevice()) {
        if (!has(base + ".png")) return std::nullopt;
        return LaunchImage{base + ".png", 0};
    }
    // The descriptor's own orientation first.
    if (hasDefaultOrientation()) {
        std::string suffix;
        if (const PlistValue* v = info_.find("UIInterfaceOrientation")) suffix = v->stringValue();
        const std::string prefix = "UIInterfaceOrientation";
        // Leaves the bare orientation name: "UIInterfaceOrientationLandscapeRight" becomes
        // "LandscapeRight", and the file asked for is "Default-LandscapeRight.png" when the base
        // is "Default".
        for (size_t at; (at = suffix.find(prefix)) != std::string::npos;) suffix.erase(at, prefix.size());
        int32_t fellBack = 0;
        // The fallback is switched off so that a missing exact image leads on to the steps below
        // instead of settling for the plain one.
        if (auto file = suffixImage(base, suffix.c_str(), nullptr, false, fellBack, has))
            return LaunchImage{*file, wantsLandscape() ? 3 : 0};
    }
    if (autoOrients()) {
        if (auto image = defaultImageForDeviceOrientation(deviceOrientation, deviceOrientation, has)) return image;
    }
    int32_t fellBack = 0;
    auto file = suffixImage(base, wantsLandscape() ? "Landscape" : "Portrait", nullptr, true, fellBack, has);
    if (!file) return std::nullopt;
    return LaunchImage{*file, wantsLandscape() && deviceOrientation == 1 ? 3 : 0};
}

int32_t apiVersionForNamespace(const std::string& ns) {
    static const struct { const char* version; int32_t api; } kTable[] = {
        {"1.0", 1}, {"1.1", 1}, {"1.5", 3}, {"1.5.1", 4}, {"1.5.2", 6}, {"1.5.3", 6}, {"2.0", 8}, {"2.5", 9},
        {"2.6", 11}, {"2.7", 13}, {"3.0", 15}, {"3.1", 17}, {"3.2", 19}, {"3.3", 21}, {"3.4", 23},
    };
    static const std::string kPrefix = "http://ns.vexli.com/qel/application/";
    // A namespace with another prefix and a version that is not in the table both end at 1. The
    // version is compared as text, so ".../2.7" gives 13 but ".../2.7.0" gives 1.
    if (ns.rfind(kPrefix, 0) != 0) return 1;
    std::string version = ns.substr(kPrefix.size());
    for (const auto& row : kTable)
        if (version == row.version) return row.api;
    return 1;
}

int32_t apiVersionForSwfVersion(int swfVersion) {
    if (swfVersion <= 9) return 1;
    if (swfVersion == 10) return 9;
    if (swfVersion >= 17) return 23;
    // Two API versions per SWF version from 11 on: 14 gives 11 + 2 * 3 = 17, and 16, the last to
    // get here, gives 21.
    return 11 + 2 * (swfVersion - 11);
}

} // namespace qelhost
