#include "vm/InternTables.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "vm/MathUtils.h"
#include "vm/String.h"
#include "vm/UnicodeUtils.h"
#include "vm/StringFactory.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace skarvel {

using QzGC::GC;
using QzGC::RCObject;

namespace {

constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kDeleted = 1;

String* asString(uintptr_t w) { return w > kDeleted ? reinterpret_cast<String*>(w) : nullptr; }

uintptr_t* allocSlots(int32_t capacity, bool canFail) {
    int flags = QzGC::kSystemAllocZero | (canFail ? QzGC::kSystemAllocCanFail : 0);
    return static_cast<uintptr_t*>(QzGC::systemAlloc(size_t(capacity) * sizeof(uintptr_t), flags));
}

} // namespace

// What a string probe looks for: a string, Latin-1 bytes or UTF-16 units.
struct InternTables::Key {
    enum Kind { kString, kLatin1, kUTF16, kIndex } kind;
    String* str = nullptr;
    const char* bytes = nullptr;
    const uint16_t* units = nullptr;
    int32_t length = 0;
    uint32_t index = 0;
    bool constant = false;
    // Latin-1 text that is known to be 7-bit: the string made says so.
    bool sevenBit = false;
    // The hash, once worked out: a miss probes twice (before and after the
    // string is made).
    mutable bool hashed = false;
    mutable int32_t hashValue = 0;

    int32_t hash() const {
        if (!hashed) {
            hashValue = computeHash();
            hashed = true;
        }
        return hashValue;
    }
    int32_t computeHash() const {
        switch (kind) {
        case kString:
            return String::hashCode(str);
        case kLatin1:
            return String::hashLatin1(bytes, length);
        case kIndex:
            return String::hashUint(index);
        default:
            return String::hashUTF16(units, length);
        }
    }
    bool equals(const String* s) const {
        switch (kind) {
        case kString:
            return String::equals(str, s);
        case kLatin1:
            return String::equalsLatin1(s, bytes, length);
        case kIndex: {
            uint32_t value = 0;
            return String::parseIndex(const_cast<String*>(s), value) && value == index;
        }
        default:
            return String::equalsUTF16(s, units, length);
        }
    }
};

InternTables::InternTables(GC* gc, StringFactory& strings, int32_t apiSeries)
    : GCObserver(gc), gc_(gc), factory_(strings), apiSeries_(apiSeries == 1 ? 1 : 0), versionedUris_(gc),
      closedUris_(gc), twins_(gc) {
    strings_ = allocSlots(kInitialCapacity, false);
    stringCapacity_ = kInitialCapacity;
    namespaces_ = reinterpret_cast<Namespace**>(allocSlots(kInitialCapacity, false));
    namespaceCapacity_ = kInitialCapacity;
    // The empty URI always has per-version public namespaces.
    // The factory's canonical "" becomes the interned one, so there is one.
    String* canonical = factory_.hasCanonicalStrings() ? factory_.emptyString() : nullptr;
    if (String* empty = canonical ? internString(canonical) : internStringLatin1("", 0)) {
        empty->incrementRef();
        versionedUris_.items.push_back(empty);
    }
}

InternTables::~InternTables() {
    for (Namespace* ns : twins_.items)
        ns->decrementRef();
    twins_.items.clear();
    for (UriRoot* root : {&versionedUris_, &closedUris_}) {
        for (String* s : root->items)
            RCObject::decrementRefAt(s);
        root->items.clear();
    }
    for (int32_t i = 0; i < stringCapacity_; i++) {
        if (String* s = asString(strings_[i]))
            RCObject::decrementRefAt(s);
    }
    QzGC::systemFree(strings_);
    for (int32_t i = 0; i < namespaceCapacity_; i++) {
        if (Namespace* ns = namespaces_[i])
            ns->decrementRef();
    }
    QzGC::systemFree(namespaces_);
}


// ---- Strings -----------------------------------------------------------------

namespace {
// The first slot of a string's probe chain. The string hash shifts four bits
// a character, so its low bits depend on the last few characters alone and
// names that end alike (a package's URIs, "...Event") crowd a few chains;
// mixing spreads them over the table.
inline uint32_t stringSlot(int32_t hash, uint32_t mask) {
    uint32_t h = uint32_t(hash);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    return h & mask;
}
} // namespace

int32_t InternTables::probeString(const Key& key) {
    // Deleted slots count as used: they lengthen probe chains until a rehash.
    if (int64_t(stringCapacity_) * 4 < (int64_t(stringCount_) + deletedCount_) * 5 + 5)
        rehashStrings(stringCapacity_ < 2 * stringCount_ ? stringCapacity_ * 2 : stringCapacity_);
    uint32_t mask = uint32_t(stringCapacity_) - 1;
    uint32_t i = stringSlot(key.hash(), mask);
    int32_t firstDeleted = -1;
    for (uint32_t step = 7, n = 0; n <= mask; step++, n++) {
        uintptr_t w = strings_[i];
        if (w == kEmpty)
            return firstDeleted >= 0 ? firstDeleted : int32_t(i);
        if (w == kDeleted) {
            if (firstDeleted < 0)
                firstDeleted = int32_t(i);
        } else if (key.equals(reinterpret_cast<String*>(w))) {
            return int32_t(i);
        }
        i = (i + step) & mask;
    }
    // Unreachable while the load stays below 80 %; kept so a corrupt count
    // cannot loop forever.
    return firstDeleted;
}

void InternTables::rehashStrings(int32_t capacity) {
    if (capacity > kMaxStringCapacity || capacity <= 0)
        gc_->heap()->abortObjectTooLarge();
    uintptr_t* fresh = allocSlots(capacity, false);
    uint32_t mask = uint32_t(capacity) - 1;
    for (int32_t k = 0; k < stringCapacity_; k++) {
        String* s = asString(strings_[k]);
        if (!s)
            continue;
        uint32_t i = stringSlot(String::hashCode(s), mask);
        for (uint32_t step = 7; fresh[i] != kEmpty; step++)
            i = (i + step) & mask;
        fresh[i] = reinterpret_cast<uintptr_t>(s); // the count moves with the word
    }
    QzGC::systemFree(strings_);
    strings_ = fresh;
    stringCapacity_ = capacity;
    deletedCount_ = 0;
    stringEdits_++;
}

void InternTables::reserveStrings(int32_t count) {
    // The capacity that the load rule of probeString would reach for `count`.
    int64_t capacity = stringCapacity_;
    while (capacity * 4 < (int64_t(count) + deletedCount_) * 5 + 5 && capacity <= kMaxStringCapacity / 2)
        capacity *= 2;
    if (capacity > stringCapacity_)
        rehashStrings(int32_t(capacity));
}

String* InternTables::intern(const Key& key) {
    int32_t i = probeString(key);
    if (i >= 0) {
        if (String* found = asString(strings_[i]))
            return found;
    }
    const uint32_t edits = stringEdits_;
    String* s;
    switch (key.kind) {
    case Key::kString:
        s = key.str;
        String::pruneDependent(s);
        break;
    case Key::kLatin1:
        s = String::createLatin1(&factory_, key.bytes, key.length, String::k8, key.constant);
        if (key.sevenBit)
            s->setSevenBit();
        break;
    default:
        s = String::createUTF16(&factory_, key.units, key.length);
        break;
    }
    // Making the string may have collected (entries became deleted),
    // interned others (a finaliser) or rehashed: then the slot is looked up
    // again. The counts alone can end where they were (a purge and an insert).
    if (i < 0 || edits != stringEdits_) {
        Key self{Key::kString, s};
        // The same text: the same hash, whatever form the key had.
        self.hashed = true;
        self.hashValue = key.hash();
        i = probeString(self);
        if (i < 0)
            gc_->heap()->abortObjectTooLarge();
    }
    if (String* found = asString(strings_[i]))
        return found;
    if (strings_[i] == kDeleted)
        deletedCount_--;
    s->incrementRef();
    strings_[i] = reinterpret_cast<uintptr_t>(s);
    stringCount_++;
    stringEdits_++;
    s->setInterned();
    return s;
}

String* InternTables::find(const Key& key) {
    int32_t i = probeString(key);
    return i >= 0 ? asString(strings_[i]) : nullptr;
}

// Runs `fn` over the UTF-16 form of UTF-8 bytes: on the stack for short
// texts, so probing allocates nothing from the collector.
template <typename Fn>
String* InternTables::withUtf16(const uint8_t* bytes, int32_t length, bool strict, Fn&& fn) {
    static const uint8_t kNoBytes[1] = {0};
    if (!bytes) {
        bytes = kNoBytes;
        length = 0;
    }
    if (length < 0)
        length = int32_t(std::strlen(reinterpret_cast<const char*>(bytes)));
    constexpr int32_t kStackUnits = 4000;
    uint16_t stackUnits[kStackUnits];
    std::vector<uint16_t> heapUnits;
    uint16_t* units = stackUnits;
    // Never more units than bytes.
    if (length > kStackUnits) {
        heapUnits.resize(size_t(length));
        units = heapUnits.data();
    }
    int32_t count = UnicodeUtils::Utf8ToUtf16(bytes, length, units, length > kStackUnits ? length : kStackUnits, strict);
    if (count < 0)
        return nullptr;
    return fn(units, count);
}

String* InternTables::internStringUTF8(const uint8_t* bytes, int32_t length, bool strict) {
    return withUtf16(bytes, length, strict, [this](const uint16_t* units, int32_t count) {
        return internStringUTF16(units, count);
    });
}

String* InternTables::findInternedUTF8(const uint8_t* bytes, int32_t length) {
    return withUtf16(bytes, length, false, [this](const uint16_t* units, int32_t count) {
        Key k{Key::kUTF16};
        k.units = units;
        k.length = count;
        return find(k);
    });
}

bool InternTables::findInternedIndexString(uint32_t index, String*& out) {
    if (index & 0x80000000u) {
        // Too large for the index hash: probe by the text.
        char text[16];
        int32_t n = 0;
        char digits[16];
        uint32_t v = index;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        for (int32_t i = 0; i < n; i++)
            text[i] = digits[n - 1 - i];
        Key k{Key::kLatin1};
        k.bytes = text;
        k.length = n;
        out = find(k);
    } else {
        Key k{Key::kIndex};
        k.index = index;
        out = find(k);
    }
    return out != nullptr;
}

[[gnu::hot]] String* InternTables::internString(String* s) {
    if (!s)
        return nullptr;
    if (s->isInterned())
        return s;
    // Strings of one size sit at the same offsets of their pages: the page
    // bits are folded in, or such strings all share a few entries.
    uintptr_t a = reinterpret_cast<uintptr_t>(s);
    RecentTwin* set = recentTwins_[((a >> 4) ^ (a >> 12)) % kRecentTwinSets];
    if (set[0].from == s && set[0].held) [[likely]]
        return set[0].to;
    if (set[1].from == s && set[1].held)
        return set[1].to;
    return internTwinMiss(s, set);
}

// Out of line, so that a hit on a held twin saves no registers.
String* InternTables::internTwinMiss(String* s, RecentTwin* set) {
    for (int way = 0; way < 2; way++)
        if (set[way].from == s && String::equals(set[way].to, s))
            return set[way].to;
    String* found = intern(Key{Key::kString, s});
    if (found != s) {
        // Counted strings are held (a sticky one is never reaped, only
        // swept, and the table is emptied before every sweep).
        bool held = s->composite() != 0;
        if (held)
            s->incrementRef();
        // The older entry goes: one for the same address (its text has
        // changed hands) would otherwise stay behind the new one.
        const int old = set[0].from == s ? 0 : 1;
        RecentTwin gone = set[old];
        if (old == 1)
            set[1] = set[0];
        set[0] = RecentTwin{s, found, held};
        forgetTwin(gone);
    }
    return found;
}

void InternTables::forgetTwin(RecentTwin& twin) {
    const String* from = twin.from;
    bool held = twin.held;
    twin = RecentTwin{};
    // Released last: the release may reap the string at once.
    if (held)
        const_cast<String*>(from)->decrementRef();
}

String* InternTables::internStringLatin1(const char* bytes, int32_t length) {
    if (!bytes) {
        bytes = "";
        length = 0;
    }
    Key k{Key::kLatin1};
    k.bytes = bytes;
    k.length = length < 0 ? int32_t(std::strlen(bytes)) : length;
    return intern(k);
}

String* InternTables::internStaticAscii(const uint8_t* bytes, int32_t length) {
    Key k{Key::kLatin1};
    k.bytes = reinterpret_cast<const char*>(bytes);
    k.length = length;
    k.constant = true;
    k.sevenBit = true;
    return intern(k);
}

String* InternTables::internStaticAscii(const uint8_t* bytes, int32_t length, int32_t hash) {
    Key k{Key::kLatin1};
    k.bytes = reinterpret_cast<const char*>(bytes);
    k.length = length;
    k.constant = true;
    k.sevenBit = true;
    k.hashed = true;
    k.hashValue = hash;
    return intern(k);
}

String* InternTables::internConstantStringLatin1(const char* text) {
    if (!text)
        text = "";
    Key k{Key::kLatin1};
    k.bytes = text;
    k.length = int32_t(std::strlen(text));
    k.constant = true;
    return intern(k);
}

String* InternTables::internStringUTF16(const uint16_t* units, int32_t length) {
    static const uint16_t kNoUnits[1] = {0};
    if (!units) {
        units = kNoUnits;
        length = 0;
    }
    if (length < 0) {
        length = 0;
        while (units[length] != 0 && length < 0x7FFFFFFF)
            length++;
    }
    Key k{Key::kUTF16};
    k.units = units;
    k.length = length;
    return intern(k);
}

String* InternTables::internSubstring(String* s, int32_t start, int32_t end) {
    if (!s)
        return nullptr;
    return internString(String::substringRange(&factory_, s, start, end));
}

String* InternTables::internInt(int32_t value) { return internString(MathUtils::intToString(&factory_, value)); }

String* InternTables::internUint32(uint32_t value) {
    if (value & 0x80000000u)
        return internString(MathUtils::convertDoubleToString(&factory_, double(value)));
    return internInt(int32_t(value));
}

// ---- Namespaces ----------------------------------------------------------------

int32_t InternTables::probeNamespace(uintptr_t uriWord, int32_t api) const {
    uint32_t mask = uint32_t(namespaceCapacity_) - 1;
    uint32_t i = uint32_t(uriWord >> 3) & mask;
    for (uint32_t step = 7, n = 0; n <= mask; step++, n++) {
        Namespace* ns = namespaces_[i];
        if (!ns || (ns->getUriAndKind() == uriWord && ns->getApi() == api))
            return int32_t(i);
        i = (i + step) & mask;
    }
    return -1;
}

Namespace* InternTables::findNamespace(uintptr_t uriWord, int32_t api) const {
    int32_t i = probeNamespace(uriWord, api);
    return i >= 0 ? namespaces_[i] : nullptr;
}

bool InternTables::rehashNamespaces(int32_t capacity, bool canFail) {
    if (capacity > kMaxStringCapacity || capacity <= 0)
        gc_->heap()->abortObjectTooLarge();
    auto** fresh = reinterpret_cast<Namespace**>(allocSlots(capacity, canFail));
    if (!fresh)
        return false;
    uint32_t mask = uint32_t(capacity) - 1;
    for (int32_t k = 0; k < namespaceCapacity_; k++) {
        Namespace* ns = namespaces_[k];
        if (!ns)
            continue;
        uint32_t i = uint32_t(ns->getUriAndKind() >> 3) & mask;
        for (uint32_t step = 7; fresh[i]; step++)
            i = (i + step) & mask;
        fresh[i] = ns;
    }
    QzGC::systemFree(namespaces_);
    namespaces_ = fresh;
    namespaceCapacity_ = capacity;
    namespaceRehashPending_ = false;
    return true;
}

Namespace* InternTables::internNamespace(Namespace* ns) {
    if (!ns || ns->getPrefix() < 4 || ns->isTwin())
        return ns;
    if (namespaceRehashPending_)
        rehashNamespaces(namespaceCapacity_, false);
    if (int64_t(namespaceCount_) * 5 >= int64_t(namespaceCapacity_) * 4)
        rehashNamespaces(namespaceCapacity_ * 2, false);
    int32_t i = probeNamespace(ns->getUriAndKind(), ns->getApi());
    if (i < 0)
        gc_->heap()->abortObjectTooLarge();
    if (Namespace* found = namespaces_[i])
        return found;
    if (!closedUris_.items.empty() && isClosed(ns))
        ns->markBuiltinOnly();
    ns->incrementRef();
    namespaces_[i] = ns;
    namespaceCount_++;
    return ns;
}

Namespace* InternTables::newNamespaceWithValue(String* uri, Namespace::Kind kind, int32_t api) {
    uri = internString(uri ? uri : factory_.emptyString());
    if (!uri)
        uri = internStringLatin1("", 0);
    uintptr_t prefix = uri->length() == 0 ? Namespace::stringAtom(uri) : Namespace::kUndefinedAtom;
    return new (gc_) Namespace(prefix, uri, kind, api);
}

Namespace* InternTables::newNamespaceWithApi(String* uri, Namespace::Kind kind, int32_t apiIndex) {
    int32_t api = apiValue(apiIndex, apiSeries_);
    return newNamespaceWithValue(uri, kind, api < 0 ? apiValue(kApiCount - 1, apiSeries_) : api);
}

Namespace* InternTables::newNamespaceForURI(String* uri, Namespace::Kind kind) {
    return newNamespaceWithValue(uri, kind, kind == Namespace::kPublic ? apiValue(kApiCount - 1, 0) : 0);
}

Namespace* InternTables::getVersionedNamespace(Namespace* ns, int32_t api) {
    if (!ns || ns->getKind() != Namespace::kPublic || !isVersionedURI(ns->getURI()))
        return ns;
    if (Namespace* found = findNamespace(ns->getUriAndKind(), api))
        return found;
    // The stored values of a series map to themselves as indexes; anything
    // outside the map has no versioned namespace.
    if (apiValue(api, apiSeries_) < 0)
        return ns;
    return internNamespace(newNamespaceWithApi(ns->getURI(), Namespace::kPublic, api));
}

// ---- Namespaces built-in code keeps to itself ----------------------------------

void InternTables::addURIs(UriRoot& root, const char* const* uris) {
    for (; uris && *uris; uris++) {
        String* s = internStringLatin1(*uris);
        if (std::find(root.items.begin(), root.items.end(), s) != root.items.end())
            continue;
        s->incrementRef();
        root.items.push_back(s);
    }
}

void InternTables::closeURIs(const char* const* uris) {
    addURIs(closedUris_, uris);
    for (int32_t i = 0; i < namespaceCapacity_; i++) {
        if (Namespace* ns = namespaces_[i]; ns && isClosed(ns))
            ns->markBuiltinOnly();
    }
}

Namespace* InternTables::twinOf(Namespace* ns) {
    if (ns->getKind() == Namespace::kPrivate)
        return new (gc_) Namespace(Namespace::kNullStringAtom, ns->getURI(), Namespace::kPrivate, 0);
    for (Namespace* twin : twins_.items) {
        if (twin->getUriAndKind() == ns->getUriAndKind() && twin->getApi() == ns->getApi())
            return twin;
    }
    // Not interned: the intern table keeps the namespace it stands beside.
    auto* twin = new (gc_) Namespace(ns->getPrefix(), ns->getURI(), ns->getKind(), ns->getApi());
    twin->markTwin();
    twin->incrementRef();
    twins_.items.push_back(twin);
    return twin;
}

// ---- API versions ---------------------------------------------------------------

int32_t InternTables::apiIndexOfValueBySearch(int32_t value, int32_t series) {
    for (int32_t i = 0; i < kApiCount; i++) {
        if (apiValue(i, series) == value)
            return i;
    }
    return kApiCount - 1;
}

bool InternTables::isVersionedURI(const String* uri) const {
    for (const String* s : versionedUris_.items) {
        if (s == uri)
            return true;
    }
    return false;
}

void InternTables::addVersionedURIs(const char* const* uris) { addURIs(versionedUris_, uris); }

bool InternTables::stripVersionMark(String*& uri, int32_t& index) {
    if (!uri || uri->length() == 0)
        return false;
    uint32_t last = String::codeUnitAt(uri, uri->length() - 1);
    if (last < kFirstVersionMark || last > kLastVersionMark)
        return false;
    index = int32_t(last - kFirstVersionMark);
    uri = internSubstring(uri, 0, uri->length() - 1);
    return true;
}

// ---- Purge before each sweep ---------------------------------------------------

void InternTables::beforeSweep() {
    for (RecentTwin* set : recentTwins_)
        for (int way = 0; way < 2; way++)
            forgetTwin(set[way]);
    for (int32_t i = 0; i < stringCapacity_; i++) {
        String* s = asString(strings_[i]);
        if (!s || GC::IsMarked(s))
            continue;
        strings_[i] = kDeleted;
        deletedCount_++;
        stringCount_--;
        stringEdits_++;
        RCObject::decrementRefAt(s);
    }
    bool removed = false;
    for (int32_t i = 0; i < namespaceCapacity_; i++) {
        Namespace* ns = namespaces_[i];
        if (!ns || GC::IsMarked(ns))
            continue;
        namespaces_[i] = nullptr;
        namespaceCount_--;
        removed = true;
        ns->decrementRef();
    }
    // Holes break probe chains, so the chains are rebuilt. Without memory
    // now, the next intern rebuilds them instead (until then a lookup can
    // miss and make a duplicate, never a wrong match).
    if (removed && !rehashNamespaces(namespaceCapacity_, true))
        namespaceRehashPending_ = true;
}

} // namespace skarvel
