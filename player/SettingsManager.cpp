/*
 * Keeps settings in memory as a map of domains to keyed values. A read fills in missing "*"
 * defaults, lets the requester's settings object answer, and only then looks in the map; a write
 * is offered to that object first too. The typed getters read the "*" domain through get and
 * convert whatever type is stored.
 */
#include "player/SettingsManager.h"

#include "player/CorePlayer.h"
#include "player/UrlAccess.h"

#include <cmath>

namespace coreplayer {

bool ApplicationSettingsDomain::getSetting(const UrlRequester& ctx, const std::string& key, SettingValue& out) {
    // False hands the question back to the store in SettingsManager::get.
    if (ctx.sandbox != kSandboxApplication)
        return false;
    if (player_ && (player_->isShutDown() || player_->contentInvalid()))
        return false;
    // Each key gets an answer from here on, so the store is not reached: "gain" reads as null for
    // this content, not as the global 50.
    if (key == "allow" || key == "always" || key == "defaultalways" || key == "p2pallow" || key == "p2palways")
        out = true;
    else if (key == "klimit" || key == "defaultklimit")
        out = -2.0;
    else if (key == "windowlessDisable")
        out = false;
    else
        out = SettingNull{};
    return true;
}

SettingsManager::SettingsManager(CorePlayer* player, bool debuggerDefaults)
    : player_(player), debuggerDefaults_(debuggerDefaults) {}

std::string SettingsManager::domainOf(const UrlRequester* ctx) {
    if (!ctx)
        return "*";
    std::string d = ctx->url.storageDomain();
    return d.empty() ? "localhost" : d;
}

// Runs on every read and fills only missing keys, so values set earlier stay, and the defaults
// return on the first read after releaseStore.
void SettingsManager::ensureDefaults() {
    auto& g = domains_["*"];
    auto def = [&](const char* key, SettingValue v) {
        if (!g.count(key))
            g[key] = std::move(v);
    };
    def("gain", 50.0);
    def("echosuppression", false);
    def("defaultmicrophone", std::string());
    def("defaultcamera", std::string());
    def("defaultklimit", 100.0);
    def("defaultalways", false);
    def("crossdomainAllow", false);
    def("crossdomainAlways", false);
    def("secureCrossDomainCacheSize", -1.0);
    def("allowThirdPartyLSOAccess", true);
    def("trustedPaths", std::make_shared<SettingObject>());
    def("safefullscreen", false);
    def("disallowP2PUplink", false);
    if (debuggerDefaults_) {
        def("debuggerLocalhost", true);
        def("debuggerMachine", std::string());
        def("debuggerDontShow", true);
    }
    def("disableOpenGLES2", false);
}

SettingValue SettingsManager::get(const UrlRequester* ctx, const std::string& key) {
    ensureDefaults();
    SettingValue out;
    if (ctx && ctx->settings && ctx->settings->getSetting(*ctx, key, out))
        return out;
    auto d = domains_.find(domainOf(ctx));
    // There is no fallback to "*": a key set only globally reads as undefined for a requester with
    // its own domain.
    if (d == domains_.end())
        return SettingValue();
    auto v = d->second.find(key);
    return v == d->second.end() ? SettingValue() : v->second;
}

void SettingsManager::set(const UrlRequester* ctx, const std::string& key, const SettingValue& value, bool overwrite) {
    if (ctx && ctx->settings && ctx->settings->setSetting(*ctx, key, value, overwrite))
        return;
    auto& d = domains_[domainOf(ctx)];
    // Without `overwrite` the value only fills a gap; an existing one stays.
    if (overwrite || !d.count(key))
        d[key] = value;
}

std::string SettingsManager::getString(const std::string& key) {
    SettingValue v = get(nullptr, key);
    if (auto* s = std::get_if<std::string>(&v))
        return *s;
    if (auto* d = std::get_if<double>(&v)) {
        // Whole numbers print without decimals: 50.0 gives "50", but 0.5 gives "0.500000". The
        // bound keeps the cast within int64_t.
        if (std::isfinite(*d) && *d == std::floor(*d) && std::fabs(*d) < 1e15)
            return std::to_string(int64_t(*d));
        return std::to_string(*d);
    }
    if (auto* b = std::get_if<bool>(&v))
        return *b ? "true" : "false";
    return "";
}

int SettingsManager::getInt(const std::string& key) {
    SettingValue v = get(nullptr, key);
    double d = 0;
    if (auto* n = std::get_if<double>(&v))
        d = *n;
    else if (auto* b = std::get_if<bool>(&v))
        d = *b;
    else if (auto* s = std::get_if<std::string>(&v))
        d = std::strtod(s->c_str(), nullptr);
    // Script integer conversion: NaN and infinities are 0, others wrap modulo 2^32.
    if (!std::isfinite(d))
        return 0;
    double t = std::trunc(d);
    // fmod keeps the sign, so negatives are shifted up before the cast: -1.5 truncates to -1,
    // becomes 4294967295 and returns as -1.
    double m = std::fmod(t, 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return int32_t(uint32_t(m));
}

// Any non-empty string is true, even "false"; undefined and null are false, and an object is true.
bool SettingsManager::getBool(const std::string& key) {
    SettingValue v = get(nullptr, key);
    if (auto* b = std::get_if<bool>(&v))
        return *b;
    if (auto* d = std::get_if<double>(&v))
        return *d != 0 && !std::isnan(*d);
    if (auto* s = std::get_if<std::string>(&v))
        return !s->empty();
    return std::holds_alternative<std::shared_ptr<SettingObject>>(v);
}

} // namespace coreplayer
