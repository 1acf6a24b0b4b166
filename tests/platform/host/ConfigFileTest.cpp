/*
 * Pins how configuration text becomes ConfigSettings. parseConfigBuffer takes the text and a key
 * handler, for the user, the system or the device maker's file, and the handler stores what it
 * recognises in the settings. readConfigFile puts byte order mark handling in front of that, and
 * readConfigFiles runs the files of a folder over one settings object, so their order and the
 * debugger mode decide which value stays. Many rows hold values that look valid but are not read
 * that way, so a more lenient parser would fail here.
 */
#include "platform/host/ConfigFile.h"

#include <gtest/gtest.h>

#include "HostTestDir.h"
#include "platform/host/HostFiles.h"

namespace qelhost {
namespace {

// Starts from fresh settings on each call, so whatever the text does not set still has its
// default.
ConfigSettings parseWith(ConfigKeyHandler handler, const std::string& text) {
    ConfigSettings s;
    parseConfigBuffer(text.c_str(), text.size(), handler, s);
    return s;
}

// The key ignores case, the value does not. A value is true when it begins with "1", "yes" or
// "true" in lower case, so "10" and "yesterday" count and "Yes" and "TRUE" do not. Blanks before
// the equals sign and a second equals sign are skipped, but a tab before it spoils the key.
TEST(ConfigFile, BooleanValuesAndKeyCase) {
    struct Case {
        const char* line;
        bool expected;
    } cases[] = {
        {"TraceOutputFileEnable=1", true},          {"tRaCeOuTpUtFiLeEnAbLe = yes", true},
        {"TraceOutputFileEnable = Yes", false},     {"TraceOutputFileEnable=TRUE", false},
        {"TraceOutputFileEnable=10", true},         {"TraceOutputFileEnable=yesterday", true},
        {"TraceOutputFileEnable = = true", true},   {"TraceOutputFileEnable\t=1", false},
        {"TraceOutputFileEnable", false},           {"TraceOutputFileEnable=on", false},
    };
    for (const Case& c : cases) {
        ConfigSettings s = parseWith(applyUserConfigKey, c.line);
        EXPECT_EQ(s.TraceOutputFileEnable != 0, c.expected) << c.line;
    }
}

TEST(ConfigFile, CommentsAndLinesWithoutKeys) {
    // A hash matters at the start of a line, after blanks. The "x#" line is dropped because no key
    // begins that way, while a hash behind a value does no harm. The line without a key must not
    // disturb those after it, and the last one ends in a carriage return that must not get into
    // the value.
    ConfigSettings s = parseWith(applySystemConfigKey,
                                 "   # FullScreenDisable=1\n"
                                 "x#AVHardwareDisable=1\n"
                                 "  = 12 ==\n"
                                 "   LocalFileReadDisable=1 # a value with a hash\n"
                                 "DisableSockets=1\r\n");
    EXPECT_FALSE(s.FullScreenDisable);
    EXPECT_FALSE(s.AVHardwareDisable);
    EXPECT_TRUE(s.LocalFileReadDisable);
    EXPECT_TRUE(s.DisableSockets);
}

// Some keys begin with the whole name of another. If PolicyFileLog were tried before
// PolicyFileLogAppend, the first line would set the wrong flag.
TEST(ConfigFile, PrefixOrderDecidesTheKey) {
    ConfigSettings a = parseWith(applyUserConfigKey, "PolicyFileLogAppend=1\n");
    EXPECT_TRUE(a.PolicyFileLogAppend);
    EXPECT_FALSE(a.PolicyFileLog);
    ConfigSettings b = parseWith(applyUserConfigKey, "AS3AutoStartSampling=1\nAS3Sampling=0\n");
    EXPECT_TRUE(b.AS3AutoStartSampling);
    EXPECT_FALSE(b.AS3Sampling);
    ConfigSettings c = parseWith(applyUserConfigKey, "TTEShowFontFallbackColor=00ff00\nTTEShowFontFallbackEnable=1\n");
    // The colour is read as hexadecimal without any prefix.
    EXPECT_EQ(c.TTEShowFontFallbackColor, 0x00ff00);
    EXPECT_TRUE(c.TTEShowFontFallbackEnable);
}

TEST(ConfigFile, NumbersStringsAndLists) {
    ConfigSettings s = parseWith(applySystemConfigKey,
                                 "AS3JIT=1\nScriptStuckTimeout=15\nLocalStorageLimit=9\nLegacyDomainMatching=1\n"
                                 "FileUploadEnabledDomain=a.example\nFileUploadEnabledDomain=B.example  \n"
                                 "ProductDisabled=Alpha\nProductDisabled=BETA\nProductDownloadBaseUrl=http://x/\n"
                                 "ProductDownloadBaseUrl=[y]http://y/\nCacheSizeMethods=70000\nEnableFileLogging=4\n"
                                 "SettingsHost=evil.example\nAutoUpdateInterval=\n");
    EXPECT_EQ(s.avm.executionMode, 0);
    // The file gives seconds and the setting holds milliseconds: 15 becomes 15000.
    EXPECT_EQ(s.ScriptStuckTimeoutMs, 15000);
    EXPECT_EQ(s.LocalStorageLimit, 0); // out of range: ignored
    EXPECT_EQ(s.LegacyDomainMatching, 3);
    ASSERT_EQ(s.FileUploadEnabledDomain.size(), 2u);
    EXPECT_EQ(s.FileUploadEnabledDomain[0], "B.example"); // newest first, trailing blanks gone
    // The lookup ignores case, and a null name is answered with false.
    EXPECT_TRUE(isUploadDomainEnabled(s, "a.EXAMPLE"));
    EXPECT_FALSE(isUploadDomainEnabled(s, nullptr));
    // Repeated keys add up, in lower case and in file order, unlike the upload domains above.
    EXPECT_EQ(s.ProductDisabled, "alpha,beta");
    // An address without a bracketed tag is filed under "[default]"; the next one is appended, not
    // put in its place.
    EXPECT_EQ(s.ProductDownloadBaseUrl, "[default]http://x/[y]http://y/");
    // The field has 16 bits, so 70000 is stored as 70000 - 65536 = 4464.
    EXPECT_EQ(s.avm.cacheMethods, static_cast<uint16_t>(70000));
    EXPECT_EQ(s.logCategoryMask, 4u);
    EXPECT_EQ(s.settingsPageUrl, "https://www.vexli.com/tevixplayer/"); // a foreign host is refused
    EXPECT_EQ(s.AutoUpdateInterval, 0); // an empty value reads 0

    ConfigSettings host = parseWith(applySystemConfigKey, "SettingsHost=settings.vexli.com\n");
    // An accepted host changes both addresses, and the root one has no closing slash.
    EXPECT_EQ(host.settingsPageUrl, "https://settings.vexli.com/tevixplayer/");
    EXPECT_EQ(host.settingsRootUrl, "https://settings.vexli.com");
}

// AS3Verbose: a true value turns every category on; anything else is kept,
// to its line end, for the VM's category parser.
TEST(ConfigFile, VerboseValueIsAllOrAList) {
    const struct {
        const char* text;
        uint32_t flags;
        const char* list;
    } cases[] = {
        {"AS3Verbose=yes\n", 0xFFFFFFFFu, ""},
        {"AS3Verbose = 1\n", 0xFFFFFFFFu, ""},
        {"as3verbose=true\r\n", 0xFFFFFFFFu, ""},
        {"AS3Verbose=TRUE\n", 0, "TRUE"}, // the true words are lower case
        {"AS3Verbose=interp,memstats  \r\nAS3Trace=1\n", 0, "interp,memstats"},
        {"AS3Verbose=0\n", 0, "0"},
        {"AS3Verbose=\n", 0, ""},
    };
    for (const auto& c : cases) {
        ConfigSettings s = parseWith(applySystemConfigKey, c.text);
        // Flags and list exclude each other: a true word sets all 32 bits and leaves the list
        // empty, any other value leaves the flags at 0. That includes "0", which is kept as list
        // text. Blanks and the carriage return at the end are cut off.
        EXPECT_EQ(s.avm.verboseFlags, c.flags) << c.text;
        EXPECT_EQ(s.avm.verboseList, c.list) << c.text;
    }
}

TEST(ConfigFile, DeviceMakerFile) {
    std::vector<std::string> unknown;
    ConfigSettings s;
    // Has to be in place before the text is parsed, since the handler reports through it.
    s.unknownOemKey = [&](const std::string& line) { unknown.push_back(line); };
    std::string text = "HeapSoftLimit=4096\nHeapHardLimit=100\nGPUMinSizePixels=-5\nVendorKey=7\n";
    parseConfigBuffer(text.c_str(), text.size(), applyOemConfigKey, s);
    EXPECT_EQ(s.HeapSoftLimitBlocks, 0u);
    // The number is multiplied by 256, giving 25600 blocks, while the 4096 of the soft limit above
    // is not taken and leaves 0.
    EXPECT_EQ(s.HeapHardLimitBlocks, 100u * 256u);
    EXPECT_EQ(s.GPUMinSizePixels, 0);
    // Known keys with unusable values, such as the soft limit, are not reported as unknown.
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0], "VendorKey=7");
}

TEST(ConfigFile, FilesInOrderAndTheUserFileOnlyInDebuggerMode) {
    test::TempDir dir;
    dir.write("qz.cfg", "DisableIncrementalGC=0\nMaxWarnings=7\n");
    dir.write("qzs.cfg", "DisableIncrementalGC=1\nAssetCacheSize=100\n");
    dir.write("oem.cfg", "AssetCacheSize=300\n");
    CTFileManager files(dir.path());
    for (bool debug : {false, true}) {
        ConfigSettings s;
        // Must be set before the files are read, as it decides whether qz.cfg counts: MaxWarnings
        // is 7 with it and stays at 100 without.
        s.debuggerMode = debug;
        readConfigFiles(s, files, dir.path());
        EXPECT_EQ(s.MaxWarnings, debug ? 7 : 100);
        EXPECT_FALSE(s.gc.incremental); // the system file wins
        EXPECT_EQ(s.AssetCacheSize, 100);
        EXPECT_EQ(s.configFolder, dir.path());
    }
    // The two sizes change places and the result is again 100, so the maker's file can lower the
    // system's value but not raise it.
    dir.write("qzs.cfg", "AssetCacheSize=300\n");
    dir.write("oem.cfg", "AssetCacheSize=100\n");
    ConfigSettings lowered;
    readConfigFiles(lowered, files, dir.path());
    EXPECT_EQ(lowered.AssetCacheSize, 100);
}

TEST(ConfigFile, ByteOrderMarks) {
    test::TempDir dir;
    std::string utf16le("\xFF\xFE", 2);
    for (char c : std::string("DisableSockets=1\n")) {
        // Low byte first. The zero is added as a single character, because in a string literal it
        // would end the text.
        utf16le += c;
        utf16le += '\0';
    }
    std::string utf16be("\xFE\xFF", 2);
    for (char c : std::string("DisableSockets=1\n")) {
        utf16be += '\0';
        utf16be += c;
    }
    // The UTF-8 mark is a literal of its own because "D" is a hexadecimal digit and would
    // otherwise be taken into the last escape.
    for (const std::string& bytes : {std::string("\xEF\xBB\xBF") + "DisableSockets=1\n", utf16le, utf16be}) {
        ConfigSettings s;
        ASSERT_TRUE(readConfigFile(dir.write("qzs.cfg", bytes), applySystemConfigKey, s));
        EXPECT_TRUE(s.DisableSockets);
    }
    ConfigSettings missing;
    // A file that is not there is reported by the return value.
    EXPECT_FALSE(readConfigFile(dir.file("absent.cfg"), applySystemConfigKey, missing));
}

// Letters, digits, dots, hyphens and underscores pass. A slash, a blank or two leading dots refuse
// the whole name and leave the setting empty, so the trace file cannot be pointed at another
// folder.
TEST(ConfigFile, TraceFileNameRules) {
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {{"mytrace.txt", "mytrace.txt"}, {"a/b.txt", ""}, {"..x", ""}, {"sp ace", ""}, {"ok-1_2.log", "ok-1_2.log"}};
    for (const Case& c : cases) {
        ConfigSettings s = parseWith(applyUserConfigKey, std::string("TraceOutputFileName=") + c.value + "\n");
        EXPECT_EQ(s.traceFileName, c.expected) << c.value;
    }
}

} // namespace
} // namespace qelhost
