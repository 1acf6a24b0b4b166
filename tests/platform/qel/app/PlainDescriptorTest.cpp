// The descriptor read at start: the host's own read of a plain descriptor
// against the script's read (the descriptor parsed by XML at once and its
// texts taken by the script), over the repository's descriptors and a table
// of edge cases. Both roads must give the start the same answer and leave
// the same texts and, once asked for, the same descriptor; the host's read
// must take the plain ones itself.
#include "platform/qel/app/CTPlayer.h"
#include "platform/qel/app/PlainDescriptor.h"

#include "api/display/ScriptText.h"
#include "gc/GCRoot.h"
#include "platform/host/HostRunLoop.h"
#include "platform/host/HostServices.h"
#include "platform/host/BundlePacker.h"
#include "platform/host/InfoPlist.h"
#include "player/PlayerAvmCore.h"
#include "tests/player/player_fixture.h"
#include "vm/AvmCore.h"
#include "vm/Multiname.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/DataIO.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kNs = "http://ns.vexli.com/qel/application/2.7";

const std::string kFuzzSeed =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<application xmlns=\"http://ns.vexli.com/qel/application/3.4\">"
    "<id>a.b</id><versionNumber>1.0</versionNumber><initialWindow><content>m.swf</content><renderMode>gpu</renderMode>"
    "</initialWindow><extensions><extensionID>x.y</extensionID></extensions><supportedProfiles>mobileDevice"
    "</supportedProfiles><iPhone><InfoAdditions><![CDATA[<key>UIStatusBarHidden</key><true/>]]></InfoAdditions>"
    "</iPhone></application>";

std::string app(const std::string& inside, const std::string& ns = kNs) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<application xmlns=\"" + ns + "\">" + inside +
           "</application>\n";
}

// What one road of the start leaves behind.
struct Facts {
    std::optional<std::string> answer;
    std::string id, versionNumber, version;
    std::string descriptor; // its XML text, "null" when none
    bool operator==(const Facts& o) const {
        return answer == o.answer && id == o.id && versionNumber == o.versionNumber && version == o.version &&
               descriptor == o.descriptor;
    }
};

std::ostream& operator<<(std::ostream& out, const Facts& f) {
    return out << "answer [" << f.answer.value_or("(none)") << "] id [" << f.id << "] versionNumber ["
               << f.versionNumber << "] version [" << f.version << "] descriptor [" << f.descriptor << "]";
}

std::string utf8(const std::u16string& units, coreplayer::PlayerAvmCore& core) {
    return coreplayer::scriptText(core.newStringUTF16(reinterpret_cast<const uint16_t*>(units.data()),
                                                      static_cast<int32_t>(units.size())));
}

class PlainDescriptorRead : public qelplayertest::PlayerFixture {
protected:
    qelhost::HostRunLoop runLoop;
    qelhost::HostEventLog events;

    std::unique_ptr<qelapp::CTPlayer> newPlayer() {
        auto player = std::make_unique<qelapp::CTPlayer>(settings(), runLoop, events);
        EXPECT_TRUE(player->attachScript(false, qelhost::DeviceProfile()));
        return player;
    }

    static skarvel::Atom glueStatic(coreplayer::PlayerAvmCore& core, const char* name) {
        skarvel::Atom cls = core.lookupDefinitionIn(-1, core.internStringUTF8("tevix.events.PlayerGlue"), true);
        skarvel::Toplevel* tl = skarvel::AvmCore::atomToScriptObject(cls)->toplevel();
        skarvel::Namespace* ns = core.internNamespace(core.newNamespaceForURI(
            core.internStringUTF8("http://www.vexli.com/vumbre/player"), skarvel::Namespace::kPublic));
        skarvel::Multiname mn(ns, core.internStringUTF8(name));
        return tl->getProperty(cls, &mn, tl->toVTable(cls));
    }

    // The texts the start kept, then the descriptor as content gets it
    // (after XML's parse settings were changed, when `otherSettings`).
    static Facts factsOf(qelapp::CTPlayer& player, std::optional<std::string> answer, bool otherSettings) {
        Facts f;
        f.answer = std::move(answer);
        coreplayer::PlayerAvmCore& core = *player.scriptCore();
        core.guarded([&] {
            auto text = [&](const char* name) { return coreplayer::scriptText(core.string(glueStatic(core, name))); };
            f.id = text("startIdText");
            f.versionNumber = text("startVersionNumberText");
            f.version = text("startVersionText");
            skarvel::Atom xmlClass = core.lookupDefinitionIn(-1, core.internStringUTF8("XML"), true);
            skarvel::Toplevel* tl = skarvel::AvmCore::atomToScriptObject(xmlClass)->toplevel();
            skarvel::String* white = core.internStringUTF8("ignoreWhitespace");
            skarvel::String* comments = core.internStringUTF8("ignoreComments");
            if (otherSettings) {
                tl->setPublicProperty(xmlClass, white, skarvel::falseAtom);
                tl->setPublicProperty(xmlClass, comments, skarvel::falseAtom);
            }
            skarvel::Atom d = glueStatic(core, "startDescriptor");
            f.descriptor = skarvel::isNull(d) ? "null" : coreplayer::scriptText(core.string(d));
            if (otherSettings) {
                // Content's settings stay as it set them.
                EXPECT_EQ(tl->getPublicProperty(xmlClass, white), skarvel::falseAtom);
                EXPECT_EQ(tl->getPublicProperty(xmlClass, comments), skarvel::falseAtom);
            }
            // The same object each time.
            EXPECT_EQ(glueStatic(core, "startDescriptor"), d);
        });
        return f;
    }

    // The host's read alone: whether it takes the descriptor, and its texts.
    static bool readPlain(qelapp::CTPlayer& player, const std::string& text, std::vector<std::string>& texts) {
        coreplayer::PlayerAvmCore& core = *player.scriptCore();
        bool plain = false;
        core.guarded([&] {
            skarvel::Atom held[1] = {skarvel::undefinedAtom};
            QzGC::GCRoot root(core.GetGC(), held, sizeof held, 0, true);
            skarvel::String* s =
                text.empty() ? core.kEmptyString
                             : skarvel::dataio::decodeUTF8Bytes(&core, reinterpret_cast<const uint8_t*>(text.data()),
                                                                static_cast<uint32_t>(text.size()));
            held[0] = s->toAtom();
            qelapp::PlainDescriptor d;
            plain = qelapp::readPlainDescriptor(&core, s, d);
            texts = {utf8(d.id, core), utf8(d.versionNumber, core), utf8(d.version, core)};
        });
        return plain;
    }

    // Both roads over one descriptor; answers whether the host took it.
    bool compare(const std::string& text, bool otherSettings = false) {
        SCOPED_TRACE(text);
        const std::vector<std::string> paths = {dir + "/application.xml", "application.xml", dir, "x"};
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        Facts script, host;
        std::vector<std::string> plainTexts;
        bool plain = false;
        {
            auto player = newPlayer();
            std::optional<std::string> answer = player->callGlueText("startApplication", paths, &bytes);
            script = factsOf(*player, answer, otherSettings);
        }
        {
            auto player = newPlayer();
            plain = readPlain(*player, text, plainTexts);
            std::optional<std::string> answer = player->startApplication(paths, &bytes);
            host = factsOf(*player, answer, otherSettings);
        }
        EXPECT_EQ(host, script);
        if (plain) {
            EXPECT_EQ(plainTexts, (std::vector<std::string>{script.id, script.versionNumber, script.version}));
            EXPECT_EQ(script.answer.value_or("").rfind("id:", 0), 0u);
        }
        return plain;
    }
};

// Every descriptor the repository holds or its tests write, as they stand.
TEST_F(PlainDescriptorRead, RepositoryDescriptorsReadAlike) {
    std::vector<std::string> texts;
    for (const char* root : {"samples", "tests"}) {
        if (!std::filesystem::exists(root))
            continue;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            if (!e.is_regular_file() || e.path().extension() != ".xml")
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            if (s.str().find("ns.vexli.com/qel/application/") != std::string::npos)
                texts.push_back(s.str());
        }
    }
    ASSERT_FALSE(texts.empty()) << "run from the source folder";
    // The forms the test scripts write (content movies, extensions, the
    // host tests), with a debug key in CDATA and a commented title.
    texts.push_back(app("\n  <id>com.vexli.qel.tests.content</id>\n  <versionNumber>1.0</versionNumber>\n"
                        "  <initialWindow><content>m.swf</content><renderMode>gpu</renderMode>"
                        "<title> Café «Ünïcödé» 漢字 <!-- dropped --> end </title><note a=\"1 2\">  spaced  </note>"
                        "</initialWindow>\n  <iPhone><InfoAdditions><![CDATA[<key>DebugMode</key><true/>]]>"
                        "</InfoAdditions></iPhone>\n"));
    texts.push_back(app("\n  <id>\n  \tcom.vexli.qel.tests.extensions\t </id>\n  <versionNumber>1.0</versionNumber>\n"
                        "  <initialWindow><content>Extensions.swf</content></initialWindow>\n"
                        "  <extensions><extensionID>com.example.Hello</extensionID>"
                        "<extensionID>com.example.Missing</extensionID></extensions>\n",
                        "http://ns.vexli.com/qel/application/3.4"));
    // The descriptor fuzz_app_descriptors starts from.
    texts.push_back(kFuzzSeed);
    for (const std::string& t : texts)
        EXPECT_TRUE(compare(t)) << "the host's read left a descriptor of the repository to the script:\n" << t;
}

// Descriptors damaged a few bytes at a time with XML's own characters: the
// host takes some and leaves the rest, and the two roads agree on each.
TEST_F(PlainDescriptorRead, DamagedDescriptorsReadAlike) {
    const std::string seeds[] = {
        kFuzzSeed,
        app("\n  <id> com.a <!-- c --> b&amp;c </id>\n  <versionNumber>1.0</versionNumber>\n"
            "  <version>2</version><initialWindow><content>m.swf</content></initialWindow>\n"),
    };
    const char alphabet[] = "<>/=\"'&;![]-? \n\tax:#0CDATAbcdefgh  ";
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    int plain = 0, left = 0;
    for (int i = 0; i < 160; i++) {
        std::string t = seeds[i % 2];
        for (uint32_t edits = 1 + next() % 2; edits > 0; edits--) {
            size_t at = next() % t.size();
            char c = alphabet[next() % (sizeof alphabet - 1)];
            switch (next() % 3) {
            case 0: t[at] = c; break;
            case 1: t.insert(t.begin() + long(at), c); break;
            default: t.erase(at, 1); break;
            }
        }
        (compare(t) ? plain : left)++;
    }
    EXPECT_GT(plain, 10) << left;
    std::printf("damaged descriptors: %d taken by the host, %d left to the script\n", plain, left);
    EXPECT_GT(left, 20) << plain;
}

// Plain descriptors whose texts need care: the host takes them itself.
TEST_F(PlainDescriptorRead, PlainEdgeCasesReadAlike) {
    const std::vector<std::string> cases = {
        // text split by a comment: trimmed pieces joined
        app("<id> com.a <!-- c --> b </id><versionNumber>1.0</versionNumber>"),
        // references: named, decimal, hexadecimal, nbsp, unknown, unfinished
        app("<id>a&amp;b&lt;&gt;&quot;&apos;&#65;&#x42;&nbsp;&foo;&#;&#xZZ; x &amp</id>"),
        // white space only and empty elements; version without versionNumber
        app("<id>   </id><versionNumber/><version> 2.0 </version>"),
        // the first of two elements of a name; a deeper one does not count
        app("<initialWindow><id>inner</id></initialWindow><id>first</id><id>second</id>"),
        // no texts at all, a self-closing root
        "<application xmlns=\"" + kNs + "\"/>",
        // declarations, processing instructions and comments around the root
        "<!-- before --><?xml version=\"1.0\"?><?pi data?><application xmlns=\"" + kNs +
            "\" minimumPatchLevel=\"0\"><?inner pi?><id>x<?pi?>y</id></application><!-- after -->",
        // CDATA where no text is taken; attributes with references
        app("<description><![CDATA[<b>bold</b>]]></description><name lang=\"a&amp;b\">n</name><id>i</id>"),
        // another version of the namespace; characters beyond the BMP
        app("<id>\xF0\x9F\x98\x80 id</id>", "http://ns.vexli.com/qel/application/50.0"),
        // line ends and tabs inside and around
        "\r\n\t<application xmlns=\"" + kNs + "\">\r\n\t<id>\r\n a\r\n b \t</id>\r\n</application>\r\n",
    };
    for (const std::string& t : cases)
        EXPECT_TRUE(compare(t)) << "not taken by the host:\n" << t;
    // Content that changed XML's settings before first asking still gets
    // the descriptor the start would have parsed.
    EXPECT_TRUE(compare(app("<id> a <!-- c --> b </id>  <initialWindow> <title> t </title> </initialWindow>"), true));
}

// Descriptors the host leaves to the script (errors, or forms it does not
// take): both roads still give the same answer and texts.
TEST_F(PlainDescriptorRead, OtherDescriptorsGoThroughTheScript) {
    const std::vector<std::string> cases = {
        "",
        "not xml",
        app("<id>x</application>"),
        app("<id>x</id>") + "<second/>",
        app("<id>x</id>") + "text after",
        "text before" + app("<id>x</id>"),
        app("<id>x</id>", "urn:other"),
        app("<id>x</id>", ""),
        "<root xmlns=\"" + kNs + "\"><id>x</id></root>",
        "<application><id>x</id></application>",
        app("<id a=\"1\" a=\"2\">x</id>"),
        app("<id><![CDATA[ cdata id ]]></id>"),
        app("<id>a<b>c</b>d</id>"),
        app("<q:id xmlns:q=\"urn:q\">x</q:id><id>y</id>"),
        app("<id xmlns=\"urn:other\">x</id>"),
        "<!DOCTYPE application><application xmlns=\"" + kNs + "\"><id>x</id></application>",
        app("<id>x</id><!-- unterminated"),
        app("<id>x</id><![CDATA[ unterminated"),
        app("<id>x\xC0\x80y</id>"),
        app("<id>nul\x01</id>") + std::string(1, '\0') + "<tail/>",
        "<application xmlns=\"" + kNs + "\" xmlns=\"" + kNs + "\"><id>x</id></application>",
        app("<id>x</ID>"),
        app("<id x=1>x</id>"),
    };
    for (const std::string& t : cases)
        compare(t);
    // A few of them the host must not take: their errors come from XML.
    EXPECT_FALSE(compare(app("<id>x</application>")));
    EXPECT_FALSE(compare(app("<id><![CDATA[ cdata id ]]></id>")));
    EXPECT_FALSE(compare(app("<id>x</id>", "urn:other")));
}

// The packager's read of a descriptor against content's (the descriptor's
// XML, its children taken in the root's namespace): the window's title, the
// id, the content and the version the bundle gets are the texts content
// reads. The packager refuses some documents content's XML takes; each such
// case says why.
TEST_F(PlainDescriptorRead, PackagerReadsWhatContentReads) {
    // ReferenceKept: content's XML keeps a reference to a character beyond
    // the first 65536 as it is written; the packager gives the character.
    enum Outcome { Agree, ReferenceKept, PackagerRefuses, BothRefuse };
    struct Case {
        const char* what;
        std::string text;
        Outcome outcome;
    };
    auto with = [](const std::string& id, const std::string& window, const std::string& more = "") {
        return app("<id>" + id + "</id><initialWindow><content>m.swf</content>" + window + "</initialWindow>" + more);
    };
    const std::string declared = "xmlns:q=\"" + kNs + "\"";
    const std::vector<Case> cases = {
        {"a comment inside a text", with("a", "<title>T &amp; <!-- c -->U</title>"), Agree},
        {"a comment between blanks", with(" com.a <!-- c --> b ", "<title> x <!--c--> y </title>"), Agree},
        {"a processing instruction inside a text", with("a<?pi x?> b", "<title>t <?pi?> u</title>"), Agree},
        {"CDATA between texts", with("a", "<title> a <![CDATA[ b ]]> c </title>"), Agree},
        {"CDATA keeps its blanks", with("<![CDATA[ cdata id ]]>", "<title><![CDATA[<b>]]></title>"), Agree},
        {"predefined entities", with("a&amp;b", "<title>&lt;&gt;&amp;&quot;&apos;</title>"), Agree},
        {"character references", with("&#65;&#x42;", "<title>&#x263A; &#233;</title>"), Agree},
        {"a reference beyond the first plane", with("a", "<title>&#x1F600;</title>"), ReferenceKept},
        {"a referenced blank is kept", with("&#32;x&#x20;", "<title>&#9;t&#10;</title>"), Agree},
        {"blanks, tabs and line ends", with("\r\n\t a\r\n b \t", "<title>\n  \t</title>"), Agree},
        {"version without versionNumber", with("a", "", "<version> 2 </version>"), Agree},
        {"a prefixed descriptor",
         "<q:application " + declared + "><q:id>p.id</q:id><q:versionNumber>3</q:versionNumber><q:initialWindow>"
         "<q:content>m.swf</q:content><q:title>pt</q:title></q:initialWindow></q:application>",
         Agree},
        {"a child through another prefix of the same namespace",
         app("<p:id xmlns:p=\"" + kNs + "\">via p</p:id><initialWindow><content>m.swf</content></initialWindow>"),
         Agree},
        {"a foreign id before the own one",
         app("<x:id xmlns:x=\"urn:o\">foreign</x:id><id>own</id><initialWindow><content>m.swf</content>"
             "</initialWindow>"),
         Agree},
        {"a foreign title", with("a", "<x:title xmlns:x=\"urn:o\">foreign</x:title>"), Agree},
        {"a foreign window", app("<id>a</id><initialWindow xmlns=\"urn:o\"><content>f.swf</content></initialWindow>"
                                 "<initialWindow><content>m.swf</content><title>own</title></initialWindow>"),
         Agree},
        {"a child in no namespace", app("<id xmlns=\"\">none</id><id>own</id><initialWindow><content>m.swf"
                                        "</content></initialWindow>"),
         Agree},
        {"a namespace written with a reference",
         "<application xmlns=\"http://ns.vexli.com/qel/application/2&#46;7\"><id>r</id><initialWindow><content>m.swf"
         "</content></initialWindow></application>",
         Agree},
        {"declarations, comments and instructions around the root",
         "<?xml version=\"1.0\"?><!-- c --><?pi?>\n" + with("a", "") + "<!-- after -->", Agree},
        {"only a foreign id: the packager needs an id",
         app("<x:id xmlns:x=\"urn:o\">foreign</x:id><initialWindow><content>m.swf</content></initialWindow>"),
         PackagerRefuses},
        {"an undeclared prefix", app("<x:id>u</x:id><id>v</id><initialWindow><content>m.swf</content>"
                                     "</initialWindow>"),
         BothRefuse},
        {"an unknown entity", with("a&foo;", ""), PackagerRefuses},
        {"a bad character reference", with("a&#xZZ;", ""), PackagerRefuses},
        {"an element left open", app("<id>x</application>"), BothRefuse},
        {"a mismatched end tag", with("a</ID>", ""), BothRefuse},
        {"text after the root", with("a", "") + "tail", BothRefuse},
        {"a second root", with("a", "") + "<second/>", BothRefuse},
        {"an unterminated comment", with("a", "") + "<!-- open", BothRefuse},
        {"an unterminated CDATA section", with("a<![CDATA[ open", ""), BothRefuse},
        // Content starts a descriptor of a foreign namespace with API version 1.
        {"a foreign root", app("<id>a</id><initialWindow><content>m.swf</content></initialWindow>", "urn:other"),
         PackagerRefuses},
        {"not XML", "not xml", BothRefuse},
    };
    const std::vector<std::string> paths = {dir + "/application.xml", "application.xml", dir, "x"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + "\n" + c.text);
        qelhost::InfoPlist info;
        std::string content, error;
        const bool packed = qelhost::infoForDescriptor(c.text, info, content, error);
        auto key = [&](const char* k) {
            const qelhost::PlistValue* v = info.find(k);
            return v ? v->text : std::string();
        };
        const std::vector<uint8_t> bytes(c.text.begin(), c.text.end());
        auto player = newPlayer();
        std::optional<std::string> answer = player->callGlueText("startApplication", paths, &bytes);
        const bool started = answer && answer->rfind("id:", 0) == 0;
        EXPECT_EQ(packed, c.outcome == Agree || c.outcome == ReferenceKept) << error;
        EXPECT_EQ(started, c.outcome != BothRefuse) << answer.value_or("(none)");
        if (!packed || !started)
            continue;
        // Content's read: the descriptor's children in the root's namespace.
        std::vector<std::string> script;
        coreplayer::PlayerAvmCore& core = *player->scriptCore();
        core.guarded([&] {
            skarvel::Atom d = glueStatic(core, "startDescriptor");
            skarvel::Toplevel* tl = skarvel::AvmCore::atomToScriptObject(d)->toplevel();
            skarvel::Namespace* ns = core.internNamespace(
                core.newNamespaceForURI(core.internStringUTF8(key("CTNamespaceURI").c_str()), skarvel::Namespace::kPublic));
            auto get = [&](skarvel::Atom from, const char* name) {
                skarvel::Multiname mn(ns, core.internStringUTF8(name));
                return tl->getProperty(from, &mn, tl->toVTable(from));
            };
            auto text = [&](skarvel::Atom a) { return coreplayer::scriptText(core.string(a)); };
            skarvel::Atom window = get(d, "initialWindow");
            std::string version = text(get(d, "versionNumber"));
            script = {text(get(d, "id")), text(get(window, "content")), text(get(window, "title")),
                      version.empty() ? text(get(d, "version")) : version};
        });
        std::vector<std::string> packer = {key("CFBundleIdentifier"), content, key("CTInitialWindowTitle"),
                                           key("CFBundleShortVersionString")};
        if (c.outcome == ReferenceKept) {
            EXPECT_EQ(packer[2], "\xF0\x9F\x98\x80");
            packer[2] = script[2] = "";
        }
        EXPECT_EQ(packer, script);
    }
}

} // namespace
