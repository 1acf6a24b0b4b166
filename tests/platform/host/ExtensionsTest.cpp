/*
 * Builds extension folders in a temporary directory and checks which platform entry
 * chooseExtensionPlatforms picks, what readExtensionDescriptors returns, and how
 * CTExtensionDescriptor::parse finds the root element's namespace. The two helpers produce the
 * descriptor XML, so both directory readers work on the same folder tree. The namespace test
 * parses strings and touches no files.
 */
#include "platform/host/Extensions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "HostTestDir.h"

namespace qelhost {
namespace {

// The folders have to exist before the write, because TempDir::write opens a plain output stream,
// which creates no directories.
void writeExtension(const test::TempDir& dir, const std::string& id, const std::string& platforms) {
    std::string folder = "META-INF/QEL/extensions/" + id + "/META-INF/QNE";
    std::filesystem::create_directories(dir.file(folder));
    dir.write(folder + "/extension.xml",
              "<extension xmlns=\"http://ns.vexli.com/qel/extension/3.1\"><id>" + id +
                  "</id><versionNumber>1</versionNumber><platforms>" + platforms + "</platforms></extension>");
}

// app picks the element that wraps the library, and the chooser test reads that choice back as
// isAppDeployed.
std::string platform(const std::string& name, const std::string& lib, bool app = true) {
    std::string kind = app ? "applicationDeployment" : "deviceDeployment";
    return "<platform name=\"" + name + "\"><" + kind + "><nativeLibrary>" + lib +
           "</nativeLibrary><initializer>init</initializer><finalizer>fini</finalizer></" + kind + "></platform>";
}

TEST(Extensions, ChoosesThePlatformEntry) {
    test::TempDir dir;
    writeExtension(dir, "a.first", platform("default", "libdefault.a") + platform("iPhone-ARM", "libarm.a"));
    // Both entries are named default; two.a, the later one and the device deployment, is the one
    // expected to be chosen.
    writeExtension(dir, "b.second", platform("default", "one.a") + platform("default", "two.a", false));
    writeExtension(dir, "c.none", platform("Android-ARM", "x.so"));
    std::filesystem::create_directories(dir.file("META-INF/QEL/extensions/d.nofile"));
    dir.write("META-INF/QEL/extensions/e.bad/META-INF/QNE/extension.xml", "");
    std::filesystem::create_directories(dir.file("META-INF/QEL/extensions/e.bad/META-INF/QNE"));
    // The XML breaks off inside id, so e.bad must yield neither a platform choice nor a
    // descriptor.
    dir.write("META-INF/QEL/extensions/e.bad/META-INF/QNE/extension.xml", "<extension><id>");

    // Results follow the order of the requested ids, so b.second comes before a.first. The other
    // five are left out without spoiling the rest: c.none has only an Android-ARM entry, d.nofile
    // has no extension.xml, e.bad does not parse, missing has no folder, and the last id points
    // outside the extensions folder.
    auto infos = chooseExtensionPlatforms(dir.path(), {"b.second", "a.first", "c.none", "d.nofile", "e.bad", "missing", "../a.first"});
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].extensionId, "b.second");
    EXPECT_EQ(infos[0].nativeLibName, "two.a");
    EXPECT_FALSE(infos[0].isAppDeployed);
    EXPECT_EQ(infos[1].extensionId, "a.first");
    // The iPhone-ARM entry is preferred to the default one, although default is listed first.
    EXPECT_EQ(infos[1].nativeLibName, "libarm.a");
    EXPECT_EQ(infos[1].platformName, "iPhone-ARM");
    EXPECT_EQ(infos[1].initializerName, "init");
    EXPECT_EQ(infos[1].finalizerName, "fini");
    EXPECT_TRUE(infos[1].isAppDeployed);

    auto descriptors = readExtensionDescriptors(dir.path(), {"a.first", "e.bad"});
    ASSERT_EQ(descriptors.size(), 1u);
    EXPECT_EQ(descriptors["a.first"].namespaceURI, "http://ns.vexli.com/qel/extension/3.1");
    // The descriptor keeps both platform entries, where the chooser reduced them to one.
    EXPECT_EQ(descriptors["a.first"].platformInfoArray.size(), 2u);
}

// The root's namespace is the one its own prefix names.
TEST(Extensions, RootNamespaceThroughItsPrefix) {
    const std::string ns = "http://ns.vexli.com/qel/extension/3.1";
    struct Case {
        std::string root;
        std::string uri;
    } cases[] = {
        {"e:extension xmlns:e=\"" + ns + "\" xmlns=\"urn:x\"", ns},
        {"e:extension xmlns=\"" + ns + "\" xmlns:e=\"urn:x\"", "urn:x"},
        {"extension xmlns=\"" + ns + "\" xmlns:e=\"urn:x\"", ns},
    };
    for (const Case& c : cases) {
        // The closing tag needs the element name alone, so the root text is cut at its first
        // space, which leaves "e:extension" in the first case.
        const std::string end = c.root.substr(0, c.root.find(' '));
        auto d = CTExtensionDescriptor::parse("<" + c.root + "><id>x.y</id></" + end + ">");
        ASSERT_TRUE(d) << c.root;
        EXPECT_EQ(d->namespaceURI, c.uri) << c.root;
        EXPECT_EQ(d->extensionId, "x.y") << c.root;
    }
}

} // namespace
} // namespace qelhost
