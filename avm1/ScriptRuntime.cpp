/*
 * Implements the core of a script runtime: it allocates objects, numbers and strings, reclaims
 * them, and supplies the calls, member lookup and conversions that scripts rely on. Values travel
 * as ScriptAtom words; objects carry reference counts, and those at zero wait in a table until
 * reap() frees them, while collect() also finds cycles by marking. Member names are interned, so
 * equal names share one ScriptString that lives as long as the runtime. Conversions and calls feed
 * each other, since turning an object into a primitive looks up and calls a script method, so
 * depth limits and the sticky scriptAborted flag bound the recursion. Several conversion results
 * depend on the content version.
 */
#include "avm1/ScriptRuntime.h"
#include "avm1/PlayerHost.h"
#include "avm1/TimerManager.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <new>

#include "player/kit/NumberToString.h"
#include "player/kit/TextConversion.h"
#include "gc/SystemAlloc.h"

#if defined(__SANITIZE_ADDRESS__)
// One compiler family announces the address sanitizer with a macro and another through
// __has_feature; both routes end in the same switch.
#define QEL_AVM1_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_AVM1_ASAN 1
#endif
#endif
#if QEL_AVM1_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace avm1 {

namespace {

bool isBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Leading blanks, an optional sign, then decimal digits; the whole text must
// be used. Interned names cache the result as their array index.
bool parseWholeInt(std::u16string_view t, int32_t& out) {
    // Position of the next unread unit. It must reach the end of the text for the parse to
    // succeed, so "12 " with a trailing blank is refused.
    size_t i = 0;
    while (i < t.size() && isBlank(t[i])) ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    size_t start = i;
    int64_t v = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        v = v * 10 + (t[i++] - '0');
        // Tested after each digit, so v cannot outgrow its 64 bits however long the text is.
        // 2147483647 passes; 2147483648 is refused, with or without a minus sign.
        if (v > 0x7fffffff) return false;
    }
    if (i == start || i != t.size()) return false;
    out = static_cast<int32_t>(neg ? -v : v);
    return true;
}

// Strict integer in a radix: at least one digit and nothing after them.
bool parseIntegerRadix(std::u16string_view t, int radix, int32_t& out) {
    if (t.empty()) return false;
    uint32_t v = 0;
    for (char16_t c : t) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10
              : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
        if (d >= radix) return false;
        // Unsigned arithmetic wraps modulo 2^32, so long input is not an error here: "FFFFFFFF" in
        // radix 16 comes out as -1.
        v = v * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
    }
    out = static_cast<int32_t>(v);
    return true;
}

} // namespace

// Converts in two passes: the call with a null buffer gives the size, the second fills a buffer
// with one unit to spare, and the string is then cut to the count actually written. Empty input
// skips the second pass.
std::u16string utf16(std::string_view s) {
    const int32_t n = static_cast<int32_t>(s.size());
    int32_t units = coreplayer::utf8ToUTF16Buffer(s.data(), n, nullptr, 0);
    std::u16string out(static_cast<size_t>(units) + 1, u'\0');
    int32_t written = units ? coreplayer::utf8ToUTF16Buffer(s.data(), n, out.data(), units + 1) : 0;
    out.resize(static_cast<size_t>(written));
    return out;
}

// Sizes first and writes second, as utf16() does. The string is trimmed to the count returned by
// the writing call, not to the earlier size.
std::string utf8(std::u16string_view t) {
    const int32_t n = static_cast<int32_t>(t.size());
    int32_t bound = coreplayer::utf16ToUTF8Buffer(t.data(), n, nullptr, 0);
    std::string out(static_cast<size_t>(bound) + 1, '\0');
    out.resize(static_cast<size_t>(coreplayer::utf16ToUTF8Buffer(t.data(), n, out.data(), bound + 1)));
    return out;
}

// Reads blanks, a sign, digits with an optional point, and an optional exponent. When strict, the
// whole text must be used; otherwise trailing text is ignored, so "12abc" gives 12. At least one
// digit is needed before the exponent. On failure out is left untouched.
bool parseNumberText(std::string_view text, double& out, bool strict) {
    size_t i = 0, n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool neg = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    size_t mant = i;
    // p counts digits before the point and fixes the power of ten of the first digit; digits
    // counts those on both sides, so "." alone fails while ".5" passes.
    int p = 0, digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') { ++i; ++p; ++digits; }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') { ++i; ++digits; }
    }
    int32_t e = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) eneg = text[i++] == '-';
        // Gathered and negated as unsigned, where a very long exponent wraps instead of
        // overflowing a signed integer.
        uint32_t acc = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') acc = acc * 10 + static_cast<uint32_t>(text[i++] - '0');
        e = static_cast<int32_t>(eneg ? 0u - acc : acc);
    }
    if (digits == 0 || (strict && i != n)) return false;
    double sum = 0.0;
    int k = 0;
    for (size_t j = mant; j < n; ++j) {
        char c = text[j];
        if (c == '.') continue;
        if (c < '0' || c > '9') break;
        // Each digit is added at its own power of ten. For "12.5e1", p is 2 and e is 1, so the
        // digits contribute 1*10^2, 2*10^1 and 5*10^0, which makes 125.
        sum += (c - '0') * coreplayer::scaleByPowerOfTen(1.0, p - 1 - k + e);
        ++k;
    }
    out = neg ? -sum : sum;
    return true;
}

// Truncates toward zero, then wraps modulo 2^32 into the signed range. 4294967295 becomes -1,
// 4294967296 becomes 0, and -1.5 is cut to -1. NaN and the infinities give 0.
int32_t doubleToInt32(double x) {
    if (std::isnan(x) || std::isinf(x)) return 0;
    double a = std::floor(std::fabs(x));
    double t = std::signbit(x) ? -a : a;
    if (a > 4294967295.0) t = std::fmod(t, 4294967296.0);
    // A negative value is moved into the unsigned range first, because converting a negative
    // double straight to an unsigned type is undefined. For -1 this yields 4294967295, which reads
    // back as -1.
    if (t < 0) t += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t)));
}

std::u16string numberText16(double x) {
    // The buffer belongs to the caller and goes back through systemFree, not delete. A null result
    // turns into an empty string.
    char* s = coreplayer::numberToString(x);
    std::u16string out;
    if (s) {
        for (const char* c = s; *c; ++c) out.push_back(static_cast<char16_t>(*c));
        QzGC::systemFree(s);
    }
    return out;
}

// A negative rootVersion means that the root has the content's own version. The names interned
// here need no root, because collect() keeps interned strings.
ScriptRuntime::ScriptRuntime(int contentVersion, int rootVersion)
    : contentVersion_(contentVersion), rootVersion_(rootVersion < 0 ? contentVersion : rootVersion) {
    nProto = intern("__proto__");
    nLength = intern("length");
    nResolve = intern("__resolve");
    nToString = intern("toString");
    nValueOf = intern("valueOf");
    nPrototype = intern("prototype");
    nConstructor = intern("constructor");
}

ScriptRuntime::~ScriptRuntime() {
    timers_.reset(); // its roots go first
    private_.clear();
    // From here on ScriptRoot::set and enterZeroCountTable do nothing. The timers and private
    // objects must therefore go before this line, while their roots can still release what they
    // hold.
    tearingDown_ = true;
    // Values are dropped across the whole heap before the first destructor runs, so the order in
    // which objects are destroyed does not matter.
    for (ScriptObject* o : heap_) o->dropHeldValues(false);
    for (ScriptObject* o : heap_) o->~ScriptObject();
    for (NumberCell* c : numbers_) delete c;
    // Interned strings are elements of the arrays in nameBlocks_, so deleting one on its own would
    // free memory that was not allocated singly.
    for (ScriptString* str : strings_)
        if (!str->interned) delete str;
}

// Built on first use, so a runtime that never asks for timers has none.
TimerManager& ScriptRuntime::timers() {
    if (!timers_) timers_ = std::make_unique<TimerManager>(*this);
    return *timers_;
}

// Finds the object filed under a key, or makes it when asked to. The stored ScriptRoot keeps it
// alive through reap() and collect(); without make, an unknown key gives null.
ScriptObject* ScriptRuntime::privateObject(const std::string& key, bool make) {
    auto found = private_.find(key);
    if (found != private_.end()) return found->second->get().object();
    if (!make) return nullptr;
    ScriptObject* o = newObject();
    private_.emplace(key, std::make_unique<ScriptRoot>(*this, objectValue(o)));
    return o;
}

// ---- memory ----

ScriptRoot::ScriptRoot(ScriptRuntime& rt, ScriptAtom v) : rt_(rt) {
    rt_.roots_.push_back(this);
    set(v);
}

// Clearing the value first gives back the count it held. The list is then searched from the back,
// which finds a short-lived root quickly because new roots are appended.
ScriptRoot::~ScriptRoot() {
    set(ScriptAtom::undefined());
    auto& r = rt_.roots_;
    for (size_t i = r.size(); i-- > 0;)
        if (r[i] == this) {
            r.erase(r.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
}

void ScriptRoot::set(ScriptAtom v) {
    if (rt_.tearingDown_) return;
    // assignCounted also deals with the value being replaced, so roots must be changed through
    // this method and not by writing value_.
    ScriptObject::assignCounted(value_, v);
}

// Moves the live entries down over the holes, keeping their order, and updates zctSlot_ along with
// each move. Without that update leaveZeroCountTable would look in the wrong place.
void ScriptRuntime::compactZeroCountTable() {
    size_t w = 0;
    for (ScriptObject* e : zct_)
        if (e) {
            e->zctSlot_ = static_cast<uint32_t>(w);
            zct_[w++] = e;
        }
    zct_.resize(w);
}

void ScriptRuntime::enterZeroCountTable(ScriptObject* o) {
    if (tearingDown_) return;
    // Entries that left again are holes; squeeze them out before the table
    // grows past twice its live size, so store/delete churn stays bounded.
    if (zct_.size() >= 64 && zct_.size() >= 2 * zctLive_) {
        compactZeroCountTable();
    }
    // The flag, the slot and the live count change together; leaveZeroCountTable relies on the
    // slot to remove the object without a search.
    o->count_ |= CountWord::InZeroCountTable;
    o->zctSlot_ = static_cast<uint32_t>(zct_.size());
    zct_.push_back(o);
    ++zctLive_;
}

void ScriptRuntime::leaveZeroCountTable(ScriptObject* o) {
    o->count_ &= ~CountWord::InZeroCountTable;
    // The slot is honoured only if it still names this object. It is set to null instead of
    // erased, so the slots recorded by other entries stay right.
    if (o->zctSlot_ < zct_.size() && zct_[o->zctSlot_] == o) {
        zct_[o->zctSlot_] = nullptr;
        --zctLive_;
    }
}

// Reports the global object and the built-in prototypes, which are kept as plain pointers,
// followed by the registered roots. Another runtime object kept as a plain pointer would have to
// be listed here, or reap() could free it at count zero.
void ScriptRuntime::forEachRoot(const std::function<void(ScriptAtom)>& f) const {
    for (ScriptObject* o : {global, objectPrototype, functionPrototype, numberPrototype, booleanPrototype,
                            stringPrototype, arrayPrototype, datePrototype})
        if (o) f(ScriptAtom::pointer(o, AtomKind::Object));
    for (const ScriptRoot* r : roots_) f(r->get());
}

// Removes the object in constant time by moving the last heap entry into its slot. With [A, B, C],
// destroying A leaves [C, B] and C gets slot 0. Heap order is not kept, so a loop over heap_ must
// not call this; collect() gathers its dead in a separate list first.
void ScriptRuntime::destroyObject(ScriptObject* o) {
    const uint32_t slot = o->heapSlot_;
    heap_[slot] = heap_.back();
    heap_[slot]->heapSlot_ = slot;
    heap_.pop_back();
    freeObject(o);
}

namespace {

// Objects are made this many at a time.
constexpr size_t kObjectBlock = 64;
// Rooms lie back to back in an array of bytes, so plain new must align the first one well enough
// and the size must keep the following ones aligned.
static_assert(alignof(ScriptObject) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ && sizeof(ScriptObject) % alignof(ScriptObject) == 0);

// In the address sanitizer's build the room of an object that went stays
// poisoned, all of it, until it is taken again, so a use after the free is
// still caught: the link to the next free room, where the object's first
// members were, is read with the room unpoisoned.
#if QEL_AVM1_ASAN
void poisonRoom(void* p) { ASAN_POISON_MEMORY_REGION(p, sizeof(ScriptObject)); }
void unpoisonRoom(void* p) { ASAN_UNPOISON_MEMORY_REGION(p, sizeof(ScriptObject)); }
#else
void poisonRoom(void*) {}
void unpoisonRoom(void*) {}
#endif

} // namespace

// Gives raw storage for one object, on which the caller must run the constructor. The room freed
// last is reused first; otherwise the next unused room of the newest block is taken, and a new
// block is added once 64 are used.
void* ScriptRuntime::objectRoom() {
    if (FreeRoom* room = freeRooms_) {
        // The link lies inside the poisoned room, so it can be read only after this.
        unpoisonRoom(room);
        freeRooms_ = room->next;
        return room;
    }
    if (objectBlocks_.empty() || objectBlockUsed_ == kObjectBlock) {
        // new's storage is aligned at least as an object needs.
        objectBlocks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(kObjectBlock * sizeof(ScriptObject)));
        objectBlockUsed_ = 0;
    }
    return objectBlocks_.back().get() + sizeof(ScriptObject) * objectBlockUsed_++;
}

void ScriptRuntime::freeObject(ScriptObject* o) {
    o->~ScriptObject();
    // The freed room itself stores the link to the next one, so the free list takes no extra
    // memory. Poisoning has to come after this write.
    freeRooms_ = new (static_cast<void*>(o)) FreeRoom{freeRooms_};
    poisonRoom(o);
}

// Frees objects whose count is zero and which no root names. A new object starts at zero, so one
// that native code holds just in a local variable is lost here; it must be stored or rooted before
// this runs.
void ScriptRuntime::reap() {
    // Taken once, before anything is freed. The global object and prototypes may stand at count
    // zero and still be needed.
    std::vector<ScriptObject*> spared;
    forEachRoot([&](ScriptAtom a) {
        if (ScriptObject* o = a.object()) spared.push_back(o);
    });
    // Freeing an object releases what it held, which can append more entries;
    // the walk by position takes them in the same pass.
    for (size_t i = 0; i < zct_.size(); ++i) {
        ScriptObject* o = zct_[i];
        if (!o || o->refCount() != 0 || o->isPermanent()) continue;
        if (std::find(spared.begin(), spared.end(), o) != spared.end()) continue;
        // The object leaves the table before it is destroyed, so no entry is left pointing at a
        // room that may be handed out again.
        zct_[i] = nullptr;
        --zctLive_;
        o->count_ &= ~CountWord::InZeroCountTable;
        o->dropHeldValues(true);
        destroyObject(o);
    }
    compactZeroCountTable();
}

// Finds garbage that counting cannot, such as two objects that hold one another. Like reap(), it
// also frees an object at count zero that is reachable from no root, so native code must not keep
// such an object in a bare local across this call.
void ScriptRuntime::collect() {
    // Counts that come from inside the heap are subtracted; what is left over
    // is held from outside (roots, the host), and those objects start the mark.
    for (ScriptObject* o : heap_) o->mark_ = o->isPermanent() ? 1 << 20 : static_cast<int32_t>(o->refCount());
    // After this loop mark_ is the number of references from outside the heap. If A and B hold
    // each other and nothing else does, both fall from 1 to 0; with a root on A as well, A keeps 1
    // and starts the mark.
    for (ScriptObject* o : heap_)
        o->forEachHeldValue([](ScriptAtom a) {
            if (ScriptObject* t = a.object()) --t->mark_;
        });
    std::vector<ScriptObject*> stack;
    auto markValue = [&](ScriptAtom a) {
        if (ScriptObject* t = a.object()) {
            // INT32_MIN stands for "reached". The test makes sure that an object is pushed once,
            // which also ends the walk on cycles.
            if (t->mark_ != INT32_MIN) {
                t->mark_ = INT32_MIN;
                stack.push_back(t);
            }
        } else if (a.kind() == AtomKind::Number) {
            // The low three bits of the word are the kind tag and are cleared to get the cell's
            // address.
            reinterpret_cast<NumberCell*>(a.word() & ~uintptr_t(7))->marked = true;
        } else if (ScriptString* str = a.string()) {
            str->marked = true;
        }
    };
    std::vector<ScriptObject*> outside;
    for (ScriptObject* o : heap_)
        if (o->mark_ > 0) outside.push_back(o);
    for (ScriptObject* o : outside) markValue(ScriptAtom::pointer(o, AtomKind::Object));
    forEachRoot(markValue);
    // An explicit stack replaces recursion, so a long chain of objects cannot exhaust the native
    // stack.
    while (!stack.empty()) {
        ScriptObject* o = stack.back();
        stack.pop_back();
        o->forEachHeldValue(markValue);
    }
    // Unmarked objects die together: counts are released only on survivors.
    std::vector<ScriptObject*> dead;
    for (ScriptObject* o : heap_)
        if (o->mark_ != INT32_MIN) dead.push_back(o);
    for (ScriptObject* o : dead) o->mark_ = -1;
    for (ScriptObject* o : dead) {
        o->forEachHeldValue([](ScriptAtom a) {
            ScriptObject* t = a.object();
            // A reference from a dead object to a survivor is given back, since the survivor's
            // count included it. References among the dead are skipped because both ends go away.
            if (t && t->mark_ == INT32_MIN) t->release();
        });
        // The releases were made just above, so the values are dropped without releasing them a
        // second time.
        o->dropHeldValues(false);
        if (o->inZeroCountTable()) leaveZeroCountTable(o);
    }
    // A separate loop, because the one before it still reads mark_ on other dead objects;
    // destroying them there would read freed rooms.
    for (ScriptObject* o : dead) destroyObject(o);
    size_t w = 0;
    for (NumberCell* c : numbers_) {
        if (c->marked) {
            c->marked = false;
            numbers_[w++] = c;
        } else {
            delete c;
        }
    }
    numbers_.resize(w);
    w = 0;
    for (ScriptString* str : strings_) {
        // Interned strings survive unmarked, which keeps the pointers in the name table, the index
        // cache and folded valid. Marks are cleared for the next collection.
        if (str->marked || str->interned) {
            str->marked = false;
            strings_[w++] = str;
        } else {
            delete str;
        }
    }
    strings_.resize(w);
    compactZeroCountTable();
    // Counts the objects, number cells and strings made since the last collection.
    allocated_ = 0;
}

// Puts a number into the atom itself when it is an integer of 29 signed bits, and into a heap cell
// otherwise. The double is first brought into the 64-bit range, because converting NaN or a value
// beyond it is undefined.
ScriptAtom ScriptRuntime::number(double d) {
    int64_t i;
    if (std::isnan(d)) i = 0;
    else if (d >= 9.2e18) i = std::numeric_limits<int64_t>::max();
    else if (d <= -9.2e18) i = std::numeric_limits<int64_t>::min();
    else i = static_cast<int64_t>(d);
    // Low 29 bits, sign-extended.
    int32_t j = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(i) << 35 >> 32)) >> 3;
    // Equality proves that nothing was lost. 268435455 fits; 268435456 reads back as -268435456
    // and gets a cell, as do 1.5 and NaN, which is equal to nothing.
    if (static_cast<double>(j) == d) return ScriptAtom::int29(j);
    NumberCell* cell = new NumberCell{d, false};
    numbers_.push_back(cell);
    ++allocated_;
    return ScriptAtom::pointer(cell, AtomKind::Number);
}

ScriptString* ScriptRuntime::newString(std::u16string_view text) {
    ScriptString* s = new ScriptString;
    s->text.assign(text);
    strings_.push_back(s);
    ++allocated_;
    return s;
}

ScriptAtom ScriptRuntime::string(std::u16string_view text) {
    ScriptString* s = newString(text);
    s->legacy = contentVersion_ < 6;
    return ScriptAtom::pointer(s, AtomKind::String);
}
ScriptAtom ScriptRuntime::string(std::string_view s) { return string(utf16(s)); }

ScriptString* ScriptRuntime::intern(std::string_view s) {
    // ASCII, the natives' names, widens in place without a round through
    // the converter.
    constexpr size_t kInPlace = 64;
    if (s.size() <= kInPlace) {
        char16_t units[kInPlace];
        bool ascii = true;
        for (size_t i = 0; i < s.size() && ascii; i++) {
            ascii = static_cast<unsigned char>(s[i]) < 0x80;
            units[i] = static_cast<char16_t>(s[i]);
        }
        if (ascii) return intern(std::u16string_view(units, s.size()));
    }
    return intern(utf16(s));
}

// Names for 0 to 65535 are remembered by position, so repeated array access skips both formatting
// and hashing. Larger and negative indexes are interned anew on each call, which still gives the
// same pointer for the same number.
ScriptString* ScriptRuntime::indexName(int32_t i) {
    constexpr int32_t kCached = 1 << 16;
    if (i >= 0 && i < kCached) {
        if (static_cast<size_t>(i) >= indexNames_.size()) indexNames_.resize(static_cast<size_t>(i) + 1, nullptr);
        // The reference stays valid across the call below, since intern() does not touch
        // indexNames_.
        ScriptString*& slot = indexNames_[static_cast<size_t>(i)];
        if (!slot) slot = intern(std::to_string(i));
        return slot;
    }
    return intern(std::to_string(i));
}

namespace {

size_t nameHash(std::u16string_view text) {
    uint64_t h = 14695981039346656037ull;
    for (char16_t c : text) h = (h ^ c) * 1099511628211ull;
    // nameSlot uses just the low bits, so the high ones are mixed in at the end.
    return static_cast<size_t>(h ^ (h >> 29));
}

// Interned names are made this many at a time.
constexpr size_t kNameBlock = 256;

} // namespace

// Returns the slot holding the text, or the empty slot where it belongs, stepping forward on a
// collision. The mask needs a table size that is a power of two, and the loop ends because
// intern() keeps at least half of the slots empty.
size_t ScriptRuntime::nameSlot(std::u16string_view text) const {
    const size_t mask = nameSlots_.size() - 1;
    size_t i = nameHash(text) & mask;
    while (ScriptString* s = nameSlots_[i]) {
        if (std::u16string_view(s->text) == text) return i;
        i = (i + 1) & mask;
    }
    return i;
}

// Starts at 2048 slots and doubles from there. The names are placed again one by one, as a larger
// mask changes where their search begins.
void ScriptRuntime::growNames() {
    std::vector<ScriptString*> old(nameSlots_.empty() ? 2048 : nameSlots_.size() * 2, nullptr);
    old.swap(nameSlots_);
    for (ScriptString* s : old)
        if (s) nameSlots_[nameSlot(s->text)] = s;
}

ScriptString* ScriptRuntime::intern(std::u16string_view text) {
    // Growing comes before the slot is chosen, because it moves the entries and would make the
    // slot stale. It also creates the table on first use.
    if (2 * (nameCount_ + 1) > nameSlots_.size()) growNames();
    const size_t slot = nameSlot(text);
    if (ScriptString* found = nameSlots_[slot]) return found;
    if (nameBlocks_.empty() || nameBlockUsed_ == kNameBlock) {
        nameBlocks_.push_back(std::make_unique<ScriptString[]>(kNameBlock));
        nameBlockUsed_ = 0;
    }
    // Blocks are not moved when another is added, so this pointer holds even though folding below
    // can intern a further name.
    ScriptString* s = &nameBlocks_.back()[nameBlockUsed_++];
    s->text.assign(text);
    strings_.push_back(s);
    ++allocated_;
    s->interned = true;
    // Entered in the table before folding, so the nested call sees a complete table and may grow
    // it; slot is not used afterwards.
    nameSlots_[slot] = s;
    ++nameCount_;
    s->hasIndex = parseWholeInt(text, s->arrayIndex);
    bool plain = true;
    for (char16_t c : text)
        if (c >= 128 || (c >= 'A' && c <= 'Z')) plain = false;
    if (plain) {
        s->folded = s;
    } else {
        // Only ASCII letters fold; other text folds to itself.
        auto fold = [&](char16_t* low) {
            bool changed = false;
            for (size_t i = 0; i < text.size(); i++) {
                char16_t c = text[i];
                if (c >= 'A' && c <= 'Z') {
                    c = static_cast<char16_t>(c + 32);
                    changed = true;
                }
                low[i] = c;
            }
            // "OnLoad" gets the interned "onload" as its folded form. The nested call meets no
            // capital ASCII letters, so its own folding changes nothing and the recursion stops
            // there.
            s->folded = changed ? intern(std::u16string_view(low, text.size())) : s;
        };
        constexpr size_t kInPlace = 64;
        if (text.size() <= kInPlace) {
            char16_t low[kInPlace];
            fold(low);
        } else {
            std::u16string low(text.size(), u'\0');
            fold(low.data());
        }
    }
    return s;
}

ScriptObject* ScriptRuntime::newObject(uint8_t kind) { return newObjectWith(kind, objectPrototype, 4); }

// Places the object in a room, records its heap slot and enters it in the zero count table, since
// nobody holds it yet. A null proto leaves it without a prototype.
ScriptObject* ScriptRuntime::newObjectWith(uint8_t kind, ScriptObject* proto, size_t capacity) {
    ScriptObject* o = new (objectRoom()) ScriptObject(*this, kind, capacity);
    o->heapSlot_ = static_cast<uint32_t>(heap_.size());
    heap_.push_back(o);
    enterZeroCountTable(o);
    ++allocated_;
    if (!proto) return o;
    if (makeObjectsPlainly || ObjectKind::standsForDisplayObject(kind)) o->setPrototype(objectValue(proto));
    else o->initPrototype(proto);
    return o;
}

ScriptObject* ScriptRuntime::newFunctionObject() {
    // A function holds its "__proto__" and, when it is a constructor, its
    // "prototype": room for those two, the rest grows as members come.
    if (makeObjectsPlainly) {
        ScriptObject* o = newObject();
        if (functionPrototype) o->setPrototype(objectValue(functionPrototype));
        return o;
    }
    return newObjectWith(ObjectKind::Plain, functionPrototype ? functionPrototype : objectPrototype, 2);
}

ScriptObject* ScriptRuntime::newArray() {
    ScriptObject* a = newObject(ObjectKind::Array);
    // Replaces the object prototype that newObject gave; without an array prototype the array
    // keeps that one.
    if (arrayPrototype) a->setPrototype(objectValue(arrayPrototype));
    a->setLength(0);
    return a;
}

ScriptObject* ScriptRuntime::newHostFunction(HostFunction f) {
    ScriptObject* o = newFunctionObject();
    o->host = std::move(f);
    return o;
}

// The function carries no code, just a pair of numbers: call() finds the dispatcher by nativeClass
// and passes it the selector.
ScriptObject* ScriptRuntime::newNativeFunction(int nativeClass, int selector) {
    ScriptObject* o = newFunctionObject();
    o->nativeClass = nativeClass;
    o->nativeSelector = selector;
    return o;
}

namespace {

// The prototype an object's native property list goes onto, or null when
// it has none or already holds a list (which it then keeps).
ScriptObject* prototypeForNativeProperties(ScriptObject* object) {
    ScriptObject* proto = object ? object->getPrototype() : nullptr;
    if (!proto || proto->nativePropertiesInstalled) return nullptr;
    // Set before the properties are added. The first list put on a prototype wins, and a later
    // install returns false even for a different class.
    proto->nativePropertiesInstalled = true;
    return proto;
}

// A property takes two neighbouring selectors, the getter's and the one after it for the setter.
void addNativeProperty(ScriptRuntime& rt, ScriptObject* proto, int nativeClass, const char* name, int getter) {
    proto->addProperty(rt.intern(name), rt.objectValue(rt.newNativeFunction(nativeClass, getter)),
                       rt.objectValue(rt.newNativeFunction(nativeClass, getter + 1)), VarFlags::DontEnum);
}

} // namespace

bool ScriptRuntime::installNativeProperties(ScriptObject* object, int nativeClass, std::span<const NativeProperty> list) {
    ScriptObject* proto = prototypeForNativeProperties(object);
    if (!proto) return false;
    for (const NativeProperty& p : list) addNativeProperty(*this, proto, nativeClass, p.name, p.getter);
    return true;
}

bool ScriptRuntime::installNativeProperties(ScriptObject* object, int nativeClass, std::span<const char* const> names,
                                            int first) {
    ScriptObject* proto = prototypeForNativeProperties(object);
    if (!proto) return false;
    int getter = first;
    for (const char* name : names) {
        addNativeProperty(*this, proto, nativeClass, name, getter);
        // Steps over the setter's selector: with first at 10, the names get 10 and 11, then 12 and
        // 13.
        getter += 2;
    }
    return true;
}

// Runs a function object through its host callback or its class's registered dispatcher. Something
// that is not callable gives undefined and no error, so callers that must know the difference have
// to test first, as callMethod does.
ScriptAtom ScriptRuntime::call(ScriptAtom fn, ScriptAtom thisValue, std::span<const ScriptAtom> args,
                               bool constructing) {
    // Once a depth or chain limit was hit, every later call of the player fails.
    if (scriptAborted) return ScriptAtom::undefined();
    ScriptObject* f = fn.object();
    if (!f || !f->hasNativeFunction()) return ScriptAtom::undefined();
    // Conversions call toString and valueOf, which content can point at
    // natives that convert again; past this depth a call gives undefined.
    // The call that would make the depth reach the limit is the one refused.
    if (callDepth_ + 1 >= kMaxCallDepth) {
        scriptAborted = true;
        return ScriptAtom::undefined();
    }
    // Lowers the depth on whichever return is taken, so the count stays balanced.
    struct Depth {
        int& d;
        explicit Depth(int& x) : d(++x) {}
        ~Depth() { --d; }
    } depth(callDepth_);
    if (f->host) {
        // Saved and put back because the host function may make further calls that set the kind
        // themselves: 2 while constructing, 1 for a plain call.
        const int savedKind = currentCallKind;
        currentCallKind = constructing ? 2 : 1;
        ScriptAtom r = f->host(*this, thisValue, args);
        currentCallKind = savedKind;
        return r;
    }
    auto it = natives_.find(f->nativeClass);
    if (it == natives_.end()) return ScriptAtom::undefined();
    NativeCall c{*this, f->nativeSelector, thisValue, args, ScriptAtom::undefined(), constructing};
    it->second(c);
    // A native constructor refuses by clearing its this value.
    if (constructing) constructionRefused_ = c.thisValue.isUndefined() && thisValue.isObject();
    return c.result;
}

// Links a new object to its function before the constructor body runs. If the function's
// "prototype" is not an object, the prototype given at creation stays.
void ScriptRuntime::prepareConstruction(ScriptObject* o, ScriptAtom fn, bool withConstructor) {
    ScriptObject* f = fn.object();
    if (!o || !f) return;
    ScriptAtom proto = getMember(f, nPrototype);
    if (proto.isObject()) o->setPrototype(proto);
    // Every store clears the implicit flag, so it goes on after the store.
    if (withConstructor)
        if (ScriptVariable* c = o->setMember(nConstructor, fn, VarFlags::DontEnum)) c->flags |= VarFlags::Implicit;
    // The function that made the object, by which its class is named.
    o->setMember(intern("__constructor__"), fn, VarFlags::DontEnum);
}

ScriptAtom ScriptRuntime::construct(ScriptAtom fn, std::span<const ScriptAtom> args) {
    ScriptObject* f = fn.object();
    if (!f || !f->hasNativeFunction()) return ScriptAtom::undefined();
    ScriptObject* o = newObject();
    prepareConstruction(o, fn, true);
    // Cleared first because host functions do not set it, and an older value would otherwise be
    // taken for this call's refusal.
    constructionRefused_ = false;
    ScriptAtom r = call(fn, objectValue(o), args, true);
    if (constructionRefused_) {
        constructionRefused_ = false;
        return ScriptAtom::undefined();
    }
    // An object returned by the constructor replaces the new one; another result is ignored.
    return r.isObject() ? r : objectValue(o);
}

// Looks the method up on the object or on a wrapper made for a primitive, but passes the original
// target as the this value. A result of undefined is ambiguous, so called reports whether a
// function was found.
ScriptAtom ScriptRuntime::callMethod(ScriptAtom target, ScriptString* method, std::span<const ScriptAtom> args,
                                     bool* called) {
    ScriptObject* o = toScriptObject(target);
    ScriptAtom fn = o ? getMember(o, method) : ScriptAtom::undefined();
    bool ok = isCallable(fn);
    if (called) *called = ok;
    return ok ? call(fn, target, args) : ScriptAtom::undefined();
}

// Walks from the object up its prototypes until a variable visible to the content version is
// found. A hidden variable does not stop the walk, so one further up can still answer.
ScriptAtom ScriptRuntime::getMember(ScriptObject* o, ScriptString* name) {
    ScriptObject* self = o;
    for (int step = 0; o; ++step) {
        // Bounds the walk, so a prototype chain that loops ends by aborting the script.
        if (step > kMaxPrototypeSteps) {
            scriptAborted = true;
            return ScriptAtom::undefined();
        }
        ScriptVariable* v = o->findVariable(name);
        if (v && visibleInVersion(v->flags, contentVersion_)) {
            if (v->flags & VarFlags::Hooked) {
                PropertyHook* h = o->findHook(name);
                // If the hook is busy, too deep or has no getter, the stored value below is
                // returned instead, which stops a getter that reads its own property from
                // recursing without end.
                if (h && !h->getter.isUndefined() && h->depth <= kMaxHookDepth && !h->busy) {
                    ++h->depth;
                    // The getter gets the object the lookup began on, even when the property sits
                    // on a prototype.
                    ScriptAtom r = call(h->getter, objectValue(self), {});
                    // Looked up again because the getter may have removed or replaced the
                    // property, which would leave h dangling.
                    if (PropertyHook* again = o->findHook(name)) --again->depth;
                    return r;
                }
            }
            return v->value;
        }
        // The host's members come after the object's own variables and before its prototype, so a
        // script variable hides a built-in one of the same name.
        if (player && ObjectKind::standsForDisplayObject(o->kind())) {
            ScriptAtom out;
            if (player->displayObjectMember(o, name, out)) return out;
        }
        o = o->getPrototype();
    }
    return ScriptAtom::undefined();
}

// Objects come back as they are; numbers, text and booleans get a new wrapper on each call, so a
// member set on one wrapper is not seen on the next. Undefined, null and other kinds give null.
ScriptObject* ScriptRuntime::toScriptObject(ScriptAtom v) {
    if (ScriptObject* o = v.object()) return o;
    uint8_t kind;
    if (v.isNumber()) kind = ObjectKind::Number;
    else if (v.isText()) kind = ObjectKind::String;
    else if (v.isBoolean()) kind = ObjectKind::Boolean;
    else return nullptr;
    ScriptObject* w = newObject(kind);
    w->setPrimitive(v);
    ScriptObject* proto = kind == ObjectKind::Number ? numberPrototype
                        : kind == ObjectKind::Boolean ? booleanPrototype : stringPrototype;
    if (proto) w->setPrototype(objectValue(proto));
    // Length counts UTF-16 units, so a character outside the basic plane counts as two.
    if (kind == ObjectKind::String)
        w->setMember(nLength, integer(static_cast<int32_t>(v.string()->text.size())),
                     VarFlags::DontEnum | VarFlags::DontDelete);
    return w;
}

// Hint 2 asks for toString, the other hints for valueOf, and a Date without a stated hint is
// treated as 2. There is no second try with the other method: an object result returns false, with
// that object left in out. A missing method gives undefined and counts as success.
bool ScriptRuntime::toPrimitive(ScriptAtom v, ScriptAtom& out, int hint) {
    ScriptObject* o = v.object();
    if (!o) {
        out = v;
        return true;
    }
    if (hint == 0 && o->kind() == ObjectKind::Date) hint = 2;
    out = callMethod(v, hint == 2 ? nToString : nValueOf, {});
    return !out.isObject();
}

double ScriptRuntime::toNumber(ScriptAtom v, bool undefinedIsNaN) {
    if (v.isNumber()) return v.numberValue();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In the soft mode text that does not parse gives 0 and trailing characters are ignored;
    // otherwise it gives NaN and the whole text must be a number.
    bool soft = swf4Mode() && !undefinedIsNaN;
    double fail = soft ? 0.0 : nan;
    bool strict = !soft;
    if (v.isUndefinedOrNull()) return !undefinedIsNaN && !caseSensitive() ? 0.0 : fail;
    if (v.isBoolean()) return v.boolValue() ? 1.0 : 0.0;
    if (v.isText()) {
        const std::u16string& t = v.string()->text;
        std::string narrow = utf8(t);
        double d;
        // Content from version 6 on also reads hexadecimal and octal text. "0x1F" is 31, while
        // "0xFFFFFFFF" wraps to -1.
        if (contentVersion_ >= 6) {
            size_t s = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
            int32_t r;
            if (t.size() >= s + 2 && t[s] == '0' && (t[s + 1] == 'x' || t[s + 1] == 'X'))
                return parseIntegerRadix(std::u16string_view(t).substr(2), 16, r) ? r : nan;
            if (t.size() > s && t[s] == '0') {
                bool octal = true;
                for (size_t i = s + 1; i < t.size(); ++i)
                    if (t[i] < '0' || t[i] > '7') octal = false;
                // "017" is 15 and "-017" is -15, but "018" has a digit outside the octal range and
                // falls through to decimal 18.
                if (octal) {
                    if (!parseIntegerRadix(std::u16string_view(t).substr(s), 8, r)) return nan;
                    return t[0] == '-' ? -static_cast<double>(r) : r;
                }
            }
        }
        return parseNumberText(narrow, d, strict) ? d : fail;
    }
    if (v.isObject()) {
        ScriptAtom p;
        return toPrimitive(v, p, 1) ? toNumber(p) : fail;
    }
    return fail;
}

int32_t ScriptRuntime::toInt32(ScriptAtom v) {
    return v.isInteger() ? v.intValue() : doubleToInt32(toNumber(v));
}

bool ScriptRuntime::toBoolean(ScriptAtom v) {
    if (v.isNumber()) {
        double d = v.numberValue();
        return d != 0 && !std::isnan(d);
    }
    if (v.isObject() || v.kind() == AtomKind::Clip) return true;
    if (v.isText()) {
        // Case-sensitive content takes non-empty text as true, so "0" is true there; otherwise the
        // text is read as a number, and both "0" and "abc" are false.
        if (caseSensitive()) return !v.string()->text.empty();
        double d = toNumber(v);
        return d != 0 && !std::isnan(d);
    }
    // Of the values left, just the true word counts, so undefined and null are false.
    return v.word() == ScriptAtom::kTrueWord;
}

std::u16string ScriptRuntime::toString16(ScriptAtom v) {
    switch (v.kind()) {
    case AtomKind::Integer:
    case AtomKind::Number: return numberText16(v.numberValue());
    case AtomKind::String:
    case AtomKind::Name: return v.string()->text;
    case AtomKind::Special:
        if (v.isUndefined()) return caseSensitive() ? u"undefined" : u"";
        if (v.isNull()) return u"null";
        if (swf4Mode()) return v.boolValue() ? u"1" : u"0";
        return v.boolValue() ? u"true" : u"false";
    case AtomKind::Object: {
        ScriptObject* o = v.object();
        // A string object yields its text directly, without calling a toString that a script may
        // have replaced.
        if (o->kind() == ObjectKind::String && o->primitive().isText()) return o->primitive().string()->text;
        if (std::u16string path; player && ObjectKind::standsForDisplayObject(o->kind()) && player->displayObjectText(o, path))
            return path;
        ScriptAtom r = callMethod(v, nToString, {});
        if (r.isText()) return r.string()->text;
        // Reached when toString is missing or returns something that is not text.
        return o->hasNativeFunction() ? u"[type Function]" : u"[type Object]";
    }
    default: return u"";
    }
}

std::string ScriptRuntime::toUtf8(ScriptAtom v) { return utf8(toString16(v)); }

// Gives the interned name for a value, or null when its text is empty, so callers have to check
// before using it.
ScriptString* ScriptRuntime::toName(ScriptAtom v) {
    if (v.kind() == AtomKind::Name) return v.string();
    std::u16string t = toString16(v);
    return t.empty() ? nullptr : intern(t);
}

// Empty pieces are reported too: "a,,b" gives "a", "" and "b", and an empty text gives one empty
// piece.
void forEachCommaPiece(std::u16string_view text, const std::function<void(std::u16string)>& f) {
    size_t p = 0;
    for (;;) {
        size_t comma = text.find(u',', p);
        f(std::u16string(text.substr(p, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - p)));
        if (comma == std::u16string_view::npos) return;
        p = comma + 1;
    }
}

// Registers the dispatcher, builds constructor and prototype, and returns the prototype. The two
// hold each other, so counting alone does not free them; without a global to publish the
// constructor in, the caller must root one of them or collect() will take both.
ScriptObject* installNativeClass(ScriptRuntime& rt, int nativeClass, NativeDispatch d, int ctorSelector,
                                 const char* globalName, std::span<const NativeMethod> methods,
                                 ScriptObject** ctorOut) {
    rt.registerNativeClass(nativeClass, d);
    ScriptObject* proto = rt.newObject();
    ScriptObject* ctor = rt.newNativeFunction(nativeClass, ctorSelector);
    const uint16_t hidden = VarFlags::DontEnum;
    ctor->setMember(rt.nPrototype, rt.objectValue(proto), hidden);
    proto->setMember(rt.nConstructor, rt.objectValue(ctor), hidden);
    for (const NativeMethod& m : methods)
        rt.setMember(proto, m.name, rt.objectValue(rt.newNativeFunction(nativeClass, m.selector)), hidden);
    if (rt.global) rt.setMember(rt.global, globalName, rt.objectValue(ctor), hidden);
    if (ctorOut) *ctorOut = ctor;
    return proto;
}

// Loose equality by rounds: values of unlike kinds are converted a step at a time and compared
// again. For true and "1", the first round turns true into 1 and the second compares 1 with the
// number in the text.
bool ScriptRuntime::abstractEquals(ScriptAtom a, ScriptAtom b) {
    for (int round = 0; round < 4; ++round) {
        if (a.sameWord(b)) return true;
        auto kindOf = [](ScriptAtom x) {
            if (x.isNumber()) return 0;
            if (x.isText()) return 1;
            if (x.isUndefinedOrNull()) return x.isNull() ? 2 : 3;
            if (x.isBoolean()) return 4;
            // Other kinds get numbers from 10 up, clear of the classes above, and two values of
            // one such kind are equal only if they are the same word.
            return 10 + static_cast<int>(x.kind());
        };
        int ka = kindOf(a), kb = kindOf(b);
        if (ka == kb) {
            switch (ka) {
            case 0: return a.numberValue() == b.numberValue();
            case 1: return a.string()->text == b.string()->text;
            case 2: case 3: return true;
            case 4: return a.boolValue() == b.boolValue();
            default: return a.sameWord(b);
            }
        }
        if ((ka == 2 || ka == 3) && (kb == 2 || kb == 3)) return true;
        if ((ka == 0 && kb == 1) || (ka == 1 && kb == 0)) return toNumber(a) == toNumber(b);
        // Booleans turn into numbers before objects are considered. For null and false, false
        // becomes 0, and null against a number then matches no rule and is unequal.
        if (ka == 4) { a = number(toNumber(a)); continue; }
        if (kb == 4) { b = number(toNumber(b)); continue; }
        if (a.isObject() || b.isObject()) {
            ScriptAtom pa, pb;
            // A value that is already primitive passes through unchanged, so this serves whichever
            // side is the object. Script code may run here.
            if (!toPrimitive(a, pa, 1) || !toPrimitive(b, pb, 1)) return false;
            if (pa.isObject() || pb.isObject()) return false;
            a = pa;
            b = pb;
            continue;
        }
        return false;
    }
    return false;
}

} // namespace avm1
