// Start-up of the script core: the built-in blocks' classes get their
// bindings at first use, with the same result as building them at load; their
// strings, multinames, methods and bodies are placed from the build's indexes
// as the full read of the blocks places them (their methods made at first
// use the same as those made at load, their instance and class lists read at
// first use the same as those read at load); and the blocks' allocations
// do not start a collection.
#include "tests/api/display/bridge_harness.h"

#include "api/display/ScriptText.h"
#include "gc/GCPolicyManager.h"
#include "gc/GCRoot.h"
#include "vm/ClassClosure.h"
#include "vm/MethodInfo.h"
#include "vm/Namespace.h"
#include "vm/NamespaceSet.h"
#include "vm/NativeTableLoader.h"
#include "vm/PoolObject.h"
#include "vm/QualifiedNameTable.h"
#include "vm/String.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"
#include "vm/VTable.h"

#include <algorithm>
#include <map>
#include <set>

namespace bridgeTest {
namespace {

class StartUpTest : public BridgeFixture {
protected:
    // A fresh core with the player's block, not started yet.
    void makeCore() {
        restart();
        settings.block = &coreplayer::playerBlockTables();
        settings.host = &host;
        settings.consoleLine = [this](const std::string& line) { lines.push_back(line); };
        core = new coreplayer::PlayerAvmCore(gc, settings);
    }
    // The player's block of the started core.
    skarvel::PoolObject* playerPool() {
        skarvel::ClassClosure* sprite = core->findClassOf(nullptr, "tevix.display.Sprite");
        return sprite ? sprite->vtable->traits()->getPool() : nullptr;
    }
};

std::string text(skarvel::String* s) { return coreplayer::scriptText(s, "-"); }

// Every binding of a class as text, sorted, with the counts and the table
// size the bindings were given.
std::string describe(skarvel::Traits* t) {
    skarvel::TraitsBindings* tb = t->getTraitsBindings();
    std::vector<std::string> entries;
    const skarvel::QualifiedNameTable* table = tb->table();
    for (uint32_t i = table->next(0); i; i = table->next(i)) {
        const auto& e = table->entryAt(i - 1);
        entries.push_back(text(e.name) + "@" + (e.ns ? text(e.ns->getURI()) : "*") + "=" + std::to_string(e.value));
    }
    std::sort(entries.begin(), entries.end());
    std::string out = text(t->name()) + " slots " + std::to_string(tb->slotCount()) + " methods " +
                      std::to_string(tb->methodCount()) + " cap " + std::to_string(t->bindingCapLog2()) + ":";
    for (auto& e : entries)
        out += " " + e;
    return out;
}

std::map<std::string, std::string> bindingsOf(skarvel::PoolObject* pool) {
    std::map<std::string, std::string> all;
    for (uint32_t i = 0; i < pool->classCount(); i++) {
        skarvel::Traits* ct = pool->getClassTraits(i);
        std::string key = text(ct->getItraits()->ns() ? ct->getItraits()->ns()->getURI() : nullptr) + "::" + text(ct->name());
        all[key + " class"] = describe(ct);
        all[key + " instance"] = describe(ct->getItraits());
    }
    for (uint32_t i = 0; i < pool->scriptCount(); i++)
        all["script " + std::to_string(i)] = describe(pool->getScriptTraits(i));
    return all;
}

TEST_F(StartUpTest, BuiltinBindingsAtFirstUseMatchThoseBuiltAtLoad) {
    std::map<std::string, std::string> seen[2];
    for (int eager = 0; eager < 2; eager++) {
        SCOPED_TRACE(eager ? "built at load" : "built at first use");
        makeCore();
        skarvel::NativeTableLoader::eagerBuiltinBindings = eager == 1;
        // Loaded with every check at load, the blocks raise no error.
        bool started = core->start();
        skarvel::NativeTableLoader::eagerBuiltinBindings = false;
        ASSERT_TRUE(started) << joined();
        skarvel::PoolObject* playerBlock = playerPool();
        ASSERT_NE(playerBlock, nullptr);
        ASSERT_NE(playerBlock, core->builtinPool);
        core->guarded([&] {
            for (skarvel::PoolObject* pool : {core->builtinPool, playerBlock})
                for (auto& [k, v] : bindingsOf(pool))
                    seen[eager][k] = v;
        });
        EXPECT_GT(seen[eager].size(), 500u);
    }
    EXPECT_EQ(seen[0].size(), seen[1].size());
    for (auto& [key, lazy] : seen[0]) {
        auto it = seen[1].find(key);
        ASSERT_NE(it, seen[1].end()) << key;
        EXPECT_EQ(lazy, it->second) << key;
    }
}

// Every method of a block as text: where its info and body start, its name,
// its flags, the type that declares it, its entries and its activation traits
// (name and members).
std::vector<std::string> methodsOf(skarvel::PoolObject* pool) {
    std::map<skarvel::Traits*, std::string> types;
    for (uint32_t i = 0; i < pool->classCount(); i++) {
        types[pool->getClassTraits(i)] = "class " + std::to_string(i);
        types[pool->getClassTraits(i)->getItraits()] = "instance " + std::to_string(i);
    }
    for (uint32_t i = 0; i < pool->scriptCount(); i++)
        types[pool->getScriptTraits(i)] = "script " + std::to_string(i);
    auto entry = [](const void* p) { return p ? std::to_string(reinterpret_cast<uintptr_t>(p)) : std::string("none"); };
    std::vector<std::string> all;
    for (uint32_t i = 0; i < pool->methodCount(); i++) {
        skarvel::MethodInfo* m = pool->getMethodInfo(i);
        const uint8_t* body = m->abcBodyPos();
        skarvel::Traits* declarer = m->declaringTraits();
        std::string line = std::to_string(i) + " info " + std::to_string(m->abcInfoPos() - pool->abcStart()) +
                           " name " + text(pool->getMethodInfoName(i)) + " body " +
                           (body ? std::to_string(body - pool->abcStart()) : std::string("none")) + " flags " +
                           std::to_string(m->flags()) + " flags2 " + std::to_string(m->flags2()) + " osr " +
                           std::to_string(m->osrThreshold()) + " of " +
                           (declarer ? (types.count(declarer) ? types[declarer] : "other") : std::string("none")) +
                           " init " + std::to_string(m->isInitializer()) + " impl " +
                           entry(reinterpret_cast<const void*>(m->impl())) + " invoker " +
                           entry(reinterpret_cast<const void*>(m->invoker()));
        if (m->isNative())
            line += " native " + entry(reinterpret_cast<const void*>(m->nativeHandler())) + " " +
                    entry(reinterpret_cast<const void*>(m->nativeTwin()));
        if (skarvel::Traits* at = m->activationTraits())
            line += " activation " + text(at->name()) + " at " + std::to_string(at->getTraitsPos() - pool->abcStart()) +
                    " final " + std::to_string(at->isFinal()) + " " + describe(at);
        all.push_back(line);
    }
    return all;
}

// Every string and every multiname's place of a block. A string is the one
// interned for its text: the build's index gives the loader each text's hash,
// and a wrong one would intern the text a second time (or out of reach of a
// lookup by its text).
std::vector<std::string> constantsOf(skarvel::PoolObject* pool) {
    std::vector<std::string> all;
    for (uint32_t i = 1; i < pool->constantStringCount; i++) {
        skarvel::String* s = pool->getString(i);
        std::string t = text(s);
        skarvel::String* found = pool->core->findInternedUTF8(t.data(), int32_t(t.size()));
        all.push_back("string " + std::to_string(i) + " " + t + (found == s ? " interned" : " not the interned one") +
                      " hash " + std::to_string(skarvel::String::hashCode(s)));
    }
    for (uint32_t i = 1; i < pool->constantMnCount(); i++)
        all.push_back("multiname " + std::to_string(i) + " at " +
                      std::to_string(pool->multinamePos(i) - pool->abcStart()));
    return all;
}

// What a test makes in the collected heap and keeps only in its own
// containers (outside the heap, which no collection scans) is held here.
class HeldObjects : public QzGC::GCRoot {
public:
    explicit HeldObjects(QzGC::GC* gc) : GCRoot(gc, this, sizeof(*this), kExactRoot) {}
    bool traceRefs(QzGC::GC* gc, size_t) override {
        for (const void* item : items)
            gc->markExact(item);
        return false;
    }
    template <class T>
    T* hold(T* object) {
        items.push_back(object);
        return object;
    }
    std::vector<const void*> items;
};

// A name looked up in a set of namespaces asks each level's table once for
// all of them: the same bindings as one lookup per namespace, for the blocks'
// own sets (and each one reversed) and the names their types bind, with a
// name no type binds.
TEST_F(StartUpTest, NamespaceSetLookupsMatchOneLookupPerNamespace) {
    makeCore();
    ASSERT_TRUE(core->start()) << joined();
    skarvel::PoolObject* playerBlock = playerPool();
    ASSERT_NE(playerBlock, nullptr);
    size_t compared = 0, found = 0, differing = 0, mismatches = 0;
    std::string firstMismatch;
    HeldObjects held(core->gc);
    core->guarded([&] {
        skarvel::String* absent = core->internConstantStringLatin1("noTypeBindsThisName");
        for (skarvel::PoolObject* pool : {core->builtinPool, playerBlock}) {
            std::vector<const skarvel::NamespaceSet*> sets;
            std::set<const skarvel::NamespaceSet*> distinct;
            for (uint32_t i = 1; i < pool->constantMnCount(); i++) {
                skarvel::Multiname m;
                pool->parseMultiname(m, i);
                const skarvel::NamespaceSet* set = m.getNsset();
                if (!set || set->count() > skarvel::TraitsBindings::kMaxEachCount || !distinct.insert(set).second)
                    continue;
                sets.push_back(held.hold(set));
                std::vector<skarvel::Namespace*> reversed(set->list(), set->list() + set->count());
                std::reverse(reversed.begin(), reversed.end());
                sets.push_back(held.hold(skarvel::NamespaceSet::create(core->gc, reversed.data(), uint32_t(reversed.size()))));
            }
            ASSERT_GT(sets.size(), 4u);
            std::vector<skarvel::Traits*> types;
            for (uint32_t i = 0; i < pool->classCount(); i++) {
                types.push_back(pool->getClassTraits(i));
                types.push_back(pool->getClassTraits(i)->getItraits());
            }
            for (uint32_t i = 0; i < pool->scriptCount(); i++)
                types.push_back(pool->getScriptTraits(i));
            for (size_t ti = 0; ti < types.size(); ti++) {
                skarvel::TraitsBindings* tb = types[ti]->getTraitsBindings();
                std::vector<skarvel::String*> names{absent};
                // Each name's namespaces along the chain, twice over, with a null.
                std::map<skarvel::String*, std::vector<skarvel::Namespace*>> spaces;
                for (skarvel::Traits* t = types[ti]; t; t = t->getBase()) {
                    const skarvel::QualifiedNameTable* table = t->getTraitsBindings()->table();
                    for (uint32_t i = table->next(0); i; i = table->next(i)) {
                        names.push_back(table->entryAt(i - 1).name);
                        spaces[table->entryAt(i - 1).name].push_back(table->entryAt(i - 1).ns);
                    }
                }
                std::map<skarvel::String*, const skarvel::NamespaceSet*> own;
                for (auto& [name, list] : spaces) {
                    if (list.size() < 2)
                        continue;
                    std::vector<skarvel::Namespace*> both(list.rbegin(), list.rend());
                    both.push_back(nullptr);
                    both.insert(both.end(), list.begin(), list.end());
                    // And public ones of the same URIs for the oldest, a middle and the newest API.
                    for (skarvel::Namespace* ns : list)
                        if (ns && ns->getKind() == skarvel::Namespace::kPublic)
                            for (int32_t api : {0, skarvel::AvmCore::kApiCount / 2, skarvel::AvmCore::kApiCount - 1}) {
                                // Counted as a set's members are: a fresh namespace has no
                                // count, and the zero-count reaping frees what only the
                                // test's vectors hold.
                                skarvel::Namespace* fresh =
                                    core->newNamespaceWithApi(ns->getURI(), skarvel::Namespace::kPublic, api);
                                fresh->incrementRef();
                                both.push_back(held.hold(fresh));
                            }
                    if (both.size() <= skarvel::TraitsBindings::kMaxEachCount)
                        own[name] = held.hold(skarvel::NamespaceSet::create(core->gc, both.data(), uint32_t(both.size())));
                }
                // Every set for a few types, a share of them for the rest.
                size_t stride = ti % 97 == 0 ? 1 : 23;
                for (skarvel::String* name : names) {
                    std::vector<const skarvel::NamespaceSet*> asked;
                    for (size_t si = (ti + compared) % stride; si < sets.size(); si += stride)
                        asked.push_back(sets[si]);
                    if (own.count(name))
                        asked.push_back(own[name]);
                    for (const skarvel::NamespaceSet* set : asked) {
                        skarvel::Binding each[skarvel::TraitsBindings::kMaxEachCount];
                        tb->findBindings(name, set->list(), set->count(), each);
                        skarvel::Binding first = skarvel::BIND_NONE;
                        for (uint32_t k = 0; k < set->count(); k++) {
                            skarvel::Binding one = tb->findBinding(name, set->nsAt(k));
                            compared++;
                            if (each[k] != one && mismatches++ == 0)
                                firstMismatch = text(types[ti]->name()) + " " + text(name) + " namespace " +
                                                std::to_string(k) + ": " + std::to_string(each[k]) + " against " +
                                                std::to_string(one);
                            if (one == skarvel::BIND_NONE)
                                continue;
                            found++;
                            if (first != skarvel::BIND_NONE && first != one)
                                differing++;
                            first = one;
                        }
                    }
                }
            }
        }
    });
    EXPECT_EQ(mismatches, 0u) << firstMismatch;
    // Enough of each kind: misses, hits, and sets whose namespaces bind the
    // name differently.
    EXPECT_GT(compared, 100000u);
    EXPECT_GT(found, 10000u);
    EXPECT_GT(differing, 10u);
}

// Every class and instance type of a block as text: names, flags, sizes,
// where its list and metadata lie, and its bindings.
std::vector<std::string> typesOf(skarvel::PoolObject* pool) {
    auto offset = [&](const uint8_t* p) { return p ? std::to_string(p - pool->abcStart()) : std::string("none"); };
    std::vector<std::string> all;
    for (uint32_t i = 0; i < pool->classCount(); i++) {
        skarvel::Traits* ct = pool->getClassTraits(i);
        for (skarvel::Traits* t : {ct->getItraits(), ct})
            all.push_back("type " + std::to_string(i) + " " + text(t->ns() ? t->ns()->getURI() : nullptr) + " " +
                          describe(t) + " protected " +
                          text(t->getProtectedNamespace() ? t->getProtectedNamespace()->getURI() : nullptr) +
                          " final " + std::to_string(t->isFinal()) + " interface " +
                          std::to_string(t->isInterface()) + " dynamic " + std::to_string(t->isDynamic()) +
                          " builtin " + std::to_string(t->getBuiltinType()) + " size " +
                          std::to_string(t->getSizeOfInstance()) + " list " + offset(t->getTraitsPos()) +
                          " metadata " + offset(t->getMetadataPos()) + " custom " +
                          std::to_string(t->hasCustomConstruct()) + " restricted " +
                          std::to_string(t->isRestrictedInheritance()) + " abstract " +
                          std::to_string(t->isAbstractBase()));
    }
    return all;
}

// The blocks read whole, from the indexes with every method made at load,
// from the indexes with the methods made at first use and the instance and
// class lists read at load, and with those lists read and the player
// block's class object types made at first use (a movie's start): once with
// the types asked for first, once with every method made first (a waiting
// class initializer then makes its class).
TEST_F(StartUpTest, BuiltinBlocksFromTheBuildIndexesMatchTheFullRead) {
    std::vector<std::string> seen[5];
    const char* ways[5] = {"read whole", "from the indexes, methods made at load",
                           "from the indexes, methods made at first use, lists read at load",
                           "from the indexes, methods made and lists read at first use",
                           "from the indexes, methods made and lists read at first use, methods asked for first"};
    for (int way = 0; way < 5; way++) {
        SCOPED_TRACE(ways[way]);
        makeCore();
        skarvel::NativeTableLoader::useBuildIndex = way > 0;
        skarvel::NativeTableLoader::lazyBuiltinMethods = way >= 2;
        skarvel::NativeTableLoader::lazyBuiltinTraits = way >= 3;
        bool started = core->start();
        skarvel::NativeTableLoader::useBuildIndex = true;
        skarvel::NativeTableLoader::lazyBuiltinMethods = true;
        skarvel::NativeTableLoader::lazyBuiltinTraits = true;
        ASSERT_TRUE(started) << joined();
        skarvel::PoolObject* playerBlock = playerPool();
        ASSERT_NE(playerBlock, nullptr);
        if (way >= 2) {
            // Most methods still wait after the start.
            uint32_t waiting = 0;
            for (skarvel::PoolObject* pool : {core->builtinPool, playerBlock})
                for (uint32_t i = 0; i < pool->methodCount(); i++)
                    waiting += pool->isMethodPending(i);
            EXPECT_GT(waiting, 3000u);
        }
        for (skarvel::PoolObject* pool : {core->builtinPool, playerBlock})
            EXPECT_EQ(pool->traitListsSkipped(), way >= 3);
        // The VM block's class types are made at load (the built-in types
        // are found among them); most of the player block's still wait.
        EXPECT_EQ(core->builtinPool->waitingClassCount(), 0u);
        if (way >= 3)
            EXPECT_GT(playerBlock->waitingClassCount(), playerBlock->classCount() / 2);
        else
            EXPECT_EQ(playerBlock->waitingClassCount(), 0u);
        core->guarded([&] {
            // A method made before its class knows its class all the same.
            size_t declaredFirst = 0, declaredLast = 0;
            if (way == 4) {
                for (skarvel::PoolObject* pool : {core->builtinPool, playerBlock})
                    for (uint32_t i = 0; i < pool->methodCount(); i++)
                        declaredFirst += pool->getMethodInfo(i)->declaringTraits() != nullptr;
                // Every class has an initializer: making them made the classes.
                EXPECT_EQ(playerBlock->waitingClassCount(), 0u);
                for (skarvel::PoolObject* pool : {core->builtinPool, playerBlock})
                    for (uint32_t i = 0; i < pool->classCount(); i++)
                        pool->getClassTraits(i);
                for (skarvel::PoolObject* pool : {core->builtinPool, playerBlock})
                    for (uint32_t i = 0; i < pool->methodCount(); i++)
                        declaredLast += pool->getMethodInfo(i)->declaringTraits() != nullptr;
                EXPECT_EQ(declaredFirst, declaredLast);
            }
            for (skarvel::PoolObject* pool : {core->builtinPool, playerBlock})
                for (auto* of : {&methodsOf, &constantsOf, &typesOf})
                    for (std::string& line : (*of)(pool))
                        seen[way].push_back(std::move(line));
        });
    }
    for (int way = 1; way < 5; way++) {
        SCOPED_TRACE(ways[way]);
        ASSERT_EQ(seen[0].size(), seen[way].size());
        for (size_t i = 0; i < seen[0].size(); i++)
            EXPECT_EQ(seen[0][i], seen[way][i]);
    }
    size_t withBody = 0, withActivation = 0, strings = 0, declared = 0;
    for (const std::string& line : seen[0]) {
        withBody += line.find(" body ") != std::string::npos && line.find(" body none") == std::string::npos;
        withActivation += line.find(" activation ") != std::string::npos;
        strings += line.rfind("string ", 0) == 0;
        EXPECT_EQ(line.find(" not the interned one"), std::string::npos) << line;
        declared += line.find(" of instance ") != std::string::npos;
    }
    // Both blocks' thousands of bodies and strings, a few activation traits.
    EXPECT_GT(withBody, 3000u);
    EXPECT_GT(withActivation, 10u);
    EXPECT_GT(strings, 3000u);
    EXPECT_GT(declared, 2000u);
}

TEST_F(StartUpTest, BlocksLoadWithoutCollectingAndAreNotChargedToTheBudget) {
    QzGC::GCPolicyManager& policy = gc->policy();
    int64_t before = policy.minorRemaining;
    startCore();
    EXPECT_EQ(policy.eventCount(QzGC::GCPolicyManager::kStartIncrementalMark), 0u);
    // Only what the core itself allocates before the blocks is charged:
    // the blocks' megabytes would have spent the budget several times over.
    EXPECT_GT(policy.minorRemaining, before / 2);
    // The collector keeps its pace afterwards: garbage made by script
    // starts a cycle once the budget is spent.
    loadMovie("Empty");
    frames(1);
    core->guarded([&] {
        for (int i = 0; i < 200000; i++)
            core->internStringUTF8(("garbage " + std::to_string(i)).c_str());
    });
    EXPECT_GT(policy.eventCount(QzGC::GCPolicyManager::kStartIncrementalMark), 0u);
}

} // namespace
} // namespace bridgeTest
