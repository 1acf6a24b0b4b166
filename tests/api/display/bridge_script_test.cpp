// Timers on the virtual clock, the script time-out, stack overflow, names
// through the domains, the player's error texts and the device facts.
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using ScriptTest = BridgeFixture;

// Frames of 1000/24 ms, then 10 ms steps: each timer fires at the first
// step at or after it is due, in the order they fall due.
TEST_F(ScriptTest, TimersTimeoutsAndIntervalsRunOnThePlayersClock) {
    startCore();
    loadMovie("Timers");
    frames(3);
    advance(600, 10);
    EXPECT_EQ(joined(),
              "ids true running true\n"
              "bad delay 2066\n"
              "timer 1 at 125 running true\n"
              "interval 1 at 125\n"
              "timer 2 at 205 running true\n"
              "interval 2 at 245\n"
              "timeout x 7 at 255\n"
              "timer 3 at 305 running true\n"
              "complete at 305 running false\n");
    EXPECT_TRUE(std::isinf(core->nextTimerDue()));
}

TEST_F(ScriptTest, FirstTimeoutIsCatchableTheSecondAndEveryLaterOneEndsTheScript) {
    // Long enough that the sanitizer build on a loaded machine constructs the
    // document and reaches the frame script before the first time-out.
    startCore([](coreplayer::PlayerAvmSettings& s) { s.scriptTimeoutSeconds = 2; });
    loadMovie("Timeout");
    frames(3);
    EXPECT_EQ(joined(), "caught 1502 true\nnext frame runs\nthird frame runs\n");
    EXPECT_TRUE(core->scriptTerminated());
}

TEST_F(ScriptTest, DomainMemoryNeedsAKilobyteAndNullRestoresTheScratch) {
    startCore();
    loadMovie("DomainMemory");
    frames(1);
    EXPECT_EQ(joined(), "at first null\n"
                        "1023 bytes 1504 still null\n"
                        "1024 bytes attached true\n"
                        "back to scratch null\n"
                        "a fresh domain null\n"
                        "exactSettings true\n");
}

TEST_F(ScriptTest, StackOverflowIsACatchableError) {
    startCore();
    loadMovie("Overflow");
    frames(1);
    EXPECT_EQ(joined(), "overflow 1023 true\nafter 10\n");
}

TEST_F(ScriptTest, DefinitionsOfTheMovieAndBothBlocksResolve) {
    startCore();
    loadMovie("Definitions");
    frames(1);
    EXPECT_EQ(joined(),
              "Definitions -> class same true has true\n"
              "tevix.utils.Timer -> class same true has true\n"
              "tevix.events::Event -> class same true has true\n"
              "tevix.display.Sprite -> class same true has true\n"
              "Array -> class same true has true\n"
              "tevix.utils.ByteArray -> class same true has true\n"
              "trace -> function same true has true\n"
              "'nope.Missing' 1065 has false\n"
              "'Missing' 1065 has false\n"
              "'Helper' 1065 has false\n"
              "'' 1065 has false\n"
              "'tevix.utils.' 1065 has false\n");
}

// A debugging player gives the texts with their details; a release player
// the numbers alone.
TEST_F(ScriptTest, ErrorTextsCarryTheirDetails) {
    struct Case {
        bool debugger;
        const char* expected;
    } cases[] = {
        {true,
         "RangeError 2066 Error #2066: The Timer delay specified is out of range.\n"
         "TypeError 2007 Error #2007: Parameter type must be non-null.\n"
         // The harness's movie is application content: allowDomain refuses it.
         "SecurityError 3207 Error #3207: Application-sandbox content cannot access this feature.\n"
         "SecurityError 2018 Error #2018: System.exit is only available in the standalone Tevix Player.\n"
         "ArgumentError 2012 Error #2012: SecurityDomain class cannot be instantiated.\n"
         "ArgumentError 2025 Error #2025: The supplied DisplayObject must be a child of the caller.\n"
         "ArgumentError 2024 Error #2024: An object cannot be added as a child of itself.\n"
         "true\n"},
        {false,
         "RangeError 2066 Error #2066\n"
         "TypeError 2007 Error #2007\n"
         "SecurityError 3207 Error #3207\n"
         "SecurityError 2018 Error #2018\n"
         "ArgumentError 2012 Error #2012\n"
         "ArgumentError 2025 Error #2025\n"
         "ArgumentError 2024 Error #2024\n"
         "true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debugger ? "debugger" : "release");
        restart();
        startCore([&](coreplayer::PlayerAvmSettings& s) { s.debugger = c.debugger; });
        loadMovie("ErrorTexts");
        frames(1);
        EXPECT_EQ(joined(), c.expected);
    }
}

TEST_F(ScriptTest, CapabilitiesReportTheDeviceProfile) {
    startCore([](coreplayer::PlayerAvmSettings& s) {
        s.device.languages = "zh-Hant;en";
        s.device.screenWidth = 640;
        s.device.screenHeight = 960;
        s.device.screenDPI = 326;
        s.device.model = "iPhone3,1";
    });
    loadMovie("DeviceFacts");
    frames(1);
    EXPECT_EQ(joined(),
              "IOS 11,4,402,265\n"
              "iPhone OS 5.1 iPhone3,1\n"
              "Vexli iOS\n"
              "zh-TW zh-Hant,en\n"
              "640x960 326\n"
              "finger ARM Desktop\n"
              "false false\n"
              "2.1 sec whirrow true\n");
}

TEST_F(ScriptTest, CapabilitiesLanguageAndManufacturerFollowTheDevice) {
    // The first preferred language: the listed ones keep their language
    // alone, the Chinese scripts become their regions, any other gives "xu";
    // the manufacturer names the older player below SWF 9.
    struct Case {
        const char* languages;
        int swfVersion;
        const char* language;
        const char* manufacturer;
    };
    const Case cases[] = {
        {"zh-Hans;en", 13, "zh-CN", "Vexli iOS"},
        {"zh-Hant-HK", 13, "zh-TW", "Vexli iOS"},
        {"pt-BR;en", 10, "pt", "Vexli iOS"},
        {"ar;en", 9, "xu", "Vexli iOS"},
        {"", 8, "en", "Tarvonelle iOS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages);
        restart();
        startCore([&](coreplayer::PlayerAvmSettings& s) {
            s.device.languages = c.languages;
            s.swfVersion = c.swfVersion;
        });
        loadMovie("DeviceFacts");
        frames(1);
        const std::string out = joined();
        EXPECT_NE(out.find(std::string("\n") + c.manufacturer + "\n" + c.language + " "), std::string::npos) << out;
    }
}

} // namespace
} // namespace bridgeTest
