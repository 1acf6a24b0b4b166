// The settings store: defaults, domains, overwrite, typed reads, and the
// per-domain settings objects that answer before the store.
#include "player_fixture.h"

#include "player/SettingsManager.h"
#include "player/UrlAccess.h"

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace coreplayer;
using namespace qelplayertest;

namespace {

class Settings : public PlayerFixture {};

UrlRequester from(const std::string& url, int sandbox = kSandboxRemote) {
    UrlRequester r;
    r.url.resolve(url);
    r.sandbox = sandbox;
    return r;
}

TEST_F(Settings, AFreshStoreAnswersTheDefaults) {
    CorePlayer player(settings());
    SettingsManager& s = *player.settings();
    struct Case {
        const char* key;
        SettingValue value;
    } cases[] = {
        {"gain", 50.0},
        {"echosuppression", false},
        {"defaultmicrophone", std::string()},
        {"defaultklimit", 100.0},
        {"secureCrossDomainCacheSize", -1.0},
        {"allowThirdPartyLSOAccess", true},
        {"disableOpenGLES2", false},
        {"nosuchkey", SettingValue()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.get(nullptr, c.key), c.value) << c.key;
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<SettingObject>>(s.get(nullptr, "trustedPaths")));
    // The debugger keys exist only when the debugger is enabled.
    EXPECT_EQ(s.get(nullptr, "debuggerLocalhost"), SettingValue());
    SettingsManager withDebugger(&player, true);
    EXPECT_EQ(withDebugger.get(nullptr, "debuggerLocalhost"), SettingValue(true));
    EXPECT_EQ(s.getInt("gain"), 50);
    EXPECT_EQ(s.getString("gain"), "50");
    EXPECT_TRUE(s.getBool("allowThirdPartyLSOAccess"));
}

TEST_F(Settings, DomainsAreSeparateAndOverwriteOffKeepsAValue) {
    CorePlayer player(settings());
    SettingsManager& s = *player.settings();
    UrlRequester a = from("http://a.com/m.swf"), b = from("http://b.org/m.swf");
    UrlRequester aOther = from("http://A.com/other/path.swf");
    s.set(&a, "klimit", 500.0, true);
    EXPECT_EQ(s.get(&a, "klimit"), SettingValue(500.0));
    EXPECT_EQ(s.get(&aOther, "klimit"), SettingValue(500.0)); // same storage domain
    EXPECT_EQ(s.get(&b, "klimit"), SettingValue());
    EXPECT_EQ(s.get(nullptr, "klimit"), SettingValue());
    s.set(&a, "klimit", 10.0, false);
    EXPECT_EQ(s.get(&a, "klimit"), SettingValue(500.0));
    s.set(&a, "klimit", 10.0, true);
    EXPECT_EQ(s.get(&a, "klimit"), SettingValue(10.0));
    // A changed default is kept: defaults are written only when absent.
    s.setNumber("gain", 75);
    EXPECT_EQ(s.getInt("gain"), 75);
    s.setBool("safefullscreen", true);
    EXPECT_TRUE(s.getBool("safefullscreen"));
    s.setValue("defaultcamera", std::string("cam1"));
    EXPECT_EQ(s.getString("defaultcamera"), "cam1");
}

TEST_F(Settings, TypedReadsConvertLikeScriptValues) {
    CorePlayer player(settings());
    SettingsManager& s = *player.settings();
    struct Case {
        SettingValue value;
        int asInt;
        bool asBool;
    } cases[] = {
        {4294967297.0, 1, true}, {-1.5, -1, true}, {std::nan(""), 0, false}, {std::string("12abc"), 12, true},
        {std::string(""), 0, false}, {true, 1, true}, {SettingValue(), 0, false}, {SettingNull{}, 0, false},
    };
    for (const Case& c : cases) {
        s.setValue("k", c.value);
        EXPECT_EQ(s.getInt("k"), c.asInt);
        EXPECT_EQ(s.getBool("k"), c.asBool);
    }
}

TEST_F(Settings, ApplicationContentIsAnsweredWithoutTheStore) {
    CorePlayer player(settings());
    SettingsManager& s = *player.settings();
    ApplicationSettingsDomain app(&player);
    UrlRequester a = from("app:/main.swf", kSandboxApplication);
    a.settings = &app;
    struct Case {
        const char* key;
        SettingValue value;
    } cases[] = {
        {"klimit", -2.0}, {"defaultklimit", -2.0}, {"allow", true}, {"p2palways", true},
        {"windowlessDisable", false}, {"gain", SettingNull{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.get(&a, c.key), c.value) << c.key;
    s.set(&a, "klimit", 99.0, true); // discarded
    a.settings = nullptr;
    EXPECT_EQ(s.get(&a, "klimit"), SettingValue());
    // Reads of content outside the application sandbox fall through to the
    // store; its writes are still discarded.
    UrlRequester remote = from("http://a.com/m.swf");
    s.set(&remote, "klimit", 7.0, true);
    remote.settings = &app;
    EXPECT_EQ(s.get(&remote, "klimit"), SettingValue(7.0));
    s.set(&remote, "klimit", 8.0, true);
    EXPECT_EQ(s.get(&remote, "klimit"), SettingValue(7.0));
}

} // namespace

namespace {

TEST_F(Settings, TheDebuggersConnectionSettingsRoundTripThroughTheStore) {
    CorePlayer player(settings());
    CorePlayer::DebuggerSettings d;
    d.localhost = true;
    d.listenForConnection = true;
    d.machine = "10.0.0.7";
    d.port = 7935;
    EXPECT_FALSE(player.playbackReady());
    player.writeDebuggerSettings(d);
    EXPECT_FALSE(player.playbackReady()); // restored after the write
    CorePlayer::DebuggerSettings back;
    back.dontShow = true; // every field is read, none kept
    player.readDebuggerSettings(back);
    EXPECT_TRUE(back.localhost);
    EXPECT_FALSE(back.dontShow);
    EXPECT_TRUE(back.listenForConnection);
    EXPECT_EQ(back.machine, "10.0.0.7");
    EXPECT_EQ(back.port, 7935);
    EXPECT_EQ(player.settings()->getString("debuggerMachine"), "10.0.0.7"); // the keys the store keeps them under
    // After shutdown there is no store: reading gives the empty record and
    // writing does nothing.
    player.shutdown();
    player.readDebuggerSettings(back);
    EXPECT_EQ(back.machine, "");
    EXPECT_EQ(back.port, 0);
    player.writeDebuggerSettings(d);
}

} // namespace

// The player's signed library cache: made over its folder on first need,
// emptied as the player starts when the configuration gives it 0 MB, and
// limited by the user setting (kilobytes) when the configuration is silent.
namespace {

class LibraryCache : public PlayerFixture {};

void seedEntry(const std::string& folder, char fill, size_t bytes) {
    const std::string name(40, fill);
    std::ofstream(folder + "/" + name + ".swz", std::ios::binary) << std::string(bytes, 'x');
    std::string record = std::string("0") + '\0' + "1000" + '\0' + "1" + '\0' + std::string(64, fill) + '\0';
    std::ofstream(folder + "/" + name + ".heu", std::ios::binary) << record;
    // The cache counts its size again.
    std::filesystem::remove(folder + "/cacheSize.txt");
}

TEST_F(LibraryCache, ThePlayerMakesTrimsAndEmptiesItsCache) {
    const std::string root = dir + "/AssetCache", folder = root + "/ABCDEFGH";
    std::filesystem::create_directories(folder);
    seedEntry(folder, 'A', 10000); // 3 blocks and its record: 16384 bytes
    seedEntry(folder, 'B', 10000);
    {
        PlayerSettings s = settings();
        CorePlayer player(s);
        EXPECT_EQ(player.assetCache(), nullptr) << "no folder, no cache";
    }
    {
        PlayerSettings s = settings();
        s.assetCacheDirectory = root;
        CorePlayer player(s);
        // Nothing is touched before the cache is needed.
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + std::string(40, 'A') + ".swz"));
        player.settings()->setInt("secureCrossDomainCacheSize", 20);
        ASSERT_NE(player.assetCache(), nullptr);
        EXPECT_EQ(player.assetCache()->directory(), folder);
        EXPECT_EQ(player.assetCache()->getLimit(), 20 * 1024);
        // 32768 bytes over a limit of 20480: the oldest entries go until
        // 32768 - 0.6 x 20480 = 20480 bytes are freed, both of them.
        EXPECT_EQ(player.trimAssetCache(), 0);
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + std::string(40, 'A') + ".swz"));
    }
    seedEntry(folder, 'C', 100);
    {
        PlayerSettings s = settings();
        s.assetCacheDirectory = root;
        s.assetCache.assetCacheSizeMB = 0;
        CorePlayer player(s);
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + std::string(40, 'C') + ".swz"));
        EXPECT_EQ(player.assetCache()->getLimit(), 0);
    }
}

} // namespace
