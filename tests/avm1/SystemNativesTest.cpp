// System.capabilities and the server string.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NativesFixture.h"
#include "avm1/SystemNatives.h"

using namespace avm1;

TEST(SystemNatives, Capabilities) {
    avm1test::Natives n;
    PlatformCapabilities platform;
    platform.screenResolutionX = 1920;
    platform.screenResolutionY = 1080;
    platform.screenDPI = 96;
    platform.manufacturer = "Tevix Linux";
    platform.languages = {"en", "fr"};
    installSystemNatives(n.rt, platform);
    ScriptObject* caps = n.rt.getMember(n.global("System").object(), "capabilities").object();
    ASSERT_NE(caps, nullptr);
    const struct { const char* name; const char* value; } members[] = {
        {"version", "IOS 11,4,402,265"}, {"hasAudio", "true"}, {"hasPrinting", "false"}, {"hasTLS", "true"},
        {"playerType", "Desktop"}, {"maxLevelIDC", "5.1"}, {"screenResolutionX", "1920"}, {"screenDPI", "96"},
        {"manufacturer", "Tevix Linux"}, {"windowlessDisable", "true"}, {"isEmbeddedInLorvane", "false"},
        {"languages", "[en|fr]"}, {"Query", "undefined"},
    };
    for (const auto& m : members) EXPECT_EQ(n.show(n.rt.getMember(caps, m.name)), m.value) << m.name;
    const std::string server = n.show(n.rt.getMember(caps, "serverString"));
    EXPECT_EQ(server.rfind("A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=IOS%2011%2C4%2C402%2C265&M=Tevix%20Linux&R=1920x1080&", 0), 0u)
        << server;
    EXPECT_NE(server.find("&PT=Desktop&AVD=f&LFD=f&WD=t&TLS=t&ML=5.1&DP=96"), std::string::npos) << server;
    // The preset members keep their flags: they cannot be deleted.
    EXPECT_FALSE(caps->deleteMember(n.rt.intern("hasMP3")));
    // The query with one argument answers 8.
    ScriptObject* query = n.rt.newNativeFunction(kCapabilitiesNatives, 0);
    EXPECT_EQ(n.show(n.rt.call(n.rt.objectValue(query), n.rt.objectValue(caps), std::vector<ScriptAtom>{n.num(1)})), "8");
}

TEST(SystemNatives, PrivateBytesIsTheProcesssPrivateMemory) {
    avm1test::Natives n;
    installSystemNatives(n.rt, PlatformCapabilities());
    ScriptObject* system = n.global("System").object();
    ASSERT_NE(system, nullptr);
    const double before = std::stod(n.show(n.rt.getMember(system, "privateBytes")));
    // Whole pages, and at least what this process holds of its own.
    EXPECT_GT(before, 0);
    EXPECT_EQ(std::fmod(before, 4096.0), 0);
    // 64 MiB touched: resident and private, though a loaded machine may
    // page some of it out at once, so only part of it need be seen.
    std::vector<char> block(64 << 20, 1);
    const double after = std::stod(n.show(n.rt.getMember(system, "privateBytes")));
    EXPECT_GE(after - before, double(8 << 20));
    EXPECT_EQ(block[12345], 1);
    // A getter: the name is not enumerated and cannot be set.
    n.rt.setMember(system, "privateBytes", n.num(1));
    EXPECT_NE(n.show(n.rt.getMember(system, "privateBytes")), "1");
}
