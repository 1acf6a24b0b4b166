// The facts of the device that content sees (screen, scale, touch, model,
// languages). The tablet is the default; a profile file ("key = value"
// lines, "#" comments) overrides any of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelhost {

struct DeviceProfile {
    std::string name = "tablet";
    int32_t screenWidthPoints = 1024;
    int32_t screenHeightPoints = 768;
    double scale = 2.0;
    int32_t dpi = 264;
    std::string touchscreenType = "finger";
    int32_t maxTouchPoints = 11;
    int32_t stageVideoPlanes = 1; // the video planes the display offers
    std::string orientation = "default";
    std::vector<std::string> languages; // from the environment, then "en"
    std::string model = "iPad";
    std::string systemName = "iPhone OS";
    std::string systemVersion = "11.4";

    int32_t screenWidthPixels() const { return static_cast<int32_t>(screenWidthPoints * scale); }
    int32_t screenHeightPixels() const { return static_cast<int32_t>(screenHeightPoints * scale); }

    // The built-in "tablet" or "phone", else a profile file. Nothing and a
    // message ("FILE line N: ...") for an unknown key or a bad value.
    static std::optional<DeviceProfile> load(const std::string& nameOrPath, std::string& error);
    static DeviceProfile tablet();
};

// Preferred languages from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that
// order, as tags ("fr-CA"), ending with "en".
std::vector<std::string> languagesFromEnvironment();

} // namespace qelhost
