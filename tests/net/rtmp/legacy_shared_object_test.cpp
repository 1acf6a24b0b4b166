// The legacy SharedObject on a player running a legacy movie: data kept in
// the ".sol" store the script-VM class uses, read back by a new player and
// by the Python reader of the peers' folder, files of that writer read in,
// and the failures and damaged files of the store.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "avm1/ScriptRuntime.h"
#include "net/rtmp/LegacyRemoteSharedObject.h"
#include "net/rtmp/LegacySharedObject.h"
#include "avm1/XMLNatives.h"
#include "tests/avm1/LegacyClipsFixture.h"

namespace {

using namespace avm1;
namespace fs = std::filesystem;

class LegacySharedObjectTest : public avm1test::LegacyClipsFixture {
protected:
    int movieVersion() const override { return 8; }
    std::string rootContentUrl() const override { return url; }
    void SetUp() override {
        coreplayer::installLegacySharedObjects();
        LegacyClipsFixture::SetUp();
    }
    // A new player on the same storage, as a second run of the movie.
    void restart() {
        player.reset();
        player = std::make_unique<coreplayer::CorePlayer>(settings());
        player->setLegacyScriptFactory(&PlayerScriptSide::create);
        ASSERT_TRUE(player->loadRootMovie(writeFile("clips.swf", avm1test::legacyClipMovie(movieVersion())), url).ok);
        runUntil(*player, clock.nowMs() + 150, 10);
        side = dynamic_cast<PlayerScriptSide*>(player->legacyScriptSide());
        ASSERT_NE(side, nullptr);
    }
    ScriptAtom getLocal(const char* name, std::vector<ScriptAtom> more = {}) {
        std::vector<ScriptAtom> args{str(name)};
        args.insert(args.end(), more.begin(), more.end());
        return rt().callMethod(rt().getMember(rt().global, "SharedObject"), rt().intern("getLocal"), args);
    }
    ScriptObject* data(ScriptAtom so) { return get(so, "data").object(); }
    // The store's ".sol" (or other) files.
    std::vector<std::string> solFiles(const char* extension = ".sol") {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(dir, ec))
            if (e.path().extension() == extension) out.push_back(e.path().string());
        return out;
    }
    // The store's folder for this content, made by flushing a first object
    // (files of other writers are put beside its file).
    std::string storeFolder() {
        ScriptAtom first = getLocal("first");
        rt().setMember(data(first), "x", num(1));
        rt().call(get(first, "flush"), first, {});
        const std::vector<std::string> files = solFiles();
        return files.size() == 1 ? fs::path(files[0]).parent_path().string() : std::string();
    }
    // The output of a few lines of Python run beside the peers' ".sol"
    // reader and writer.
    std::string python(const std::string& code) {
        const std::string script = dir + "/tool.py";
        std::ofstream(script) << "import sys\nsys.path.insert(0, '" << QEL_RTMP_PEERS << "')\nimport sol_file, amf0\n"
                              << code << "\n";
        std::string out;
        if (FILE* p = popen(("python3 '" + script + "' 2>&1").c_str(), "r")) {
            char buf[512];
            while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
            pclose(p);
        }
        return out;
    }
    std::string url = "http://www.example.com/games/clips.swf";
};

TEST_F(LegacySharedObjectTest, DataFlushedIsReadByANewPlayerAndThePythonReader) {
    ScriptAtom so = getLocal("game");
    ASSERT_TRUE(so.isObject());
    EXPECT_EQ(rt().toUtf8(rt().call(get(so, "getSize"), so, {})), "0");
    ScriptObject* d = data(so);
    ASSERT_NE(d, nullptr);
    rt().setMember(d, "score", num(5));
    rt().setMember(d, "who", str("zo\xc3\xab"));
    ScriptObject* list = rt().newArray();
    list->pushElement(num(1));
    list->pushElement(str("b"));
    rt().setMember(d, "list", rt().objectValue(list));
    ScriptObject* nested = rt().newObject();
    rt().setMember(nested, "me", rt().objectValue(nested));
    rt().setMember(nested, "flag", ScriptAtom::boolean(true));
    rt().setMember(d, "nested", rt().objectValue(nested));
    rt().setMember(d, "skipped", rt().objectValue(rt().newNativeFunction(kMathNatives, 0)));
    EXPECT_TRUE(rt().call(get(so, "flush"), so, {}).sameWord(ScriptAtom::boolean(true)));
    EXPECT_GT(rt().toNumber(rt().call(get(so, "getSize"), so, {})), 40);
    // The same content asking again, in another case, gets the same object.
    EXPECT_TRUE(getLocal("GAME").sameWord(so));

    const std::vector<std::string> files = solFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("www.example.com/games/clips.swf/game.sol"), std::string::npos) << files[0];
    EXPECT_EQ(python("r = sol_file.read('" + files[0] + "', legacy=True)\n"
                     "print(r['version'], r['name'], r['encoding'], r['trailing'])\n"
                     "for p in r['properties']: print(p[0], repr(p[1]), p[2])"),
              "4 game 0 0\nscore 5.0 0\nwho 'zoë' 0\nlist {'0': 1.0, '1': 'b'} 0\n"
              "nested {'me': {...}, 'flag': True} 0\n");

    // What the file holds of values that are no plain data: a boxed value
    // as the value it holds, an XML document as its text, a clip as
    // undefined and an object of another native class as unsupported.
    ScriptAtom boxes = getLocal("boxes");
    ScriptObject* b = data(boxes);
    ASSERT_NE(b, nullptr);
    auto make = [&](const char* cls, ScriptAtom arg) {
        const ScriptAtom args[1] = {arg};
        const ScriptAtom v = rt().construct(rt().getMember(rt().global, cls), args);
        EXPECT_TRUE(v.isObject()) << cls;
        return v;
    };
    rt().setMember(b, "n", make("Number", num(7)));
    rt().setMember(b, "s", make("String", str("boxed")));
    rt().setMember(b, "t", make("Boolean", ScriptAtom::boolean(true)));
    rt().setMember(b, "doc", make("XML", str("<game level=\"2\"><p/></game>")));
    rt().setMember(b, "clip", path("a"));
    rt().setMember(b, "sound", make("Sound", ScriptAtom::undefined()));
    EXPECT_TRUE(rt().call(get(boxes, "flush"), boxes, {}).sameWord(ScriptAtom::boolean(true)));
    std::string boxesFile;
    for (const std::string& f : solFiles())
        if (f.find("/boxes.sol") != std::string::npos) boxesFile = f;
    ASSERT_FALSE(boxesFile.empty());
    EXPECT_EQ(python("r = sol_file.read('" + boxesFile + "', legacy=True)\n"
                     "for p in r['properties']: print(p[0], repr(p[1]))"),
              "n 7.0\ns 'boxed'\nt True\ndoc ('xml', '<game level=\"2\"><p /></game>')\nclip undefined\n"
              "sound undefined\n");

    restart();
    ScriptAtom again = getLocal("game");
    ASSERT_TRUE(again.isObject());
    ScriptObject* d2 = data(again);
    EXPECT_EQ(rt().toNumber(rt().getMember(d2, "score")), 5);
    EXPECT_EQ(rt().toUtf8(rt().getMember(d2, "who")), "zo\xc3\xab");
    ScriptAtom list2 = rt().getMember(d2, "list");
    ASSERT_TRUE(list2.isObject());
    EXPECT_EQ(list2.object()->kind(), ObjectKind::Array);
    EXPECT_EQ(list2.object()->arrayLength(), 2);
    ScriptAtom nested2 = rt().getMember(d2, "nested");
    ASSERT_TRUE(nested2.isObject());
    EXPECT_TRUE(rt().getMember(nested2.object(), "me").sameWord(nested2));
    EXPECT_TRUE(rt().getMember(d2, "skipped").isUndefined());
}

TEST_F(LegacySharedObjectTest, DataNotFlushedIsWrittenWhenThePlayerGoesAndClearDeletesTheFile) {
    ScriptAtom so = getLocal("later");
    rt().setMember(data(so), "n", num(2.5));
    EXPECT_TRUE(solFiles().empty());
    restart();
    ASSERT_EQ(solFiles().size(), 1u);
    so = getLocal("later");
    EXPECT_EQ(rt().toNumber(rt().getMember(data(so), "n")), 2.5);
    rt().call(get(so, "clear"), so, {});
    EXPECT_TRUE(solFiles().empty());
    EXPECT_TRUE(rt().getMember(data(so), "n").isUndefined());
    // An unchanged object is not written again.
    rt().call(get(so, "close"), so, {});
    EXPECT_TRUE(solFiles().empty());
}

TEST_F(LegacySharedObjectTest, FilesOfTheOtherWriterAreReadAndDamagedOnesGiveEmptyData) {
    const std::string folder = storeFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(python("sol_file.write('" + folder + "/peer.sol', 'peer', [('n', 2.5), ('s', 'text'), "
                     "('o', {'a': 1.0, 'b': None}), ('l', [1.0, 'two']), ('u', amf0.UNDEFINED), "
                     "('x', amf0.Raw(b'\\x0f\\x00\\x00\\x00\\x0a<a b=\"1\"/>')), ('m', amf0.Raw(b'\\x04\\x00\\x02/a')), "
                     "('z', amf0.Raw(b'\\x0d'))])\n"
                     "sol_file.write('" + folder + "/v3.sol', 'v3', [('n', 3.0)], version=3)\n"
                     "sol_file.write('" + folder + "/v5.sol', 'v5', [('n', 3.0)], version=5)\n"
                     "sol_file.write('" + folder + "/other.sol', 'somebody', [('n', 3.0)])\n"
                     "sol_file.write('" + folder + "/amf3.sol', 'amf3', [('n', amf0.Raw(b'\\x04\\x01'))], encoding=3)\n"
                     "sol_file.write('" + folder + "/cut.sol', 'cut', [('s', 'a long enough text')])\n"
                     "b = open('" + folder + "/cut.sol', 'rb').read()\n"
                     "open('" + folder + "/cut.sol', 'wb').write(b[:-6])\n"
                     "sol_file.write('" + folder + "/deep.sol', 'deep', [('d', amf0.Raw(b'\\x03\\x00\\x01a' * 2000))])\n"),
              "");
    ScriptObject* peer = data(getLocal("peer"));
    EXPECT_EQ(rt().toNumber(rt().getMember(peer, "n")), 2.5);
    EXPECT_EQ(rt().toUtf8(rt().getMember(peer, "s")), "text");
    ScriptAtom o = rt().getMember(peer, "o");
    ASSERT_TRUE(o.isObject());
    EXPECT_TRUE(rt().getMember(o.object(), "b").isNull());
    ScriptAtom l = rt().getMember(peer, "l");
    ASSERT_TRUE(l.isObject());
    EXPECT_EQ(l.object()->arrayLength(), 2);
    EXPECT_EQ(rt().toUtf8(rt().getMember(l.object(), "1")), "two");
    // An XML document comes back as an XML object parsed from its text, a
    // clip's path as that text, an unsupported value as undefined.
    ScriptAtom x = rt().getMember(peer, "x");
    ASSERT_TRUE(x.isObject());
    ASSERT_NE(avm1::getXMLDocumentCore(x), nullptr);
    ScriptAtom a = rt().getMember(x.object(), "firstChild");
    ASSERT_TRUE(a.isObject());
    EXPECT_EQ(rt().toUtf8(rt().getMember(a.object(), "nodeName")), "a");
    EXPECT_EQ(rt().toUtf8(rt().getMember(rt().getMember(a.object(), "attributes").object(), "b")), "1");
    EXPECT_EQ(rt().toUtf8(rt().getMember(peer, "m")), "/a");
    EXPECT_TRUE(rt().getMember(peer, "z").isUndefined());
    EXPECT_EQ(rt().toNumber(rt().getMember(data(getLocal("v3")), "n")), 3);
    for (const char* empty : {"v5", "other", "amf3", "cut", "deep"}) {
        ScriptAtom so = getLocal(empty);
        ASSERT_TRUE(so.isObject()) << empty;
        EXPECT_TRUE(rt().getMember(data(so), "n").isUndefined()) << empty;
        EXPECT_TRUE(rt().getMember(data(so), "s").isUndefined()) << empty;
        EXPECT_TRUE(rt().getMember(data(so), "d").isUndefined()) << empty;
    }
}

TEST_F(LegacySharedObjectTest, RefusedObjectsReportToSystemOnStatus) {
    // System.onStatus keeps what it hears.
    ScriptObject* system = rt().getMember(rt().global, "System").object();
    ASSERT_NE(system, nullptr);
    auto heard = std::make_shared<std::vector<std::string>>();
    rt().setMember(system, "onStatus",
                   rt().objectValue(rt().newHostFunction(
                       [heard](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                           ScriptObject* info = a.empty() ? nullptr : a[0].object();
                           if (info)
                               heard->push_back(r.toUtf8(r.getMember(info, "code")) + " " +
                                                r.toUtf8(r.getMember(info, "level")) + " " +
                                                r.toUtf8(r.getMember(info, "description")));
                           return ScriptAtom::undefined();
                       })));
    // A secure object for content that did not come over HTTPS, and names
    // the store refuses.
    EXPECT_TRUE(getLocal("safe", {ScriptAtom::null(), ScriptAtom::boolean(true)}).isNull());
    EXPECT_TRUE(getLocal("a~b").isNull());
    EXPECT_TRUE(getLocal("x", {str("/elsewhere/")}).isNull());
    ASSERT_EQ(heard->size(), 3u);
    EXPECT_EQ((*heard)[0], "SharedObject.Failed error Could not create shared object.");
    // A location on the content's own path is taken.
    EXPECT_TRUE(getLocal("y", {str("/games/")}).isObject());
    EXPECT_TRUE(solFiles().empty());
}

} // namespace

// One reference table for the whole section with the data object as entry
// 0 (what this class writes), and a table per property (files of earlier
// versions): both are read as written, and what the first holds goes back
// to the file the same way.
TEST_F(LegacySharedObjectTest, SectionsWithOneTableOrATablePerPropertyAreRead) {
    const std::string folder = storeFolder();
    ASSERT_FALSE(folder.empty());
    // "one": o = {v: 1}, again = reference 1 (o), top = reference 0 (data).
    // "each": first = {v: 1}, loop = {self: reference 0}, written with a
    // table per property (loop itself); the bytes fit one table too, where
    // reference 0 is the data object, and files of that layout must never
    // be misread, so that is how it is read.
    EXPECT_EQ(python("obj = b'\\x03\\x00\\x01v\\x00\\x3f\\xf0' + bytes(6) + b'\\x00\\x00\\x09'\n"
                     "sol_file.write('" + folder + "/one.sol', 'one', [], section=b'\\x00\\x01o' + obj + b'\\x00'"
                     " + b'\\x00\\x05again\\x07\\x00\\x01\\x00' + b'\\x00\\x03top\\x07\\x00\\x00\\x00')\n"
                     "sol_file.write('" + folder + "/each.sol', 'each', [], section=b'\\x00\\x05first' + obj + b'\\x00'"
                     " + b'\\x00\\x04loop\\x03\\x00\\x04self\\x07\\x00\\x00\\x00\\x00\\x09\\x00')\n"),
              "");
    ScriptAtom one = getLocal("one");
    ScriptObject* d = data(one);
    ScriptAtom o = rt().getMember(d, "o");
    ASSERT_TRUE(o.isObject());
    EXPECT_EQ(rt().toNumber(rt().getMember(o.object(), "v")), 1);
    EXPECT_TRUE(rt().getMember(d, "again").sameWord(o));
    EXPECT_TRUE(rt().getMember(d, "top").sameWord(rt().objectValue(d)));
    ScriptObject* each = data(getLocal("each"));
    ScriptAtom loop = rt().getMember(each, "loop");
    ASSERT_TRUE(loop.isObject());
    EXPECT_TRUE(rt().getMember(loop.object(), "self").sameWord(rt().objectValue(each)));
    EXPECT_EQ(rt().toNumber(rt().getMember(rt().getMember(each, "first").object(), "v")), 1);

    // Written back with one table: o, again and top as before.
    rt().setMember(d, "n", num(2));
    EXPECT_TRUE(rt().call(get(one, "flush"), one, {}).sameWord(ScriptAtom::boolean(true)));
    EXPECT_EQ(python("r = sol_file.read('" + folder + "/one.sol', legacy=True)\n"
                     "for p in r['properties']: print(p[0], repr(p[1]))"),
              "o {'v': 1.0}\nagain {'v': 1.0}\ntop '<data>'\nn 2.0\n");
    restart();
    ScriptObject* d2 = data(getLocal("one"));
    EXPECT_TRUE(rt().getMember(d2, "again").sameWord(rt().getMember(d2, "o")));
    EXPECT_TRUE(rt().getMember(d2, "top").sameWord(rt().objectValue(d2)));
}

// A store path over 255 bytes is kept under the key folder and a numbered
// name, and found again through the full path the file holds.
TEST_F(LegacySharedObjectTest, LongStorePathsAreKeptShortAndFoundAgain) {
    std::string name;
    for (int i = 0; i < 10; i++) name += "folder" + std::to_string(i) + "abcdefghijklmnopqrstuvw/";
    name += "last";
    ScriptAtom so = getLocal(name.c_str());
    ASSERT_TRUE(so.isObject());
    rt().setMember(data(so), "v", num(7));
    EXPECT_TRUE(rt().call(get(so, "flush"), so, {}).sameWord(ScriptAtom::boolean(true)));
    const std::vector<std::string> files = solFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0]).filename(), "00000001.sol");
    EXPECT_EQ(fs::path(files[0]).parent_path().filename().string().substr(0, 2), "##");
    EXPECT_EQ(python("r = sol_file.read('" + files[0] + "', legacy=True)\nprint(r['name'] == '" + name +
                     "', r['properties'], r['trailing'] > 200)"),
              "True [('v', 7.0, 0)] True\n");
    // The key's folder lies in the object's folder, not in the name's.
    EXPECT_EQ(fs::path(files[0]).parent_path().parent_path().filename(), "clips.swf");
    restart();
    ScriptAtom again = getLocal(name.c_str());
    ASSERT_TRUE(again.isObject());
    EXPECT_EQ(rt().toNumber(rt().getMember(data(again), "v")), 7);
    // A name too long for the file's 16-bit name length is refused.
    EXPECT_TRUE(getLocal(std::string(65536, 'w').c_str()).isNull());
    ScriptAtom wide = getLocal(std::string(60000, 'w').c_str());
    ASSERT_TRUE(wide.isObject());
    rt().setMember(data(wide), "v", num(8));
    EXPECT_TRUE(rt().call(get(wide, "flush"), wide, {}).sameWord(ScriptAtom::boolean(true)));
}

// A remote object's name and its address's path pass the check of the
// script class ('%' allowed; control bytes, the refused characters, "//"
// and "../" not), and the address that names the server's object is the
// last RTMP address reached through '?' separators ('#' cuts nothing).
TEST_F(LegacySharedObjectTest, RemoteNamesAndAddressesTakeTheScriptClassesRules) {
    ScriptAtom ctor = rt().getMember(rt().global, "SharedObject");
    auto remote = [&](const std::string& name, const std::string& uri, ScriptAtom persistence = ScriptAtom::boolean(false)) {
        std::vector<ScriptAtom> args{rt().string(std::string_view(name)), rt().string(std::string_view(uri)), persistence};
        return rt().callMethod(ctor, rt().intern("getRemote"), args);
    };
    const std::string app = "rtmp://127.0.0.1/app/room";
    const struct {
        std::string name, uri;
        bool made;
    } cases[] = {
        {"ok%name", app, true},       {"/lead", app, true},         {"dir/sub", app, true},
        {"a//b", app, false},         {"../x", app, false},         {"dir/../x", app, false},
        {"a\x01b", app, false},       {"a b", app, false},          {"a#b", app, false},
        {"n", "rtmp://127.0.0.1/app//room", false}, {"n", "rtmp://127.0.0.1/app/../room", false},
        {"n", "rtmp://127.0.0.1/app/ro;om", false}, {"n", "http://127.0.0.1/app", false},
        {"n", "rtmp:/app/room", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(remote(c.name, c.uri).isObject(), c.made) << c.name << " " << c.uri;

    ScriptAtom base = remote("nested", app);
    ASSERT_TRUE(base.isObject());
    EXPECT_TRUE(remote("nested", "rtmp://edge.invalid/x?rtmp://127.0.0.1/app/room?q=1").sameWord(base));
    EXPECT_TRUE(remote("nested", app + "?a=rtmp:/x").sameWord(base));
    ScriptAtom fragment = remote("nested", app + "#f");
    ASSERT_TRUE(fragment.isObject());
    EXPECT_FALSE(fragment.sameWord(base));
    // Kept on the device, under the nested address's path.
    ScriptAtom kept = remote("keptnested", "rtmp://edge.invalid/x?rtmp://127.0.0.1/app/room", str("/"));
    ASSERT_TRUE(kept.isObject());
    rt().setMember(data(kept), "v", num(1));
    EXPECT_TRUE(rt().call(get(kept, "flush"), kept, {}).sameWord(ScriptAtom::boolean(true)));
    const std::vector<std::string> files = solFiles(".sor");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("www.example.com/app/room/keptnested.sor"), std::string::npos) << files[0];
}

// Names that differ only by lone "." folders are two objects with a file
// each, over a restart too; a file where earlier versions filed such a name
// (the place the file system folds "/./" into, also the file of the name
// without it) goes to the file of the name it holds, also when the name
// without the "." is asked for first, which then starts empty.
TEST_F(LegacySharedObjectTest, NamesWithLoneDotFoldersKeepTheirOwnData) {
    const std::string folder = storeFolder();
    ASSERT_FALSE(folder.empty());
    for (const char* name : {"dots/./b", "dots/b"}) {
        ScriptAtom so = getLocal(name);
        ASSERT_TRUE(so.isObject()) << name;
        rt().setMember(data(so), "who", str(name));
        EXPECT_TRUE(rt().call(get(so, "flush"), so, {}).sameWord(ScriptAtom::boolean(true))) << name;
    }
    fs::create_directories(folder + "/#old");
    EXPECT_EQ(python("sol_file.write('" + folder + "/#old/y.sol', 'old/./y', [('answer', 42.0)])"), "");
    restart();
    for (const char* name : {"dots/./b", "dots/b"})
        EXPECT_EQ(rt().toUtf8(rt().getMember(data(getLocal(name)), "who")), name);
    EXPECT_TRUE(rt().getMember(data(getLocal("old/y")), "answer").isUndefined());
    ScriptAtom old = getLocal("old/./y");
    ASSERT_TRUE(old.isObject());
    EXPECT_EQ(rt().toNumber(rt().getMember(data(old), "answer")), 42);
    EXPECT_TRUE(rt().call(get(old, "flush"), old, {}).sameWord(ScriptAtom::boolean(true)));
    EXPECT_EQ(python("print(sol_file.read('" + folder + "/#old/#./y.sol', legacy=True)['properties'])"),
              "[('answer', 42.0, 0)]\n");
    // A pipe or a truncated file at the folded place is no one's data, and
    // nothing waits on the pipe.
    fs::create_directories(folder + "/#odd");
    ASSERT_EQ(::mkfifo((folder + "/#odd/pipe.sol").c_str(), 0600), 0);
    std::ofstream(folder + "/#odd/cut.sol", std::ios::binary)
        << std::string("\x00\xbf\x00\x00\x00\x20TCSO\x00\x04", 12);
    for (const char* name : {"odd/pipe", "odd/./pipe", "odd/cut", "odd/./cut"}) {
        ScriptAtom so = getLocal(name);
        ASSERT_TRUE(so.isObject()) << name;
        EXPECT_TRUE(rt().getMember(data(so), "answer").isUndefined()) << name;
    }
    EXPECT_TRUE(fs::exists(folder + "/#odd/cut.sol"));
}

// A legacy movie of an application ("app:" URL) files its objects under its
// SWF's path; one found only where earlier versions kept every SWF's
// objects is read from there and written to its own file at the next
// flush; clear leaves the earlier file and an empty file of its own.
class LegacyAppSharedObjectTest : public LegacySharedObjectTest {
protected:
    LegacyAppSharedObjectTest() { url = "app:/clips.swf"; }
    // The application's storage lies beside its documents folder: both in
    // the test's folder.
    coreplayer::PlayerSettings settings() override {
        coreplayer::PlayerSettings s = LegacySharedObjectTest::settings();
        s.dataDirectory = dir + "/Documents";
        return s;
    }
};

// Without a storage root (the application's storage folder is a plain
// file) every stored object fails at its creation; a remote object not kept
// on the device needs none.
TEST_F(LegacyAppSharedObjectTest, WithoutAStorageRootEveryStoredObjectFails) {
    std::error_code ec;
    fs::remove_all(dir + "/Local Store", ec);
    std::ofstream(dir + "/Local Store") << "";
    EXPECT_TRUE(getLocal("x").isNull());
    EXPECT_TRUE(getLocal("x", {str("/")}).isNull());
    ScriptAtom ctor = rt().getMember(rt().global, "SharedObject");
    std::vector<ScriptAtom> kept{str("x"), str("rtmp://127.0.0.1/app"), str("/")};
    EXPECT_TRUE(rt().callMethod(ctor, rt().intern("getRemote"), kept).isNull());
    std::vector<ScriptAtom> unkept{str("x"), str("rtmp://127.0.0.1/app"), ScriptAtom::boolean(true)};
    EXPECT_TRUE(rt().callMethod(ctor, rt().intern("getRemote"), unkept).isObject());
}

// The file where earlier versions kept every SWF's object of a name is also
// the own file of the object of that name with the local path "/": once
// this version wrote it, a SWF's object of that name starts empty rather
// than with the other object's data.
TEST_F(LegacyAppSharedObjectTest, AnotherObjectsLiveFileSeedsNoObject) {
    ScriptAtom shared = getLocal("fresh", {str("/")});
    ASSERT_TRUE(shared.isObject());
    rt().setMember(data(shared), "v", num(1));
    EXPECT_TRUE(rt().call(get(shared, "flush"), shared, {}).sameWord(ScriptAtom::boolean(true)));
    ScriptAtom own = getLocal("fresh");
    ASSERT_TRUE(own.isObject());
    EXPECT_FALSE(own.sameWord(shared));
    EXPECT_TRUE(rt().getMember(data(own), "v").isUndefined());
    restart();
    EXPECT_TRUE(rt().getMember(data(getLocal("fresh")), "v").isUndefined());
    EXPECT_EQ(rt().toNumber(rt().getMember(data(getLocal("fresh", {str("/")})), "v")), 1);
}

TEST_F(LegacyAppSharedObjectTest, ObjectsGoUnderTheSwfsPathAndEarlierFilesAreCarriedOver) {
    const std::string folder = storeFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(fs::path(folder).filename(), "clips.swf");
    const std::string store = fs::path(folder).parent_path().string();
    EXPECT_EQ(fs::path(store).filename(), "#SharedObjects");
    EXPECT_EQ(python("sol_file.write('" + store + "/old.sol', 'old', [('answer', 42.0)])"), "");
    ScriptAtom so = getLocal("old");
    ASSERT_TRUE(so.isObject());
    EXPECT_EQ(rt().toNumber(rt().getMember(data(so), "answer")), 42);
    EXPECT_TRUE(rt().call(get(so, "flush"), so, {}).sameWord(ScriptAtom::boolean(true)));
    EXPECT_TRUE(fs::exists(folder + "/old.sol"));
    EXPECT_TRUE(fs::exists(store + "/old.sol"));
    // The earlier file is also the file of the object of that name with the
    // local path "/": clearing this one leaves it be, and keeps an empty
    // file of its own so that the cleared data is not carried over again.
    ScriptAtom shared = getLocal("old", {str("/")});
    ASSERT_TRUE(shared.isObject());
    rt().call(get(so, "clear"), so, {});
    EXPECT_EQ(python("print(sol_file.read('" + folder + "/old.sol', legacy=True)['properties'])"), "[]\n");
    EXPECT_TRUE(fs::exists(store + "/old.sol"));
    EXPECT_EQ(rt().toNumber(rt().getMember(data(shared), "answer")), 42);
}

namespace {

// A server's message for the object "kept": version 7 and one change,
// server = "s".
std::string serverChange() {
    std::string m("\x00\x04kept", 6);
    m += std::string("\x00\x00\x00\x07", 4) + std::string(8, '\0');
    const std::string body("\x00\x06server\x02\x00\x01s", 12);
    m += '\x04';
    m += std::string("\x00\x00\x00", 3) + char(body.size()) + body;
    return m;
}

} // namespace

// A remote object given a local path as its persistence is kept on the
// device: its ".sor" file holds the server's version and each property's
// synchronisation state, a new player reads it back (a change not yet sent
// stays pending, a removal not yet confirmed stays held as undefined), and
// clear deletes it. Asked for again with another persistence, the same
// server object reports "SharedObject.BadPersistence".
TEST_F(LegacySharedObjectTest, RemoteObjectsWithALocalPathAreKeptInSorFiles) {
    ScriptAtom ctor = rt().getMember(rt().global, "SharedObject");
    auto remote = [&](ScriptAtom persistence) {
        std::vector<ScriptAtom> args{str("kept"), str("rtmp://127.0.0.1/app/room"), persistence};
        return rt().callMethod(ctor, rt().intern("getRemote"), args);
    };
    ScriptAtom so = remote(str("/"));
    ASSERT_TRUE(so.isObject());
    auto heard = std::make_shared<std::vector<std::string>>();
    rt().setMember(so.object(), "onStatus",
                   rt().objectValue(rt().newHostFunction(
                       [heard](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                           ScriptObject* info = a.empty() ? nullptr : a[0].object();
                           if (info) heard->push_back(r.toUtf8(r.getMember(info, "code")));
                           return ScriptAtom::undefined();
                       })));
    const std::string message = serverChange();
    coreplayer::applyRemoteSharedObjectMessage(rt(), so, reinterpret_cast<const uint8_t*>(message.data()),
                                               message.size());
    rt().setMember(data(so), "mine", num(5));
    EXPECT_TRUE(rt().call(get(so, "flush"), so, {}).sameWord(ScriptAtom::boolean(true)));
    std::vector<std::string> files = solFiles(".sor");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("www.example.com/app/room/kept.sor"), std::string::npos) << files[0];
    const std::string show = "r = sol_file.read('" + files[0] + "', legacy=True)\n"
                             "print(r['name'], r['encoding'], sorted((p[0], p[1], p[2]) for p in r['properties']))";
    EXPECT_EQ(python(show), "kept 7 [('mine', 5.0, 1), ('server', 's', 0)]\n");
    // The same server object without the device.
    EXPECT_TRUE(remote(ScriptAtom::boolean(true)).sameWord(so));
    EXPECT_EQ(*heard, std::vector<std::string>{"SharedObject.BadPersistence"});
    // Not kept on the device: flush answers false and writes nothing.
    std::vector<ScriptAtom> unkeptArgs{str("unkept"), str("rtmp://127.0.0.1/app/room"), ScriptAtom::boolean(true)};
    ScriptAtom unkept = rt().callMethod(ctor, rt().intern("getRemote"), unkeptArgs);
    ASSERT_TRUE(unkept.isObject());
    rt().setMember(data(unkept), "x", num(1));
    EXPECT_TRUE(rt().call(get(unkept, "flush"), unkept, {}).sameWord(ScriptAtom::boolean(false)));

    restart();
    ctor = rt().getMember(rt().global, "SharedObject");
    so = remote(str("/"));
    ASSERT_TRUE(so.isObject());
    EXPECT_EQ(rt().toNumber(rt().getMember(data(so), "mine")), 5);
    EXPECT_EQ(rt().toUtf8(rt().getMember(data(so), "server")), "s");
    data(so)->deleteMember(rt().intern("server"));
    // Written at close: the deletion waits for the server as undefined.
    rt().call(get(so, "close"), so, {});
    EXPECT_EQ(python(show), "kept 7 [('mine', 5.0, 1), ('server', undefined, 1)]\n");

    restart();
    ctor = rt().getMember(rt().global, "SharedObject");
    so = remote(str("/"));
    ASSERT_TRUE(so.isObject());
    avm1::ScriptVariable* held = data(so)->findVariable(rt().intern("server"));
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->value.isUndefined());
    EXPECT_TRUE(held->flags & avm1::VarFlags::DontEnum);
    EXPECT_EQ(rt().toNumber(rt().getMember(data(so), "mine")), 5);
    rt().call(get(so, "clear"), so, {});
    EXPECT_TRUE(solFiles(".sor").empty());
}

// The size and flush methods of a local object, and which properties of
// its data go into the file: functions of the player and hidden members
// stay out, a hidden member whose value is undefined is written.
TEST_F(LegacySharedObjectTest, SizeFlushAndWhatTheFileHolds) {
    ScriptAtom so = getLocal("sizes");
    ASSERT_TRUE(so.isObject());
    EXPECT_TRUE(getLocal("SIZES").sameWord(so));
    EXPECT_EQ(text(call(so, "getSize", {})), "0");
    ScriptObject* d = data(so);
    rt().setMember(d, "fn", rt().getMember(rt().global, "escape"));
    rt().setMember(d, "hidden", num(5), VarFlags::DontEnum);
    EXPECT_EQ(text(call(so, "getSize", {})), "0");
    rt().setMember(d, "gone", ScriptAtom::undefined(), VarFlags::DontEnum);
    const double withUndefined = rt().toNumber(call(so, "getSize", {}));
    EXPECT_GT(withUndefined, 0);
    rt().setMember(d, "n", num(1));
    EXPECT_GT(rt().toNumber(call(so, "getSize", {})), withUndefined);
    call(so, "setFps", {num(2)});
    EXPECT_EQ(text(call(so, "flush", {num(-5)})), "true");
    EXPECT_EQ(text(call(so, "flush", {num(1e9)})), "true");
    std::string file;
    for (const std::string& f : solFiles())
        if (f.find("sizes.sol") != std::string::npos) file = f;
    ASSERT_FALSE(file.empty());
    const std::string out = python("r = sol_file.read('" + file + "', legacy=True)\n"
                                   "print([p[0] for p in r['properties']])");
    EXPECT_NE(out.find("'gone'"), std::string::npos) << out;
    EXPECT_NE(out.find("'n'"), std::string::npos) << out;
    EXPECT_EQ(out.find("'fn'"), std::string::npos) << out;
    EXPECT_EQ(out.find("'hidden'"), std::string::npos) << out;
}
