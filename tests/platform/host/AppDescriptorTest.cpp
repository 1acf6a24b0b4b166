/*
 * Checks the way from an application descriptor to the settings a player reads: infoForDescriptor
 * turns descriptor XML into an InfoPlist, and CTAppDescriptor answers its getters from that plist.
 * The first tests build plists by hand with plistOf, so a wrong default or conversion shows
 * without the packer being involved. Later ones start from XML text, or from files in a temporary
 * folder when a whole bundle is written. The plist text format and the small XML reader under it
 * have tests of their own. Where an error text is checked, a fragment is compared, so the wording
 * around that fragment may change.
 */
#include "platform/host/AppDescriptor.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <filesystem>

#include "HostTestDir.h"
#include "platform/host/BundlePacker.h"
#include "platform/host/MiniXml.h"

namespace qelhost {
namespace {

// A test names just the keys it is about; every other key stays missing and takes part through its
// default.
InfoPlist plistOf(std::initializer_list<std::pair<const char*, PlistValue>> entries) {
    InfoPlist p;
    for (const auto& e : entries) p.set(e.first, e.second);
    return p;
}

// With an empty plist the movie path is put together from the other two arguments: folder
// "Game.app" and name "Game" give "Game.app/Game.swf". No device model is passed either, and the
// result counts as a pad, which the launch image tests below rely on when they leave the model
// out.
TEST(AppDescriptor, DefaultsWhenKeysAreMissing) {
    CTAppDescriptor d(InfoPlist(), "Game.app", "Game");
    EXPECT_EQ(d.initialWindowContent(), "Game.app/Game.swf");
    EXPECT_EQ(d.initialWindowTitle(), "TestApp");
    EXPECT_EQ(d.version(), "1.0");
    EXPECT_EQ(d.namespaceURI(), "http://ns.vexli.com/qel/application/2.7");
    EXPECT_EQ(d.appID(), "com.vexli.qel.TestApp");
    EXPECT_EQ(d.renderMode(), "auto");
    EXPECT_EQ(d.softKeyboardBehavior(), "pan");
    EXPECT_EQ(d.displayMode(), "standard");
    EXPECT_FALSE(d.debugHost());
    EXPECT_FALSE(d.debugMode());
    // Unlike the debug flags above, full screen is on when its key is missing. KeyReadings covers
    // the key being present and false.
    EXPECT_TRUE(d.wantsFullScreen());
    EXPECT_EQ(d.maxSWFMajorVersion(), 17);
    // -1 lies outside the range of port numbers, so a missing key cannot be mistaken for a port.
    EXPECT_EQ(d.incomingDebugPort(), -1);
    EXPECT_FALSE(d.wantsLandscape());
    EXPECT_FALSE(d.wantsPortrait());
    EXPECT_FALSE(d.hasDefaultOrientation());
    EXPECT_FALSE(d.extensions());
    EXPECT_TRUE(d.isPadDevice());
    EXPECT_FALSE(d.initialWindowVisible());
}

// The stored type often differs from the type a getter returns: a version and a port arrive as
// strings, a flag as the string "YES" and another as an integer. The getters convert, so a plist
// written by hand in either form gives the same answer.
TEST(AppDescriptor, KeyReadings) {
    CTAppDescriptor d(plistOf({{"CTMaxSWFMajorVersion", PlistValue::string("10")},
                               {"UIInterfaceOrientation", PlistValue::string("UIInterfaceOrientationLandscapeRight")},
                               {"UIStatusBarHidden", PlistValue::boolean(false)},
                               {"DebugMode", PlistValue::string("YES")},
                               {"incomingDebugPort", PlistValue::string("  7936xyz")},
                               {"CTTextureUploadTracking", PlistValue::integer(5)},
                               {"Extensions", PlistValue::array({"a.b", "c.d"})}}),
                      "X.app", "X", "iPhone");
    EXPECT_EQ(d.maxSWFMajorVersion(), 10);
    EXPECT_TRUE(d.wantsLandscape());
    EXPECT_FALSE(d.wantsPortrait());
    EXPECT_TRUE(d.hasDefaultOrientation());
    EXPECT_FALSE(d.wantsFullScreen()); // present and false: not the default
    EXPECT_TRUE(d.debugMode());
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 7936xyz" is 7936 and not an error.
    EXPECT_EQ(d.incomingDebugPort(), 7936);
    // The stored 5 comes back as 1: the getter reduces the number to a flag instead of handing it
    // through.
    EXPECT_EQ(d.wantsTextureUploadTracking(), 1);
    // An assertion, not an expectation, because the next line dereferences the result.
    ASSERT_TRUE(d.extensions());
    EXPECT_EQ(d.extensions()->size(), 2u);
    EXPECT_FALSE(d.isPadDevice());
}

// Text follows two separate rules. The boolean is decided by the first character left after
// blanks, a sign and leading zeros: "  +0012" gets to a 1 and is true, "00" runs out and is false,
// "t" and "Yes please" are true by their letter. The integer takes leading digits, so "Yes please"
// is 0 although its boolean is true. Numbers beyond 32 bits are clamped, not wrapped: 99999999999
// reads as INT32_MAX and its negative as INT32_MIN.
TEST(AppDescriptor, BrokenValuesReadTheFoundationWay) {
    struct Case {
        const char* text;
        bool boolean;
        int32_t integer;
    } cases[] = {
        {"abc", false, 0},   {"", false, 0},         {"  +0012", true, 12},     {"t", true, 0},
        {"no", false, 0},    {"-3", true, -3},       {"99999999999", true, INT32_MAX},
        {"00", false, 0},    {"Yes please", true, 0}, {"-99999999999", true, INT32_MIN},
    };
    for (const Case& c : cases) {
        PlistValue v = PlistValue::string(c.text);
        EXPECT_EQ(v.boolValue(), c.boolean) << c.text;
        EXPECT_EQ(v.intValue(), c.integer) << c.text;
    }
}

// The plain key loses its extension, "Splash.png" becoming "Splash", and a missing key gives
// "Default".
TEST(AppDescriptor, LaunchImageNames) {
    CTAppDescriptor plain(plistOf({{"UILaunchImageFile", PlistValue::string("Splash.png")}}), "A.app", "A", "iPhone");
    EXPECT_EQ(plain.launchImageFileBase(), "Splash");
    CTAppDescriptor pad(plistOf({{"UILaunchImageFile", PlistValue::string("Splash.png")},
                                 {"UILaunchImageFile~ipad", PlistValue::string("PadSplash.png")}}));
    // On a pad the key ending in "~ipad" wins over the plain one, and its value keeps the
    // extension.
    EXPECT_EQ(pad.launchImageFileBase(), "PadSplash.png");
    EXPECT_EQ(CTAppDescriptor(InfoPlist()).launchImageFileBase(), "Default");
    // The model is compared with case: "iPod touch" has no suffix, while "iPod Touch" on the next
    // line gives "ipod".
    EXPECT_FALSE(CTAppDescriptor(InfoPlist(), "A", "A", "iPod touch").deviceModelSuffix());
    EXPECT_EQ(*CTAppDescriptor(InfoPlist(), "A", "A", "iPod Touch").deviceModelSuffix(), "ipod");
}

// The launch image by device, descriptor orientation and the files the
// bundle holds: the named image, the fallbacks and the turn it is shown at.
TEST(AppDescriptor, LaunchImageChoice) {
    using Image = CTAppDescriptor::LaunchImage;
    const PlistValue autoOrients = PlistValue::boolean(true);
    // Table rows keep the address of this value and the next, so both must live as long as the
    // table.
    const PlistValue right = PlistValue::string("UIInterfaceOrientationLandscapeRight");
    const PlistValue left = PlistValue::string("UIInterfaceOrientationLandscapeLeft");
    struct Case {
        const char* model;
        const PlistValue* orientation; // "UIInterfaceOrientation", or none
        bool autoOrients;
        // The names the bundle is said to hold. The lookup below answers from this list, so no
        // image has to exist on disk.
        std::vector<std::string> files;
        int32_t device;
        // The file name with the turn it is shown at, where 0 means unturned; no value when the
        // bundle has no image to offer.
        std::optional<Image> image;
    } cases[] = {
        // Other devices than a pad: the plain default image as it is.
        {"iPhone", nullptr, true, {"Default.png", "Default-Portrait.png"}, 3, Image{"Default.png", 0}},
        {"iPhone", nullptr, false, {}, 1, std::nullopt},
        // The descriptor's orientation names the image, turned right for landscape.
        {"iPad", &right, false, {"Default-LandscapeRight.png", "Default.png"}, 1, Image{"Default-LandscapeRight.png", 3}},
        // Without it: "Landscape", else the default image, turned right while the device stands upright.
        {"iPad", &right, false, {"Default.png"}, 1, Image{"Default.png", 3}},
        {"iPad", &right, false, {"Default.png", "Default-Landscape.png"}, 3, Image{"Default-Landscape.png", 0}},
        // Auto-orienting: the device's orientation picks, with its fallbacks and turns.
        {"iPad", nullptr, true, {"Default-Portrait.png", "Default-Landscape.png"}, 3, Image{"Default-Landscape.png", 3}},
        {"iPad", nullptr, true, {"Default-Portrait.png", "Default-Landscape.png"}, 4, Image{"Default-Landscape.png", 2}},
        {"iPad", nullptr, true, {"Default-Portrait.png"}, 2, Image{"Default-Portrait.png", 1}},
        {"iPad", nullptr, true, {"Default-Portrait.png"}, 1, Image{"Default-Portrait.png", 0}},
        // No landscape image at all: the portrait rule's fallback, the default image.
        {"iPad", nullptr, true, {"Default.png"}, 4, Image{"Default.png", 0}},
        // A default orientation the bundle has no image for: the device's
        // image, turned down for a landscape wish.
        {"iPad", &left, true, {"Default-Landscape.png"}, 4, Image{"Default-Landscape.png", 1}},
        {"iPad", nullptr, false, {}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " device " + std::to_string(c.device) + " files " +
                     std::to_string(c.files.size()));
        InfoPlist info;
        // Keys are left out unless the row asks for them, so the rules for a missing orientation
        // are exercised as well as those for a given one.
        if (c.orientation) info.set("UIInterfaceOrientation", *c.orientation);
        if (c.autoOrients) info.set("CTAutoOrients", autoOrients);
        CTAppDescriptor d(info, "A.app", "A", c.model);
        // The descriptor asks this for each name it considers. The match is exact, case included,
        // so a row passes only if the candidate name is spelled as in the list.
        auto has = [&](const std::string& name) {
            return std::find(c.files.begin(), c.files.end(), name) != c.files.end();
        };
        // Name and turn are compared together, as is an empty result. With both images in an
        // auto-orienting bundle, devices 3 and 4 pick the same landscape file but at turns 3 and
        // 2, so checking the name alone would miss a mix-up.
        EXPECT_EQ(d.currentLaunchImage(c.device, has), c.image);
    }
    // With a default orientation, the first image for a turned device is
    // turned by the wish, later ones are shown as they are.
    InfoPlist info;
    info.set("UIInterfaceOrientation", left);
    // One object has to serve both calls below, because it remembers between calls that a first
    // image was already handed out.
    CTAppDescriptor pad(info, "A.app", "A", "iPad");
    auto has = [](const std::string& name) { return name == "Default-LandscapeLeft.png"; };
    // The arguments of the two calls are identical and the turn still goes from 1 to 0. Swapping
    // the lines, or giving each its own descriptor, would break the test.
    EXPECT_EQ(pad.defaultImageForDeviceOrientation(4, 4, has), (Image{"Default-LandscapeLeft.png", 1}));
    EXPECT_EQ(pad.defaultImageForDeviceOrientation(4, 4, has), (Image{"Default-LandscapeLeft.png", 0}));
}

// The version is looked up as a whole, so the three-part 1.5.1 has an entry of its own. Anything
// not in the table gives 1, the lowest, even a version such as 9.9 that is higher than those
// known.
TEST(AppDescriptor, NamespaceApiVersions) {
    EXPECT_EQ(apiVersionForNamespace("http://ns.vexli.com/qel/application/3.4"), 23);
    EXPECT_EQ(apiVersionForNamespace("http://ns.vexli.com/qel/application/1.5.1"), 4);
    EXPECT_EQ(apiVersionForNamespace("http://ns.vexli.com/qel/application/9.9"), 1);
    EXPECT_EQ(apiVersionForNamespace("urn:other"), 1);
}

TEST(AppDescriptor, SwfVersionApiVersions) {
    // Both ends are held: 6 gives the same 1 as 9, and 40 the same 23 as 17. An unknown high SWF
    // version thus gets the newest API, the opposite of an unknown namespace above.
    const std::pair<int, int32_t> cases[] = {{6, 1}, {9, 1}, {10, 9}, {11, 11}, {12, 13}, {13, 15}, {16, 21}, {17, 23}, {40, 23}};
    for (const auto& [swf, api] : cases) EXPECT_EQ(apiVersionForSwfVersion(swf), api) << "SWF " << swf;
}

// The string and one array item hold markup characters, so the values come back equal only if
// serialize escapes them and parse undoes it.
TEST(InfoPlist, RoundTripAndErrors) {
    InfoPlist p = plistOf({{"S", PlistValue::string("a<b&\"c\"")},
                           {"B", PlistValue::boolean(true)},
                           {"I", PlistValue::integer(-42)},
                           {"A", PlistValue::array({"x", "y&z"})}});
    std::string error;
    auto back = InfoPlist::parse(p.serialize(), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->find("S")->text, "a<b&\"c\"");
    EXPECT_TRUE(back->find("B")->flag);
    EXPECT_EQ(back->find("I")->number, -42);
    EXPECT_EQ(back->find("A")->items, (std::vector<std::string>{"x", "y&z"}));

    struct Bad {
        const char* text;
        const char* message;
    } bad[] = {
        {"<plist><dict><key>a</key><string>x</dict></plist>", "line 1"},
        {"<plist><dict><key>a</key></dict></plist>", "key"},
        {"<plist><array/></plist>", "dictionary"},
        {"<plist><dict><key>a</key><date>x</date></dict></plist>", "unsupported"},
        {"<plist>\n<dict>\n<key>a</key>\n<string>&bogus;</string></dict></plist>", "line 4"},
        {"", "no root"},
    };
    for (const Bad& b : bad) {
        std::string err;
        EXPECT_FALSE(InfoPlist::parse(b.text, err)) << b.text;
        EXPECT_NE(err.find(b.message), std::string::npos) << b.text << " -> " << err;
    }
}

// One document covers what the reader must decode: a namespace prefix dropped from the local name,
// an attribute in single quotes, and character references in both forms, where 65 is "A" and
// hexadecimal 42 is "B".
TEST(MiniXml, ReadsWhatDescriptorsUse) {
    auto r = parseXml("<?xml version=\"1.0\"?>\n<!-- c -->\n<a:root xmlns:a=\"u\" k='v &amp; w'>"
                      "<x>one &#65;&#x42;</x><![CDATA[<raw>]]><y/></a:root>");
    ASSERT_TRUE(r.root) << r.error;
    EXPECT_EQ(r.root->localName(), "root");
    EXPECT_EQ(*r.root->attribute("k"), "v & w");
    EXPECT_EQ(r.root->child("x")->text, "one AB");
    // CDATA ends up in the text of the element around it with its angle brackets kept as
    // characters, and the text of the child <x> is not mixed in.
    EXPECT_EQ(r.root->text, "<raw>");
    EXPECT_TRUE(r.root->child("y"));
    std::string deep;
    // A hundred elements are opened and none is closed; the reader has to give up without a root.
    for (int i = 0; i < 100; ++i) deep += "<d>";
    EXPECT_FALSE(parseXml(deep).root);
    // An entity declared by the document itself is not expanded: the whole document is refused.
    EXPECT_FALSE(parseXml("<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>").root);
    EXPECT_FALSE(parseXml("<a></b>").root);
    // Character 0 is not allowed in XML, not even as a reference.
    EXPECT_FALSE(parseXml("<a>&#0;</a>").root);
}

// DescriptorKeys and WritesTheBundleFolder both use this text, so a change here moves the
// expectations of both. The CDATA part holds plist markup, which the XML reader passes on as plain
// characters; its keys get into the plist only because the packer reads that text a second time.
constexpr const char* kDescriptor =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<application xmlns=\"http://ns.vexli.com/qel/application/3.4\">\n"
    "  <id>com.example.hello</id>\n  <versionNumber>2.1</versionNumber>\n"
    "  <initialWindow>\n    <content>hello.swf</content>\n    <title>Hello</title>\n"
    "    <aspectRatio>portrait</aspectRatio>\n    <autoOrients>true</autoOrients>\n"
    "    <fullScreen>false</fullScreen>\n  </initialWindow>\n"
    "  <iPhone><InfoAdditions><![CDATA[<key>UIApplicationExitsOnSuspend</key><true/>"
    "<key>CTMaxSWFMajorVersion</key><string>11</string>]]></InfoAdditions></iPhone>\n"
    "</application>\n";

TEST(BundlePacker, DescriptorKeys) {
    InfoPlist info;
    std::string content, error;
    ASSERT_TRUE(infoForDescriptor(kDescriptor, info, content, error)) << error;
    EXPECT_EQ(content, "hello.swf");
    // Reading the packed plist through CTAppDescriptor shows that the packer writes the very keys
    // the getters look up, which a check of key names alone would not.
    CTAppDescriptor d(info);
    EXPECT_EQ(d.appID(), "com.example.hello");
    EXPECT_EQ(d.version(), "2.1");
    // A name given by the descriptor comes back as it stands, where the missing-key default is
    // built from folder and executable name.
    EXPECT_EQ(d.initialWindowContent(), "hello.swf");
    EXPECT_EQ(d.initialWindowTitle(), "Hello");
    EXPECT_EQ(d.namespaceURI(), "http://ns.vexli.com/qel/application/3.4");
    EXPECT_TRUE(d.wantsPortrait());
    EXPECT_TRUE(d.autoOrients());
    EXPECT_FALSE(d.wantsFullScreen());
    EXPECT_TRUE(d.exitsOnSuspend());
    // This comes from the CDATA additions and replaces the default of 17.
    EXPECT_EQ(d.maxSWFMajorVersion(), 11);
}

// The root's namespace is the one its own prefix names, as the runtime's
// XML reads it: a prefixed descriptor packs like the plain one, and a
// default namespace beside a prefix naming another one does not count.
TEST(BundlePacker, RootNamespaceThroughItsPrefix) {
    const std::string ns = "http://ns.vexli.com/qel/application/3.4";
    // The children carry the prefix too, so the packer has to find <id> and <content> by local
    // name.
    const std::string body = "<q:id>p.x</q:id><q:initialWindow><q:content>m.swf</q:content></q:initialWindow>";
    struct Case {
        std::string text;
        bool packs;
    } cases[] = {
        {"<q:application xmlns:q=\"" + ns + "\">" + body + "</q:application>", true},
        {"<q:application xmlns:q=\"" + ns + "\" xmlns=\"urn:x\">" + body + "</q:application>", true},
        {"<q:application xmlns=\"" + ns + "\" xmlns:q=\"urn:x\">" + body + "</q:application>", false},
        {"<q:application xmlns=\"" + ns + "\">" + body + "</q:application>", false},
    };
    for (const Case& c : cases) {
        InfoPlist info;
        std::string content, error;
        EXPECT_EQ(infoForDescriptor(c.text, info, content, error), c.packs) << c.text << " -> " << error;
        if (!c.packs) {
            // The reason is checked as well, so that a row refused for something else, such as an
            // <id> not found, does not pass by accident.
            EXPECT_NE(error.find("namespace"), std::string::npos) << c.text << " -> " << error;
            continue;
        }
        CTAppDescriptor d(info);
        EXPECT_EQ(d.namespaceURI(), ns) << c.text;
        EXPECT_EQ(d.appID(), "p.x") << c.text;
        EXPECT_EQ(content, "m.swf") << c.text;
    }
}

// A window without <fullScreen> keeps its status bar: the key is written
// false (a missing key would read as hidden); "true" hides it.
TEST(BundlePacker, FullScreenOnlyWhenAsked) {
    // Both elements are left open here; the loop adds the window setting and the closing tags.
    const std::string head = "<application xmlns=\"http://ns.vexli.com/qel/application/3.4\"><id>a.b</id>"
                             "<initialWindow><content>m.swf</content>";
    for (auto [window, hidden] : {std::pair<const char*, bool>{"", false}, {"<fullScreen>true</fullScreen>", true},
                                  {"<fullScreen>no</fullScreen>", false}}) {
        InfoPlist info;
        std::string content, error;
        ASSERT_TRUE(infoForDescriptor(head + window + "</initialWindow></application>", info, content, error)) << error;
        // Checked before the getter, so that a failure tells a key that was not written from one
        // written with the wrong value.
        ASSERT_NE(info.find("UIStatusBarHidden"), nullptr) << window;
        EXPECT_EQ(CTAppDescriptor(info).wantsFullScreen(), hidden) << window;
    }
}

// <depthAndStencil> reaches the player as -1 (absent), 0 or 1.
TEST(BundlePacker, DepthAndStencilWhenGiven) {
    const std::string head = "<application xmlns=\"http://ns.vexli.com/qel/application/3.4\"><id>a.b</id>"
                             "<initialWindow><content>m.swf</content>";
    // Three states are kept apart: with no element the result is -1, with "false" it is 0.
    // <fullScreen> above makes no such difference. The first entry spells out the pair type, which
    // the braced entries after it take over.
    for (auto [window, value] : {std::pair<const char*, int32_t>{"", -1}, {"<depthAndStencil>true</depthAndStencil>", 1},
                                 {"<depthAndStencil>false</depthAndStencil>", 0}}) {
        InfoPlist info;
        std::string content, error;
        ASSERT_TRUE(infoForDescriptor(head + window + "</initialWindow></application>", info, content, error)) << error;
        EXPECT_EQ(CTAppDescriptor(info).depthAndStencil(), value) << window;
    }
}

// The rows also fix the order of the checks. The "urn:x" row lacks a window as well, yet the
// namespace is reported; the <app> row has no <id>, yet the root name is. The last two paths would
// lead out of the bundle folder, one through its parent and one as an absolute path.
TEST(BundlePacker, BadDescriptors) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"<application", "well-formed"},
        {"<app xmlns=\"http://ns.vexli.com/qel/application/3.4\"/>", "<application>"},
        {"<application xmlns=\"urn:x\"><id>a</id></application>", "namespace"},
        {"<application xmlns=\"http://ns.vexli.com/qel/application/3.4\"><initialWindow><content>a.swf</content></initialWindow></application>", "<id>"},
        {"<application xmlns=\"http://ns.vexli.com/qel/application/3.4\"><id>a</id></application>", "<content>"},
        {"<application xmlns=\"http://ns.vexli.com/qel/application/3.4\"><id>a</id><initialWindow><content>../up.swf</content></initialWindow></application>", "inside the bundle"},
        {"<application xmlns=\"http://ns.vexli.com/qel/application/3.4\"><id>a</id><initialWindow><content>/abs.swf</content></initialWindow></application>", "inside the bundle"},
    };
    for (const Case& c : cases) {
        InfoPlist info;
        std::string content, error;
        EXPECT_FALSE(infoForDescriptor(c.text, info, content, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(BundlePacker, WritesTheBundleFolder) {
    test::TempDir dir;
    dir.write("application.xml", kDescriptor);
    // The hexadecimal escape ends at the first dot, so the file is "FWS", a byte of value 10 and
    // four dots. The same literal is compared again after each way of packing.
    dir.write("hello.swf", "FWS\x0a....");
    PackResult r = packBundle(dir.file("application.xml"), dir.path(), dir.file("out"));
    ASSERT_TRUE(r.ok) << r.error;
    // The descriptor is carried over byte for byte, not written anew from what was parsed.
    EXPECT_EQ(test::readAll(dir.file("out/META-INF/QEL/application.xml")), kDescriptor);
    EXPECT_EQ(test::readAll(dir.file("out/hello.swf")), "FWS\x0a....");
    std::string error;
    auto info = InfoPlist::parse(test::readAll(dir.file("out/Info.plist")), error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->find("CFBundleIdentifier")->text, "com.example.hello");

    // The descriptor is good, but the folder given for the movie does not hold hello.swf, so
    // packing fails on the movie.
    PackResult missing = packBundle(dir.file("application.xml"), dir.file("nowhere"), dir.file("out2"));
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("movie not found"), std::string::npos);

    PackResult bare = packBareMovie(dir.file("hello.swf"), dir.file("bare"));
    ASSERT_TRUE(bare.ok) << bare.error;
    auto bareInfo = InfoPlist::parse(test::readAll(dir.file("bare/Info.plist")), error);
    ASSERT_TRUE(bareInfo);
    EXPECT_EQ(bareInfo->find("CTInitialWindowContent")->text, "hello.swf");
    // No descriptor was handed in, so packBareMovie has to supply one itself for the bundle to
    // have the same layout.
    EXPECT_TRUE(std::filesystem::exists(dir.file("bare/META-INF/QEL/application.xml")));
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("bare/hello.swf")));

    // The third argument asks for a symbolic link to the movie; left out, as above, the movie is
    // copied. Reading through the link must still give the movie's bytes.
    PackResult linked = packBareMovie(dir.file("hello.swf"), dir.file("linked"), true);
    ASSERT_TRUE(linked.ok) << linked.error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("linked/hello.swf")));
    EXPECT_EQ(test::readAll(dir.file("linked/hello.swf")), "FWS\x0a....");
    // A symbolic link can be created for a target that does not exist, so a missing movie has to
    // be noticed before linking.
    EXPECT_FALSE(packBareMovie(dir.file("none.swf"), dir.file("none"), true).ok);
}

} // namespace
} // namespace qelhost
