// The core's weak intern tables of strings and namespaces, and the API
// versions that namespaces carry.
//
// The VM core owns one of these, built with its collector and its string
// factory. Entries hold counted references from non-collected memory, so
// the tables never keep a string or namespace alive by themselves: before
// each sweep every entry whose object is unmarked is dropped.
#pragma once

#include "gc/GCObserver.h"
#include "gc/GCRoot.h"
#include "vm/Namespace.h"

#include <cstdint>
#include <vector>

namespace QzGC {
class GC;
}

namespace skarvel {

class String;
class StringFactory;

// API index to stored API value, per series, and its inverse: stored values
// are API indexes too (0 to 24), so the inverse is a table.
namespace apiversions {
inline constexpr int32_t kCount = 25;
inline constexpr int32_t kMap[kCount][2] = {
    {0, 0},   {1, 24},  {3, 2},   {3, 24},  {4, 24},  {6, 5},   {6, 24},  {8, 7},   {8, 24},
    {9, 24},  {11, 10}, {11, 24}, {13, 12}, {13, 24}, {15, 14}, {15, 24}, {17, 16}, {17, 24},
    {19, 18}, {19, 24}, {21, 20}, {21, 24}, {23, 22}, {23, 24}, {24, 24},
};
struct IndexTable {
    int32_t index[2][kCount];
};
constexpr IndexTable makeIndexTable() {
    IndexTable t{};
    for (int32_t series = 0; series < 2; series++) {
        for (int32_t value = 0; value < kCount; value++) {
            t.index[series][value] = kCount - 1;
            for (int32_t i = 0; i < kCount; i++) {
                if (kMap[i][series] == value) {
                    t.index[series][value] = i;
                    break;
                }
            }
        }
    }
    return t;
}
inline constexpr IndexTable kIndexOfValue = makeIndexTable();
} // namespace apiversions

class InternTables : public QzGC::GCObserver {
public:
    static constexpr int32_t kInitialCapacity = 1024;
    static constexpr int32_t kApiCount = apiversions::kCount;
    static constexpr int32_t kMaxStringCapacity = 0x3FFFFFFF;
    // Code units that end a versioned URI: U+E294 + API index.
    static constexpr uint32_t kFirstVersionMark = 0xE294;
    static constexpr uint32_t kLastVersionMark = 0xE2AC;

    // `strings` must outlive the tables; `apiSeries` (0 or 1) picks the API
    // map column.
    InternTables(QzGC::GC* gc, StringFactory& strings, int32_t apiSeries = 0);
    ~InternTables() override;
    InternTables(const InternTables&) = delete;
    InternTables& operator=(const InternTables&) = delete;

    // ---- Strings --------------------------------------------------------
    // Grows the string table at once to hold `count` strings, so that a
    // caller that knows it will intern many saves the rehashes on the way.
    void reserveStrings(int32_t count);
    String* internString(String* s);
    String* internStringLatin1(const char* bytes, int32_t length = -1);
    // A NUL-terminated literal that outlives the core; not copied when new.
    String* internConstantStringLatin1(const char* text);
    // 7-bit text in bytes that outlive the string it makes when new (a
    // block's string data): that string is static over them and marked
    // 7-bit, as String::createUTF8 makes it from such bytes.
    String* internStaticAscii(const uint8_t* bytes, int32_t length);
    // The same with the text's hash (String::hashLatin1) known: a built-in
    // block's, written by the build.
    String* internStaticAscii(const uint8_t* bytes, int32_t length, int32_t hash);
    String* internStringUTF16(const uint16_t* units, int32_t length = -1);
    String* internSubstring(String* s, int32_t start, int32_t end);
    // Null for malformed UTF-8 when `strict`; lenient reading takes each
    // undecodable byte as its Latin-1 unit.
    String* internStringUTF8(const uint8_t* bytes, int32_t length = -1, bool strict = false);
    // Look-ups that never create a string.
    String* findInternedUTF8(const uint8_t* bytes, int32_t length = -1);
    bool findInternedIndexString(uint32_t index, String*& out);
    String* internInt(int32_t value);
    String* internUint32(uint32_t value);

    // ---- Namespaces ---------------------------------------------------
    // A namespace with no prefix word at all (private) is returned unchanged.
    Namespace* internNamespace(Namespace* ns);
    Namespace* newNamespaceWithApi(String* uri, Namespace::Kind kind, int32_t apiIndex);
    // API 24 for public namespaces, 0 for the other kinds.
    Namespace* newNamespaceForURI(String* uri, Namespace::Kind kind);
    // The public namespace of a versioned URI for `api`; others unchanged.
    Namespace* getVersionedNamespace(Namespace* ns, int32_t api);

    // ---- Namespaces built-in code keeps to itself ----------------------
    // Public and explicit namespaces of these URIs (NUL-terminated texts
    // ended by a null pointer) hold built-in state: each one interned from
    // now on is marked built-in only, as a built-in block's package-internal
    // and private namespaces are.
    void closeURIs(const char* const* uris);
    bool isClosedURI(const String* uri) const {
        for (const String* s : closedUris_.items)
            if (s == uri)
                return true;
        return false;
    }
    // Whether code outside the built-in blocks that names `ns`'s kind and
    // URI must reach another namespace.
    bool isClosed(const Namespace* ns) const {
        if (ns->isBuiltinOnly())
            return true;
        Namespace::Kind k = ns->getKind();
        return (k == Namespace::kPublic || k == Namespace::kExplicit) && !closedUris_.items.empty() &&
               isClosedURI(ns->getURI());
    }
    // The namespace such code gets for `ns`: `ns` itself, or for a closed
    // one its twin: the same kind, URI and API, equal to it as a value, but
    // another namespace, never marked, that no name bound in a built-in-only
    // namespace matches (a private one's twin matches nothing). Every
    // caller gets the one twin of a kind, URI and API.
    Namespace* contentNamespace(Namespace* ns) { return ns && isClosed(ns) ? twinOf(ns) : ns; }

    // ---- API versions ------------------------------------------------
    // The stored API value of an API index (0 to 24) in a series, or -1.
    static constexpr int32_t apiValue(int32_t index, int32_t series) {
        if (index < 0 || index >= kApiCount || series < 0 || series > 1)
            return -1;
        return apiversions::kMap[index][series];
    }
    // The first API index whose value in `series` is `value`; the last index
    // when none is. Runtime-named lookups ask this on every access, so it is
    // one table read; apiIndexOfValueBySearch is the plain search it stands for.
    static int32_t apiIndexOfValue(int32_t value, int32_t series) {
        if (series < 0 || series > 1)
            return value == -1 ? 0 : kApiCount - 1; // every index maps to -1 there
        if (value < 0 || value >= kApiCount)
            return kApiCount - 1;
        return apiversions::kIndexOfValue.index[series][value];
    }
    static int32_t apiIndexOfValueBySearch(int32_t value, int32_t series);
    int32_t apiSeries() const { return apiSeries_; }
    bool isVersionedURI(const String* uri) const;
    // A list of NUL-terminated texts ended by a null pointer.
    void addVersionedURIs(const char* const* uris);
    // Removes a trailing version mark: `uri` becomes the interned rest and
    // `index` the API index it stood for.
    bool stripVersionMark(String*& uri, int32_t& index);
    // Whether code running at API value `currentApi` sees the namespace.
    static bool isVersionVisible(const Namespace* ns, int32_t currentApi) { return currentApi >= ns->getApi(); }

    // ---- State, for the core's statistics and tests -------------------
    int32_t stringCount() const { return stringCount_; }
    int32_t deletedCount() const { return deletedCount_; }
    int32_t stringCapacity() const { return stringCapacity_; }
    int32_t namespaceCount() const { return namespaceCount_; }
    int32_t namespaceCapacity() const { return namespaceCapacity_; }

    // Drops the entries whose objects the current collection did not mark.
    void beforeSweep() override;

private:
    struct Key;
    // Objects held for the core's life, counted and traced.
    template <class T>
    class HeldList : public QzGC::GCRoot {
    public:
        explicit HeldList(QzGC::GC* gc) : GCRoot(gc, this, sizeof(*this), kExactRoot) {}
        bool traceRefs(QzGC::GC* gc, size_t) override {
            for (T* item : items)
                gc->markExact(item);
            return false;
        }
        std::vector<T*> items;
    };
    using UriRoot = HeldList<String>;

    int32_t probeString(const Key& key);
    String* intern(const Key& key);
    String* find(const Key& key);
    template <typename Fn>
    String* withUtf16(const uint8_t* bytes, int32_t length, bool strict, Fn&& fn);
    void rehashStrings(int32_t capacity);
    int32_t probeNamespace(uintptr_t uriWord, int32_t api) const;
    bool rehashNamespaces(int32_t capacity, bool canFail);
    Namespace* findNamespace(uintptr_t uriWord, int32_t api) const;
    Namespace* newNamespaceWithValue(String* uri, Namespace::Kind kind, int32_t api);
    Namespace* twinOf(Namespace* ns);
    // Interns and holds each URI of the list not in `root` yet.
    void addURIs(UriRoot& root, const char* const* uris);

    QzGC::GC* gc_;
    StringFactory& factory_;
    int32_t apiSeries_;

    uintptr_t* strings_ = nullptr; // 0 empty, 1 deleted, else String*
    int32_t stringCount_ = 0;
    int32_t deletedCount_ = 0;
    int32_t stringCapacity_ = 0;
    // Bumped by every change to the string slots (insert, purge, rebuild):
    // an intern that made its string while it moved probes again.
    uint32_t stringEdits_ = 0;

    // Strings made at run time (substrings, concatenations) that name a
    // property are interned again at every runtime-named access; the last
    // interned twin of each is remembered here and forgotten before each
    // sweep (when interned strings can go). A counted `from` is held by one
    // reference while remembered, so reaping cannot free it and hand its
    // address to another string: a hit on such an entry needs no text
    // check. Any other `from` is checked by its text before use.
    struct RecentTwin {
        const String* from;
        String* to;
        bool held;
    };
    // Two entries a set, the newest first: with one, two strings used in
    // turn that fell in the same entry (where depends only on where the
    // heap put them) would miss on every use.
    void forgetTwin(RecentTwin& twin);
    [[gnu::noinline]] String* internTwinMiss(String* s, RecentTwin* set);
    static constexpr uint32_t kRecentTwinSets = 32;
    RecentTwin recentTwins_[kRecentTwinSets][2] = {};

    Namespace** namespaces_ = nullptr;
    int32_t namespaceCount_ = 0;
    int32_t namespaceCapacity_ = 0;
    bool namespaceRehashPending_ = false;

    UriRoot versionedUris_;
    UriRoot closedUris_;
    // The twins made so far (a few: one per closed kind, URI and API).
    HeldList<Namespace> twins_;
};

} // namespace skarvel
