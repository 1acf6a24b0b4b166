#pragma once
// The player's settings store: per-user settings held per domain ("*" for the
// global ones, else the storage domain of the requesting content). Nothing is
// written to disk: every run starts from the defaults. Before the store is
// consulted, the requester's per-domain settings object may answer itself.
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace coreplayer {

class CorePlayer;
class UrlResolution;
struct UrlRequester;

// A settings value: undefined (monostate), null, boolean, number, string or
// an object of named values.
struct SettingObject;
struct SettingNull {
    bool operator==(const SettingNull&) const = default;
};
using SettingValue = std::variant<std::monostate, SettingNull, bool, double, std::string, std::shared_ptr<SettingObject>>;
struct SettingObject {
    std::map<std::string, SettingValue> members;
};

// The per-domain settings of a security domain: three kinds that differ in
// what they allow.
class SettingsDomain {
public:
    virtual ~SettingsDomain() = default;
    // 0 no verdict, 1 allow, 5 refuse (sandbox), 6 local content reaching the network.
    virtual int checkUrlAccess(const UrlResolution&, const UrlRequester&, int /*kind*/) { return 0; }
    virtual int authorizeDataAccess() { return 0; }
    // True when the domain answers the key itself (then `out` holds the value).
    virtual bool getSetting(const UrlRequester&, const std::string& /*key*/, SettingValue& /*out*/) { return false; }
    virtual bool setSetting(const UrlRequester&, const std::string& /*key*/, const SettingValue&, bool) { return false; }
};

// Content of the application sandbox.
class ApplicationSettingsDomain final : public SettingsDomain {
public:
    explicit ApplicationSettingsDomain(CorePlayer* player) : player_(player) {}
    int checkUrlAccess(const UrlResolution&, const UrlRequester&, int) override { return 1; }
    int authorizeDataAccess() override { return 1; }
    bool getSetting(const UrlRequester& ctx, const std::string& key, SettingValue& out) override;
    bool setSetting(const UrlRequester&, const std::string&, const SettingValue&, bool) override { return true; }

private:
    CorePlayer* player_;
};

// The runtime's own trusted content.
class RuntimeSettingsDomain final : public SettingsDomain {
public:
    int checkUrlAccess(const UrlResolution&, const UrlRequester&, int) override { return 1; }
    int authorizeDataAccess() override { return 1; }
};

class SettingsManager {
public:
    // `debuggerDefaults`: the globals enable the debugger (its keys get defaults).
    explicit SettingsManager(CorePlayer* player, bool debuggerDefaults = false);

    // Raw value of `key` for the requester's domain (null requester: "*").
    SettingValue get(const UrlRequester* ctx, const std::string& key);
    void set(const UrlRequester* ctx, const std::string& key, const SettingValue& value, bool overwrite);

    // Typed forms on the global domain.
    std::string getString(const std::string& key);
    int getInt(const std::string& key);
    bool getBool(const std::string& key);
    void setValue(const std::string& key, const SettingValue& value) { set(nullptr, key, value, true); }
    void setNumber(const std::string& key, double v) { setValue(key, v); }
    void setInt(const std::string& key, int v) { setValue(key, double(v)); }
    void setBool(const std::string& key, bool v) { setValue(key, v); }

    // Nothing is kept on disk on this host.
    void save() {}
    void load() {}
    void perFrame() {}
    void releaseStore() { domains_.clear(); }
    bool restricted() const { return restricted_; }

    static std::string domainOf(const UrlRequester* ctx);

private:
    void ensureDefaults();

    CorePlayer* player_;
    bool debuggerDefaults_;
    bool restricted_ = false;
    std::map<std::string, std::map<std::string, SettingValue>> domains_;
};

} // namespace coreplayer
