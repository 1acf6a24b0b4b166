// The application's settings as the packager wrote them into the bundle's
// Info.plist. Each property is read on first use and cached; a missing key
// takes the default descriptor's value.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/InfoPlist.h"

namespace qelhost {

class CTAppDescriptor {
public:
    // bundleName and executableName only form the default content path.
    CTAppDescriptor(InfoPlist info, std::string bundleName = "QEL.app", std::string executableName = "QEL",
                    std::string deviceModel = "iPad");

    const std::string& initialWindowContent();
    const std::string& initialWindowTitle();
    const std::string& version();
    const std::string& namespaceURI();
    const std::string& appID();
    const std::string& renderMode();
    const std::string& softKeyboardBehavior();
    const std::optional<std::string>& debugHost();
    const std::string& displayMode();
    const std::optional<std::string>& iosSdkVersion();

    bool debugMode();
    bool autoOrients();
    bool wantsLandscape();
    bool wantsPortrait();
    bool hasDefaultOrientation();
    bool wantsFullScreen();
    bool exitsOnSuspend();
    bool resolveURLAgainstRootSWF();
    // Extension symbols are looked up as "<extension id>_<name>".
    bool hideQneSymbols();
    int32_t incomingDebugPort();
    int32_t maxSWFMajorVersion();
    int32_t wantsTextureUploadTracking();
    bool isPadDevice();
    // The <depthAndStencil> setting: -1 when the descriptor has none, else 0 or 1.
    int32_t depthAndStencil();
    bool initialWindowVisible() const { return false; }
    // nil when the key is missing.
    const std::optional<std::vector<std::string>>& extensions();

    const std::vector<std::string>& args() const { return args_; }
    void setArgs(std::vector<std::string> a) { args_ = std::move(a); }
    const std::optional<std::string>& urlToOpen() const { return urlToOpen_; }
    void setUrlToOpen(std::string url) { urlToOpen_ = std::move(url); }

    // Launch images.
    std::optional<std::string> deviceModelSuffix() const;
    std::string launchImageFileBase() const;
    // A launch image: the bundle file and the image orientation it is shown
    // turned to (0 up, 1 down, 2 left, 3 right).
    struct LaunchImage {
        std::string file;
        int32_t rotation = 0;
        bool operator==(const LaunchImage&) const = default;
    };
    // Whether the bundle holds a file of that name.
    using BundleHas = std::function<bool(const std::string&)>;
    // The image the window shows while the content starts, with the device
    // in that orientation (1 portrait, 2 upside down, 3 and 4 landscape,
    // 5 and 6 face up and down); none when the bundle has no such image.
    std::optional<LaunchImage> currentLaunchImage(int32_t deviceOrientation, const BundleHas& has);
    // The image for a device orientation (the launch image controller's
    // turn follows it).
    std::optional<LaunchImage> defaultImageForDeviceOrientation(int32_t orientation, int32_t deviceOrientation,
                                                                const BundleHas& has);

    static constexpr const char* kDefaultNamespace = "http://ns.vexli.com/qel/application/2.7";

private:
    const std::string& stringKey(std::optional<std::string>& cache, const char* key, const char* fallback);
    bool boolKey(std::optional<bool>& cache, const char* key, bool fallback);
    int32_t intKey(std::optional<int32_t>& cache, const char* key, int32_t fallback);

    InfoPlist info_;
    std::string bundleName_, executableName_, deviceModel_;
    std::optional<std::string> initialWindowContent_, initialWindowTitle_, version_, namespaceURI_, appID_,
        renderMode_, softKeyboardBehavior_, displayMode_;
    std::optional<std::string> debugHost_, iosSdkVersion_;
    bool debugHostRead_ = false, iosSdkVersionRead_ = false;
    std::optional<bool> debugMode_, autoOrients_, wantsLandscape_, wantsPortrait_, hasDefaultOrientation_,
        wantsFullScreen_, exitsOnSuspend_, resolveURLAgainstRootSWF_, isPadDevice_, hideQneSymbols_;
    std::optional<int32_t> depthAndStencil_;
    std::optional<int32_t> incomingDebugPort_, maxSWFMajorVersion_, wantsTextureUploadTracking_;
    std::optional<std::vector<std::string>> extensions_;
    bool extensionsRead_ = false;
    // A launch image was produced for a device orientation before.
    bool launchImageProduced_ = false;
    std::vector<std::string> args_;
    std::optional<std::string> urlToOpen_;
};

// The player API version a descriptor namespace allows (1 for an unknown one).
int32_t apiVersionForNamespace(const std::string& namespaceURI);
// The API version a root movie of the SWF version may use: 1 up to SWF 9,
// 9 for 10, then 11, 13 ... 21 for 11 to 16, and 23 from 17 on.
int32_t apiVersionForSwfVersion(int swfVersion);

} // namespace qelhost
