// The legacy natives as the player installs them at start: their function
// objects made directly against the long way (an object, then its prototype
// set again) give the same graph, member for member; and the interned
// names stay one per text however many there are.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptRuntime.h"

using namespace avm1;

namespace {

// Walks two runtimes' objects side by side from their roots and notes the
// first difference: kinds, native selectors, counts, every member's name,
// flags and value in order, the accessors and watchpoints of each hooked
// name, and the same pairing of objects wherever they are reached again.
struct GraphComparison {
    ScriptRuntime& a;
    ScriptRuntime& b;
    std::map<ScriptObject*, ScriptObject*> paired;
    std::string difference;
    size_t objects = 0;
    GraphComparison(ScriptRuntime& x, ScriptRuntime& y) : a(x), b(y) {}

    void note(const std::string& path, const std::string& what) {
        if (difference.empty()) difference = path + ": " + what;
    }

    void value(ScriptAtom x, ScriptAtom y, const std::string& path) {
        if (x.isObject() != y.isObject()) return note(path, "one is an object");
        if (x.isObject()) return object(x.object(), y.object(), path);
        if (x.isText() != y.isText() || x.isNumber() != y.isNumber())
            return note(path, "kinds differ");
        if (x.isText()) {
            if (x.string()->text != y.string()->text) note(path, "texts differ");
        } else if (x.isNumber()) {
            const double dx = x.numberValue(), dy = y.numberValue();
            if (!(dx == dy || (dx != dx && dy != dy))) note(path, "numbers differ");
        } else if (!x.sameWord(y)) {
            note(path, "values differ");
        }
    }

    void hook(PropertyHook* x, PropertyHook* y, const std::string& path) {
        if (!x != !y) return note(path, "one has a hook");
        if (!x) return;
        value(x->getter, y->getter, path + " (getter)");
        value(x->setter, y->setter, path + " (setter)");
        value(x->watchCallback, y->watchCallback, path + " (watch)");
        value(x->watchData, y->watchData, path + " (watch data)");
    }

    void object(ScriptObject* x, ScriptObject* y, const std::string& path) {
        if (!difference.empty()) return;
        if (auto it = paired.find(x); it != paired.end()) {
            if (it->second != y) note(path, "reached a different object");
            return;
        }
        paired[x] = y;
        ++objects;
        if (x->kind() != y->kind()) return note(path, "kinds differ");
        if (x->nativeClass != y->nativeClass || x->nativeSelector != y->nativeSelector)
            return note(path, "native functions differ");
        if (static_cast<bool>(x->host) != static_cast<bool>(y->host)) return note(path, "one is a host function");
        if (x->refCount() != y->refCount() || x->isPermanent() != y->isPermanent())
            return note(path, "reference counts differ");
        if (x->hasHooks() != y->hasHooks() || x->hasResolve() != y->hasResolve() || x->eventMask() != y->eventMask() ||
            x->nativePropertiesInstalled != y->nativePropertiesInstalled)
            return note(path, "object flags differ");
        if (x->memberCount() != y->memberCount()) return note(path, "member counts differ");
        std::vector<ScriptVariable*> xs, ys;
        x->forEachMember([&](ScriptVariable& v) { xs.push_back(&v); });
        y->forEachMember([&](ScriptVariable& v) { ys.push_back(&v); });
        for (size_t i = 0; i < xs.size() && difference.empty(); ++i) {
            const std::string name = utf8(xs[i]->name->text);
            const std::string at = path + "." + name;
            if (xs[i]->name->text != ys[i]->name->text) return note(at, "member order differs");
            if (xs[i]->flags != ys[i]->flags) return note(at, "flags differ");
            value(xs[i]->value, ys[i]->value, at);
            hook(x->findHook(xs[i]->name), y->findHook(ys[i]->name), at);
        }
        if (!x->protoCache() != !y->protoCache()) return note(path, "one has a prototype");
        if (x->protoCache()) object(x->protoCache(), y->protoCache(), path + ".__proto__");
    }

    void roots() {
        object(a.global, b.global, "_global");
        for (auto [x, y] : {std::pair{a.objectPrototype, b.objectPrototype}, {a.functionPrototype, b.functionPrototype},
                            {a.numberPrototype, b.numberPrototype}, {a.booleanPrototype, b.booleanPrototype},
                            {a.stringPrototype, b.stringPrototype}, {a.arrayPrototype, b.arrayPrototype},
                            {a.datePrototype, b.datePrototype}})
            if (!x != !y) note("roots", "a prototype is missing");
            else if (x) object(x, y, "prototype root");
        if (a.objectCount() != b.objectCount()) note("heap", "object counts differ");
        if (a.stringCount() != b.stringCount()) note("heap", "string counts differ");
        if (a.zeroCountTableSize() != b.zeroCountTableSize()) note("heap", "zero-count tables differ");
        if (a.inheritedHandlers != b.inheritedHandlers) note("runtime", "handler flags differ");
    }
};

} // namespace

TEST(NativeInstall, DirectFunctionsMatchTheLongWay) {
    // The case rule decides which members a lookup finds; both rules and
    // the versions whose flags clear differently are run.
    for (int version : {5, 6, 7, 10}) {
        SCOPED_TRACE(version);
        ScriptRuntime direct(version, version);
        ScriptRuntime plain(version, version);
        plain.makeObjectsPlainly = true;
        installAllNatives(direct);
        installAllNatives(plain);
        GraphComparison cmp(direct, plain);
        cmp.roots();
        EXPECT_EQ(cmp.difference, "");
        // The walk reached the installed classes, not only the roots.
        EXPECT_GT(cmp.objects, direct.objectCount() / 2);

        // After a collection the two still agree (counts and reachability).
        direct.collect();
        plain.collect();
        GraphComparison after(direct, plain);
        after.roots();
        EXPECT_EQ(after.difference, "");
    }
}

TEST(NativeInstall, InternedNamesStayOnePerTextAsTheTableGrows) {
    ScriptRuntime rt(7);
    std::vector<ScriptString*> made;
    std::vector<std::u16string> texts;
    // Far past the table's first size, with mixed case (each gets a folded
    // twin), wide characters, digits (array indices) and the empty text.
    for (int i = 0; i < 6000; ++i) {
        std::u16string t = utf16("n" + std::to_string(i));
        if (i % 3 == 0) t[0] = u'N';
        if (i % 7 == 0) t += u'\u00e9';
        texts.push_back(t);
    }
    texts.push_back(u"");
    texts.push_back(u"4095");
    for (const std::u16string& t : texts) made.push_back(rt.intern(t));
    for (size_t i = 0; i < texts.size(); ++i) {
        ScriptString* s = rt.intern(texts[i]);
        ASSERT_EQ(s, made[i]) << utf8(texts[i]);
        EXPECT_EQ(s->text, texts[i]);
        EXPECT_TRUE(s->interned);
        std::u16string low = texts[i];
        for (char16_t& c : low)
            if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
        EXPECT_EQ(s->folded, rt.intern(low));
    }
    EXPECT_TRUE(rt.intern(u"4095")->hasIndex);
    EXPECT_EQ(rt.intern(u"4095")->arrayIndex, 4095);
    // Names outlive collections (nothing refers to them here).
    const size_t strings = rt.stringCount();
    rt.collect();
    EXPECT_EQ(rt.stringCount(), strings);
    EXPECT_EQ(rt.intern(texts[17]), made[17]);
}

TEST(NativeInstall, HooksAreFoundByNameWithFewAndMany) {
    // Watchpoints made while case counts, then looked up after the rule
    // changed to ignore it: of two hooks that differ in case only the one
    // made last answers, whether the object walks its hooks or indexes them,
    // and again after some went.
    for (size_t count : {3u, 8u, 9u, 40u}) {
        SCOPED_TRACE(count);
        ScriptRuntime rt(7, 7);
        ScriptObject* o = rt.newObject();
        ScriptAtom callback = rt.objectValue(rt.newHostFunction(
            [](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom> a) { return a.size() > 2 ? a[2] : ScriptAtom(); }));
        std::vector<std::string> made; // in the order made
        for (size_t i = 0; i < count; ++i) made.push_back("w" + std::to_string(i));
        for (size_t i = 0; i < count; i += 2) made.push_back("W" + std::to_string(i));
        for (const std::string& n : made) ASSERT_TRUE(o->watch(rt.intern(n), callback, ScriptAtom::undefined()));
        // Every name finds its own hook while case counts.
        for (const std::string& n : made) {
            PropertyHook* h = o->findHook(rt.intern(n));
            ASSERT_NE(h, nullptr) << n;
            EXPECT_EQ(utf8(h->name->text), n);
        }
        EXPECT_EQ(o->findHook(rt.intern("w" + std::to_string(count))), nullptr);

        auto expectLastMade = [&](const std::vector<std::string>& live) {
            for (size_t i = 0; i < count; ++i) {
                const std::string low = "w" + std::to_string(i), up = "W" + std::to_string(i);
                std::string want;
                for (const std::string& n : live)
                    if (n == low || n == up) want = n;
                for (const std::string& asked : {low, up}) {
                    PropertyHook* h = o->findHook(rt.intern(asked));
                    EXPECT_EQ(h ? utf8(h->name->text) : std::string(), want) << asked;
                }
            }
        };
        rt.setVersions(6, 6);
        expectLastMade(made);
        // Some go (an upper-case twin among them), found again the same way.
        rt.setVersions(7, 7);
        std::vector<std::string> live;
        for (const std::string& n : made)
            if (n == "W0" || n == "w1" || n == "w5") ASSERT_TRUE(o->unwatch(rt.intern(n)));
            else live.push_back(n);
        rt.setVersions(6, 6);
        expectLastMade(live);
    }
}

// Every class number of the player's table makes functions, also those
// whose dispatcher does nothing here; numbers outside it make none.
TEST(NativeInstall, EveryTableClassMakesFunctions) {
    ScriptRuntime rt(8, 8);
    installAllNatives(rt);
    std::string missing;
    for (int cls : {101, 105, 667, 104, 113, 110, 106, 107, 250, 251, 252, 253, 1999, 2100, 2101, 2108, 2102, 2104, 2106,
                    2107, 2150, 2151, 2200, 2204, 2205, 13, 12, 666, 901, 1100, 1101, 1102, 1103, 1105, 1106, 1107, 1108,
                    1109, 1110, 1111, 1112, 2401, 2198, 100, 1021, 1066, 1067, 103, 200, 102, 2, 3, 1, 4, 9, 700, 800,
                    900, 5, 11, 500, 300, 301, 400, 600, 112, 14, 15})
        if (!rt.hasNativeClass(cls)) missing += std::to_string(cls) + " ";
    EXPECT_EQ(missing, "");
    for (int cls : {0, 6, 2103, 9999}) EXPECT_FALSE(rt.hasNativeClass(cls)) << cls;
    // An empty class's function can be called and answers undefined; 2151
    // is the text renderer's second number.
    ScriptAtom asnative = rt.getMember(rt.global, "ASnative");
    for (int cls : {2107, 2401, 2198, 1999}) {
        const ScriptAtom args[2] = {rt.integer(cls), rt.integer(0)};
        ScriptAtom f = rt.call(asnative, ScriptAtom::undefined(), args);
        ASSERT_TRUE(f.isObject()) << cls;
        EXPECT_TRUE(rt.call(f, ScriptAtom::undefined(), {}).isUndefined()) << cls;
    }
}
