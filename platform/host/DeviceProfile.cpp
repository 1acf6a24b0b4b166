#include "platform/host/DeviceProfile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qelhost {

namespace {

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::string localeToTag(std::string value) {
    size_t cut = value.find_first_of(".@");
    if (cut != std::string::npos) value.resize(cut);
    for (char& c : value)
        if (c == '_') c = '-';
    return value == "C" || value == "POSIX" ? std::string() : value;
}

bool parseInt(const std::string& v, int32_t& out, int32_t minimum, int32_t maximum) {
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || n < minimum || n > maximum) return false;
    out = static_cast<int32_t>(n);
    return true;
}

} // namespace

std::vector<std::string> languagesFromEnvironment() {
    std::vector<std::string> out;
    auto add = [&](const std::string& tag) {
        if (tag.empty()) return;
        for (const auto& t : out)
            if (t == tag) return;
        out.push_back(tag);
    };
    if (const char* list = std::getenv("LANGUAGE")) {
        std::stringstream s(list);
        std::string item;
        while (std::getline(s, item, ':')) add(localeToTag(item));
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = std::getenv(var)) {
            add(localeToTag(v));
            if (*v) break;
        }
    }
    add("en");
    return out;
}

DeviceProfile DeviceProfile::tablet() {
    DeviceProfile p;
    p.languages = languagesFromEnvironment();
    return p;
}

std::optional<DeviceProfile> DeviceProfile::load(const std::string& nameOrPath, std::string& error) {
    DeviceProfile p = tablet();
    if (nameOrPath.empty() || nameOrPath == "tablet") return p;
    if (nameOrPath == "phone") {
        p.name = "phone";
        p.screenWidthPoints = 375;
        p.screenHeightPoints = 667;
        p.dpi = 326;
        p.model = "iPhone";
        p.maxTouchPoints = 5;
        return p;
    }
    std::ifstream in(nameOrPath);
    if (!in) {
        error = "device profile " + nameOrPath + ": not a built-in profile (tablet, phone) and no readable file";
        return std::nullopt;
    }
    p.name = nameOrPath;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        size_t eq = t.find('=');
        auto fail = [&](const std::string& what) {
            error = nameOrPath + " line " + std::to_string(lineNo) + ": " + what;
            return std::nullopt;
        };
        if (eq == std::string::npos) return fail("expected key = value");
        std::string key = trim(t.substr(0, eq)), value = trim(t.substr(eq + 1));
        bool ok = true;
        if (key == "screenWidth") ok = parseInt(value, p.screenWidthPoints, 1, 16384);
        else if (key == "screenHeight") ok = parseInt(value, p.screenHeightPoints, 1, 16384);
        else if (key == "dpi") ok = parseInt(value, p.dpi, 1, 10000);
        else if (key == "maxTouchPoints") ok = parseInt(value, p.maxTouchPoints, 0, 64);
        else if (key == "stageVideoPlanes") ok = parseInt(value, p.stageVideoPlanes, 0, 8);
        else if (key == "scale") {
            char* end = nullptr;
            p.scale = std::strtod(value.c_str(), &end);
            ok = !value.empty() && !*end && p.scale >= 1 && p.scale <= 4;
        } else if (key == "touchscreenType") {
            ok = value == "finger" || value == "stylus" || value == "none";
            p.touchscreenType = value;
        } else if (key == "orientation") {
            ok = value == "default" || value == "rotatedLeft" || value == "rotatedRight" || value == "upsideDown";
            p.orientation = value;
        } else if (key == "languages") {
            p.languages.clear();
            std::stringstream s(value);
            std::string item;
            while (std::getline(s, item, ',')) {
                item = trim(item);
                if (!item.empty()) p.languages.push_back(item);
            }
            ok = !p.languages.empty();
        } else if (key == "model") p.model = value;
        else if (key == "systemName") p.systemName = value;
        else if (key == "systemVersion") p.systemVersion = value;
        else return fail("unknown key '" + key + "'");
        if (!ok) return fail("bad value '" + value + "' for " + key);
    }
    return p;
}

} // namespace qelhost
