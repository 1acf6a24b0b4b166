// The player's legacy script side: timers and memory upkeep driven by the
// frame cycle on the virtual clock, the class registry, bound-variable names
// and their table, and the "length" watchpoint.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NativesFixture.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/TimerManager.h"
#include "avm1/VariableBindings.h"
#include "tests/player/player_fixture.h"

using namespace avm1;

namespace {

class ScriptSideCycle : public qelplayertest::PlayerFixture {};

// A host function that counts its calls and the clock at each.
ScriptAtom counter(avm1test::Natives& n, std::vector<double>& times) {
    return n.rt.objectValue(n.rt.newHostFunction([&times](ScriptRuntime& rt, ScriptAtom, std::span<const ScriptAtom>) {
        times.push_back(rt.currentTimeMs);
        return ScriptAtom::undefined();
    }));
}

} // namespace

TEST_F(ScriptSideCycle, IntervalsRunOnTheFrameClock) {
    avm1test::Natives n(6);
    PlayerScriptSide side(n.rt);
    coreplayer::CorePlayer player(settings());
    // An old movie: its frames play, its actions are not run.
    ASSERT_TRUE(player.loadRootMovie(writeMovie("old.swf", 50, 10 << 8, qeltest::SwfMovie::Compression::None, 6)).ok);
    player.setLegacyScriptSide(&side);
    std::vector<double> times;
    const double start = clock.nowMs();
    n.rt.currentTimeMs = start;
    n.rt.call(n.global("setInterval"), ScriptAtom::undefined(), std::vector<ScriptAtom>{counter(n, times), n.num(250)});
    runUntil(player, start + 1000, 1.0);
    // Frames come every 100 ms; the interval fires on the first frame at or after each 250 ms.
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(player.framesPlayed(), 10);
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_GE(times[i] - start, 250.0 * double(i + 1)) << i;
        EXPECT_LT(times[i] - start, 250.0 * double(i + 1) + 100) << i;
    }
    // Without the side the player leaves the model alone.
    player.setLegacyScriptSide(nullptr);
    runUntil(player, start + 2000, 1.0);
    EXPECT_EQ(times.size(), 4u);
}

TEST(PlayerScriptSide, FastTimersRunBetweenFramesAndMemoryAtSafePoints) {
    avm1test::Natives n(8);
    PlayerScriptSide side(n.rt);
    std::vector<double> times;
    n.rt.call(n.global("setInterval"), ScriptAtom::undefined(), std::vector<ScriptAtom>{counter(n, times), n.num(20)});
    // A frame every 100 ms: the 20 ms timer is faster and runs between frames too.
    side.actionPhase(0, 100, 100);
    EXPECT_EQ(n.rt.timers().fastCount(), 1u);
    for (double t = 1; t < 100; t += 1) side.betweenFrames(t);
    EXPECT_GE(times.size(), 4u);
    // Garbage made by natives is reaped at the next safe point, cycles at a collection.
    n.rt.reap();
    const size_t before = n.rt.objectCount();
    n.rt.newObject();
    ScriptObject* a = n.rt.newObject();
    ScriptObject* b = n.rt.newObject();
    n.rt.setMember(a, "b", n.rt.objectValue(b));
    n.rt.setMember(b, "a", n.rt.objectValue(a));
    side.actionPhase(100, 100, 200);
    EXPECT_EQ(n.rt.objectCount(), before + 2);
    n.rt.collect();
    EXPECT_EQ(n.rt.objectCount(), before);
}

TEST(PlayerScriptSide, RegisterClass) {
    avm1test::Natives n;
    ScriptAtom reg = n.rt.getMember(n.global("Object").object(), "registerClass");
    ScriptAtom cls = n.global("Array");
    auto call = [&](std::vector<ScriptAtom> args) { return n.show(n.rt.call(reg, n.global("Object"), args)); };
    EXPECT_EQ(call({n.str("a"), cls}), "false");  // no player: no registry
    PlayerScriptSide side(n.rt);
    const struct { std::vector<ScriptAtom> args; const char* result; bool registered; } cases[] = {
        {{n.str("a"), cls}, "true", true},
        {{n.str("a")}, "false", true},
        {{n.str("a"), n.str("not a class")}, "false", true},
        {{n.str("a"), n.rt.objectValue(n.rt.newObject())}, "false", true},
        {{n.str("a"), ScriptAtom::null()}, "true", false},
        {{n.str("a"), cls}, "true", true},
        {{n.str("a"), ScriptAtom::undefined()}, "true", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.args), c.result);
        EXPECT_EQ(side.registeredClass(u"a") != nullptr, c.registered);
    }
    call({n.str("b"), cls});
    n.rt.collect();
    EXPECT_EQ(side.registeredClass(u"b"), cls.object());
}

TEST(PlayerScriptSide, LengthWatchpoint) {
    avm1test::Natives n(7);
    ScriptObject* arr = n.array({n.num(1), n.num(2), n.num(3)}).object();
    std::vector<std::string> heard;
    ScriptAtom cb = n.rt.objectValue(n.rt.newHostFunction([&](ScriptRuntime& rt, ScriptAtom, std::span<const ScriptAtom> a) {
        heard.push_back(rt.toUtf8(a[0]) + ":" + rt.toUtf8(a[1]) + "->" + rt.toUtf8(a[2]));
        return rt.integer(99);
    }));
    arr->watch(n.rt.nLength, cb, ScriptAtom::undefined());
    arr->setLength(1);
    // The callback hears the change, and the length given is kept whatever it answers.
    EXPECT_EQ(heard, std::vector<std::string>{"length:3->1"});
    EXPECT_EQ(arr->arrayLength(), 1);
    EXPECT_EQ(n.dump(n.rt.objectValue(arr)), "1");
}

TEST(VariableBindings, CanonicalNames) {
    const VariableHolder root{0, {}}, b{0, {u"a", u"b"}}, level3{3, {u"m"}};
    PathSyntax host;
    PathSyntax slash{true, true, 6, false};
    PathSyntax swf5{true, false, 5, false};
    const struct { const VariableHolder* holder; const char16_t* path; const PathSyntax* syntax; const char16_t* key; } cases[] = {
        {&b, u"v", &host, u"_level0/a/b:v"},
        {&root, u"a/b:v", &host, u"_level0/a/b:v"},
        {&root, u"/a/b:v", &host, u"_level0/a/b:v"},
        {&level3, u"/a/b:v", &host, u"_level3/a/b:v"},
        {&root, u"a.b.v", &host, u"_level0/a/b:v"},
        {&b, u"_parent.v", &host, u"_level0/a:v"},
        {&b, u"../v", &host, u"_level0/a:v"},
        {&b, u"_root.v", &host, u"_level0:v"},
        {&b, u"_level2.c.v", &host, u"_level2/c:v"},
        {&b, u"_level-1.v", &host, u"_level0/a/b/_level-1:v"},
        {&b, u"_global.v", &host, u"_global:v"},
        {&b, u"_global.v", &swf5, u"_level0/a/b/_global:v"},
        {&b, u"a.b", &slash, u"_level0/a/b:a.b"},
        {&b, u"_root/v", &slash, u"_level0/a/b/_root:v"},
        {&b, u"_ROOT.v", &swf5, u"_level0:v"},
        {&b, u"/x.y", &host, u"_level0:x.y"},  // no dots in an absolute path's first part
        {&b, u":v", &host, u"_level0/a/b:v"},
        {&b, u"_parent:v", &host, u"_level0/a:v"},
        {&root, u"_parent:v", &host, u"_level0:v"},   // never above the level
        {&level3, u"_parent/_parent:v", &host, u"_level3:v"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8(canonicalVariablePath(c.holder, c.path, *c.syntax)), utf8(c.key)) << utf8(c.path);
    // A component is cut at 127 characters.
    const std::u16string longName(130, u'x');
    EXPECT_EQ(utf8(canonicalVariablePath(&root, (longName + u":v").c_str(), host)),
              "_level0/" + std::string(127, 'x') + ":v");
}

TEST(VariableBindings, TableChainsNewestFirst) {
    EditTextTable t;
    BoundField f1, f2, f3;
    t.bind(u"_level0:v", &f1);
    t.bind(u"_LEVEL0:V", &f2);  // names compare without case
    t.bind(u"_level0:v", &f3);
    t.bind(u"", &f1);
    ASSERT_EQ(t.find(u"_level0:v"), &f3);
    EXPECT_EQ(f3.nextBound, &f2);
    EXPECT_EQ(f2.nextBound, &f1);
    t.unbind(u"_level0:v", &f2);  // from inside the chain
    EXPECT_EQ(f3.nextBound, &f1);
    t.unbind(u"_level0:v", &f3);  // the head
    EXPECT_EQ(t.find(u"_level0:v"), &f1);
    t.unbind(u"_level0:w", &f1);
    t.unbind(u"_level0:v", &f1);
    EXPECT_EQ(t.find(u"_level0:v"), nullptr);
    EXPECT_EQ(t.size(), 0u);
}
