/*
 * Stores an Array's elements in one of two layouts behind the same index, name, enumeration and
 * length methods. In the dense layout dense_ holds the slots from index denseStart_ on, kHole
 * marks gaps, denseUsed_ counts the other slots, and length_ may lie beyond the list's end. When
 * an edit would leave the list too thin or reach too high, convertToSparse moves the entries to
 * the object's property table, and nothing here moves them back. A negative denseStart_ marks the
 * sparse layout or, lower still, indexed storage switched off.
 */
#include "vm/builtins/ArrayObject.h"

#include "vm/builtins/ArrayClass.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/InlineHashtable.h"
#include "vm/PrintWriter.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"

#include <algorithm>
#include <vector>

namespace skarvel {

namespace {
constexpr uint32_t kMaxDenseIndex = 0x80000000u; // indices from 2^31 up are always sparse
constexpr uint64_t kMaxDenseEntries = 0x7FFFFFF;  // the most a dense list can hold
} // namespace

ArrayObject::ArrayObject(VTable* ivtable, ScriptObject* delegate)
    : ScriptObject(ivtable, delegate), dense_(QzGC::GC::GetGC(this), 0) {}

ArrayObject::ArrayObject(VTable* ivtable, ScriptObject* delegate, uint32_t capacity)
    : ScriptObject(ivtable, delegate), dense_(QzGC::GC::GetGC(this), capacity) {}

ArrayObject::ArrayObject(VTable* ivtable, ScriptObject* delegate, const Atom* values, uint32_t count)
    : ScriptObject(ivtable, delegate), dense_(QzGC::GC::GetGC(this), count, values, count) {
    length_ = count;
    // The values may include kHole, so the used count is taken from the list and not from count.
    recountDenseUsed();
}

[[gnu::hot]] ArrayObject::~ArrayObject() {
    if (dyingInSweep())
        dense_.abandon();
    denseStart_ = 0;
    denseUsed_ = 0;
    length_ = 0;
}

bool ArrayObject::gcTrace(QzGC::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    dense_.gcTraceStorage(gc);
    return false;
}

uint64_t ArrayObject::bytesUsed() const {
    const void* b = dense_.block();
    return ScriptObject::bytesUsed() + (b ? QzGC::GC::Size(b) : 0);
}

// Only the built-in block's Array type carries the Array number (subclasses
// and a content class of that name have none): no look at the core, whose
// page header each length read touched.
bool ArrayObject::hasArrayTraits() const { return traits()->getBuiltinType() == BUILTIN_array; }

// Tells bulk code that it may edit the list and length_ directly. Objects without the Array traits
// must also report a length equal to length_, because getLengthProperty asks the base class for
// them and the two can differ.
bool ArrayObject::isSimpleDense() {
    return denseStart_ >= 0 && (hasArrayTraits() || getLengthProperty() == length_);
}

// Walks the entire list, so it serves bulk edits; single writes and deletes adjust denseUsed_
// themselves.
void ArrayObject::recountDenseUsed() {
    uint32_t n = dense_.length(), used = 0;
    for (uint32_t i = 0; i < n; i++)
        used += dense_.get(i) != kHole;
    denseUsed_ = used;
}

// ---- Names --------------------------------------------------------------------------

bool ArrayObject::indexName(Atom name, uint32_t& out) const {
    // Negative integers, and numbers not held as integer atoms, are no index here and go to the
    // base class as ordinary names. A string counts only if parseIndex accepts it.
    if (isInteger(name)) {
        int32_t v = atomInt(name);
        if (v < 0)
            return false;
        out = uint32_t(v);
        return true;
    }
    if (isString(name))
        return String::parseIndex(static_cast<String*>(atomPtr(name)), out);
    return false;
}

bool ArrayObject::isLengthName(Atom name) const {
    if (!isString(name))
        return false;
    String* s = static_cast<String*>(atomPtr(name));
    String* k = core()->klength;
    // Interned strings with equal text are the same pointer, so the text is compared only for a
    // string that is not interned.
    return s == k || (!s->isInterned() && k && String::equals(s, k));
}

// ---- Index protocol -------------------------------------------------------------------

[[gnu::hot]] Atom ArrayObject::getUintProperty(uint32_t index) {
    if (denseStart_ >= 0) {
        // The unsigned subtraction checks the lower bound too: index 3 with start 5 wraps to
        // 4294967294, which fails the length test.
        uint32_t off = index - uint32_t(denseStart_);
        if (off < dense_.length()) {
            Atom v = dense_.get(off);
            if (v != kHole)
                return v;
        }
    }
    // Reached for a hole as well as for an index outside the list, so the base class decides what
    // a missing element reads as.
    return tableGet(index);
}

// Indices up to kMaxIntKey are integer keys, larger ones use their interned string. The four table
// helpers must agree on this, or a stored entry could not be found again. A read only looks the
// string up: if it is not interned no key can match, and none is created.
Atom ArrayObject::tableGet(uint32_t index) {
    if (index <= kMaxIntKey)
        return ScriptObject::getUintProperty(index);
    String* text = nullptr;
    if (!core()->findInternedIndexString(index, text))
        return undefinedAtom;
    return ScriptObject::getAtomProperty(text->toAtom());
}

void ArrayObject::tableSet(uint32_t index, Atom value) {
    if (index <= kMaxIntKey)
        ScriptObject::setUintProperty(index, value);
    else
        ScriptObject::setAtomProperty(core()->internUint32(index)->toAtom(), value);
}

bool ArrayObject::tableDelete(uint32_t index) {
    if (index <= kMaxIntKey)
        return ScriptObject::delUintProperty(index);
    return ScriptObject::deleteAtomProperty(core()->internUint32(index)->toAtom());
}

bool ArrayObject::tableHas(uint32_t index) {
    if (index <= kMaxIntKey)
        return ScriptObject::hasUintProperty(index);
    return ScriptObject::hasAtomProperty(core()->internUint32(index)->toAtom());
}

// Stores one element in the table, converting first if the list is still in use. Once indexed
// storage is off, it throws ReferenceError 1056.
void ArrayObject::sparseStore(uint32_t index, Atom value) {
    if (denseStart_ < kSparse)
        toplevel()->throwReferenceError(1056, core()->internUint32(index), traits());
    // Index 4294967295 leaves the length alone, since index + 1 would wrap to 0.
    if (index != 0xFFFFFFFFu && length_ <= index)
        length_ = index + 1;
    if (denseStart_ >= 0)
        convertToSparse();
    tableSet(index, value);
}

void ArrayObject::setUintProperty(uint32_t index, Atom value) {
    uint32_t count = dense_.length();
    if (denseStart_ >= 0) {
        uint32_t off = index - uint32_t(denseStart_);
        if (off < count) {
            if (dense_.get(off) == kHole)
                denseUsed_++;
            dense_.set(off, value);
            return;
        }
    }
    // denseStart_ is signed and its negative values are layout marks, so an index from 2^31 up
    // could not serve as a start.
    if (denseStart_ < 0 || index >= kMaxDenseIndex) {
        sparseStore(index, value);
        return;
    }
    if (length_ <= index)
        length_ = index + 1;
    uint32_t start = uint32_t(denseStart_);
    // The first entry sets the start, so writing only index 1000 takes one slot instead of 1001.
    if (count == 0) {
        denseStart_ = int32_t(index);
        denseUsed_++;
        dense_.add(value);
        return;
    }
    if (index > start) {
        uint64_t off = uint64_t(index) - start;
        if (off == count) {
            denseUsed_++;
            dense_.add(value);
            return;
        }
        // The rule is tested on the state after the write. With start 0, three slots and index 5,
        // the list would have six slots and one more used; slots 3 and 4 become holes.
        if (!denseRuleHolds(off + 1, uint64_t(denseUsed_) + 1)) {
            sparseStore(index, value);
            return;
        }
        denseUsed_++;
        growDense(uint32_t(off + 1));
        dense_.set(uint32_t(off), value);
        return;
    }
    // Before the start: holes go in front, using all the spare capacity.
    uint64_t newCount = uint64_t(start - index) + count;
    if (!denseRuleHolds(newCount, uint64_t(denseUsed_) + 1)) {
        sparseStore(index, value);
        return;
    }
    // Capacity comes first because k is drawn from it and must reach at least start - index. With
    // start 10, four entries, index 8 and a capacity of 8, four holes go in front, the start
    // becomes 6 and the value lands in slot 2, leaving slots ready for 7 and 6.
    dense_.ensureCapacity(newCount);
    uint32_t k = std::min(start, dense_.capacity() - count);
    dense_.insert(0, kHole, k);
    denseStart_ -= int32_t(k);
    denseUsed_++;
    dense_.set(index - uint32_t(denseStart_), value);
}

// The list fills new slots with null; in the dense part they must read as
// holes.
void ArrayObject::growDense(uint32_t n) {
    uint32_t old = dense_.length();
    dense_.setLength(n);
    for (uint32_t k = old; k < n; k++)
        dense_.set(k, kHole);
}

// off must lie inside the list. length_ does not change, and deleting the last used entry drops
// the whole list, holes included.
void ArrayObject::denseDelete(uint32_t off) {
    if (dense_.get(off) != kHole) {
        dense_.set(off, kHole);
        denseUsed_--;
    }
    uint32_t count = dense_.length();
    if (denseUsed_ == 0) {
        dense_.clear();
        denseStart_ = 0;
    } else if (count > 32 && (uint64_t(denseUsed_) * 4 + 4 < count || count >= kMaxDenseIndex)) {
        // Above 32 slots roughly a quarter must be in use: 40 slots with 9 used stay dense (9 * 4
        // + 4 = 40), with 8 used they move to the table.
        convertToSparse();
    }
}

bool ArrayObject::delUintProperty(uint32_t index) {
    if (denseStart_ >= 0) {
        uint32_t off = index - uint32_t(denseStart_);
        if (off < dense_.length()) {
            // Deleting a hole also reports success.
            denseDelete(off);
            return true;
        }
    }
    return tableDelete(index);
}

bool ArrayObject::hasUintProperty(uint32_t index) {
    if (denseStart_ >= 0) {
        uint32_t off = index - uint32_t(denseStart_);
        // The list alone answers for its range: a hole counts as absent, even if getUintProperty
        // might find a value for it through the base class.
        if (off < dense_.length())
            return dense_.get(off) != kHole;
    }
    return tableHas(index);
}

// Holes are dropped and length_ is kept. Slot i stands for index start + i, so the start is saved
// before the mark overwrites it. Calling this on a sparse Array does nothing.
void ArrayObject::convertToSparse() {
    if (denseStart_ < 0)
        return;
    uint32_t start = uint32_t(denseStart_);
    // Marked sparse first so the stores below go to the table.
    denseStart_ = kSparse;
    uint32_t n = dense_.length();
    for (uint32_t i = 0; i < n; i++) {
        Atom v = dense_.get(i);
        if (v != kHole)
            tableSet(start + i, v);
    }
    dense_.clear();
    denseUsed_ = 0;
}

// From here on setLength does nothing, setUintProperty throws, and setAtomProperty leaves all
// names, length included, to the base class.
void ArrayObject::disableIndexedStorage() {
    dense_.clear();
    denseStart_ = kNoIndexedStorage;
    denseUsed_ = 0;
    length_ = 0;
}

// ---- Named protocol -------------------------------------------------------------------

Atom ArrayObject::getAtomProperty(Atom name) {
    uint32_t index;
    // Index names are resolved first, so an element is the same whether it is asked for by number
    // or by text.
    if (indexName(name, index))
        return getUintProperty(index);
    if (denseStart_ != kNoIndexedStorage && isLengthName(name))
        return core()->uintToAtom(length_);
    return ScriptObject::getAtomProperty(name);
}

bool ArrayObject::getOwnAtomProperty(Atom name, Atom* out) {
    uint32_t index;
    // Only a filled list slot is answered here. Holes, sparse entries and other names are left to
    // the base class.
    if (indexName(name, index) && denseStart_ >= 0) {
        uint32_t off = index - uint32_t(denseStart_);
        if (off < dense_.length() && dense_.get(off) != kHole) {
            *out = dense_.get(off);
            return true;
        }
    }
    return ScriptObject::getOwnAtomProperty(name, out);
}

void ArrayObject::setAtomProperty(Atom name, Atom value) {
    if (denseStart_ != kNoIndexedStorage) {
        uint32_t index;
        if (indexName(name, index)) {
            setUintProperty(index, value);
            return;
        }
        // Assigning length is not a plain store: it can drop elements or change the layout.
        if (isLengthName(name)) {
            setLength(uint32_t(core()->atomToInt32(value)));
            return;
        }
    }
    ScriptObject::setAtomProperty(name, value);
}

bool ArrayObject::deleteAtomProperty(Atom name) {
    uint32_t index;
    if (indexName(name, index))
        return delUintProperty(index);
    return ScriptObject::deleteAtomProperty(name);
}

bool ArrayObject::hasAtomProperty(Atom name) {
    uint32_t index;
    if (indexName(name, index))
        return hasUintProperty(index);
    return ScriptObject::hasAtomProperty(name);
}

bool ArrayObject::getAtomPropertyIsEnumerable(Atom name) {
    uint32_t index;
    if (indexName(name, index))
        return hasUintProperty(index);
    return ScriptObject::getAtomPropertyIsEnumerable(name);
}

// ---- Enumeration: dense entries first, then the table ---------------------------------

int32_t ArrayObject::nextNameIndex(int32_t index) {
    // Cursors start at 1 and 0 means the end: 1 to count stand for list slots, higher ones are
    // base class cursors shifted by count. For start 5 and slots a, hole, b, the walk from 0 gives
    // 1 (name 5), then 3 (name 7), then asks the base class from 0. nextName and nextValue undo
    // the same shift.
    int32_t count = denseStart_ >= 0 ? int32_t(dense_.length()) : 0;
    if (index < count) {
        for (int32_t i = std::max(index, 0); i < count; i++)
            if (dense_.get(uint32_t(i)) != kHole)
                return i + 1;
        index = count;
    }
    int32_t next = ScriptObject::nextNameIndex(index - count);
    return next ? next + count : 0;
}

Atom ArrayObject::nextName(int32_t index) {
    int32_t count = denseStart_ >= 0 ? int32_t(dense_.length()) : 0;
    if (index >= 1 && index <= count)
        return core()->uintToAtom(uint32_t(denseStart_) + uint32_t(index - 1));
    return ScriptObject::nextName(index - count);
}

Atom ArrayObject::nextValue(int32_t index) {
    int32_t count = denseStart_ >= 0 ? int32_t(dense_.length()) : 0;
    if (index >= 1 && index <= count)
        return dense_.get(uint32_t(index - 1));
    return ScriptObject::nextValue(index - count);
}

// ---- Length ------------------------------------------------------------------------------

[[gnu::hot]] uint32_t ArrayObject::getLengthProperty() {
    return hasArrayTraits() ? length_ : ScriptObject::getLengthProperty();
}

void ArrayObject::setLengthProperty(uint32_t n) {
    if (hasArrayTraits())
        setLength(n);
    else
        ScriptObject::setLengthProperty(n);
}

void ArrayObject::setLength(uint32_t n) {
    if (denseStart_ < kSparse)
        return;
    uint32_t old = length_;
    if (denseStart_ >= 0) {
        uint32_t count = dense_.length();
        length_ = n;
        // An empty Array just records its new length, so a length of one million allocates no
        // slots.
        if (count == 0 && old == 0)
            return;
        uint32_t start = uint32_t(denseStart_);
        if (n < old) {
            if (start < n) {
                // With start 2, five slots and n 5, three slots remain, for indices 2 to 4. The
                // cut slots may have included holes, hence the recount.
                if (count > n - start) {
                    dense_.setLength(n - start);
                    recountDenseUsed();
                }
            } else {
                // The first slot is already at or past n, so nothing in the list survives.
                dense_.clear();
                denseStart_ = 0;
                denseUsed_ = 0;
            }
        } else if (n > old) {
            // Growing pads the list with holes up to n while it is full enough: with ten slots
            // used, 44 stay dense and 45 convert. Up to 32 slots the used count does not matter.
            uint64_t want = uint64_t(n) - start;
            if (want > 32 && (uint64_t(denseUsed_) * 4 + 4 < want || want >= kMaxDenseIndex))
                convertToSparse();
            else if (want > count)
                growDense(uint32_t(want));
        }
        return;
    }
    length_ = n;
    // Every index held lies below the old length: only a shorter one
    // drops any.
    InlineHashtable* t = n < old && isDynamic() ? findTable() : nullptr;
    if (!t)
        return;
    // Keys are gathered first so that no removal happens while nextIndex is walking the table.
    std::vector<Atom> doomed;
    for (int32_t i = t->nextIndex(0); i != 0; i = t->nextIndex(i)) {
        Atom k = t->keyAt(i);
        uint32_t index;
        if (indexName(k, index) && index >= n)
            doomed.push_back(k);
    }
    for (Atom k : doomed)
        t->remove(k);
}

// ---- Natives -------------------------------------------------------------------------------

Atom ArrayObject::pop() {
    if (length_ == 0)
        return undefinedAtom;
    if (denseStart_ < 0) {
        Atom v = getUintProperty(length_ - 1);
        // In the sparse layout setLength also removes the popped element from the table.
        setLength(length_ - 1);
        return v;
    }
    Atom v = undefinedAtom;
    uint32_t count = dense_.length();
    // The list holds the last element only if it ends exactly at length_. With length 10 and three
    // slots from index 0, pop returns undefined and just lowers the length to 9.
    if (count != 0 && uint64_t(uint32_t(denseStart_)) + count == length_) {
        Atom e = dense_.removeLast();
        if (e != kHole) {
            denseUsed_--;
            v = e;
        }
        if (dense_.length() == 0)
            denseStart_ = 0;
    }
    length_--;
    return v;
}

[[gnu::hot]] uint32_t ArrayObject::push(Atom* rest, int32_t restCount) {
    uint32_t n = restCount > 0 ? uint32_t(restCount) : 0;
    if (denseStart_ >= 0) {
        uint32_t start = uint32_t(denseStart_);
        uint32_t count = dense_.length();
        // The flag means the values cannot be appended to the list: either the length would pass
        // 32 bits, or filling the gap between the list's end and length_ would break the density
        // rule.
        bool overflow = uint64_t(length_) + n > 0xFFFFFFFFull;
        if (!overflow && uint64_t(start) + count != length_ &&
            !denseRuleHolds(uint64_t(length_) + n - start, uint64_t(denseUsed_) + n))
            overflow = true;
        if (!overflow) {
            // Without entries the gap is counted from 0, so growDense below covers the current
            // length with holes.
            if (count == 0)
                start = denseStart_ = 0;
            if (uint64_t(start) + count != length_)
                growDense(length_ - start);
            // Appending one value at a time grows a long list often: asking
            // for 8/5 of its length (the list adds a quarter) doubles it, so
            // a million pushes copy the list a few times instead of dozens.
            uint64_t want = uint64_t(dense_.length()) + n;
            if (want > dense_.capacity())
                dense_.ensureCapacity(
                    std::max<uint64_t>(want, std::min<uint64_t>(uint64_t(dense_.length()) * 8 / 5, kMaxDenseEntries)));
            for (uint32_t i = 0; i < n; i++)
                dense_.add(rest[i]);
            denseUsed_ += n;
            length_ += n;
            return length_;
        }
        convertToSparse();
    }
    // length_ is read again for each value, since a store can raise it.
    for (uint32_t i = 0; i < n; i++)
        setUintProperty(length_, rest[i]);
    return length_;
}

uint32_t ArrayObject::unshift(Atom* rest, int32_t restCount) {
    uint32_t n = restCount > 0 ? uint32_t(restCount) : 0;
    if (n == 0)
        return length_;
    // The list must begin at index 0 before room is opened in front, so the leading holes become
    // real slots. If that breaks the density rule the Array goes sparse, and the negative start
    // then skips the quick block below.
    if (denseStart_ > 0) {
        uint32_t start = uint32_t(denseStart_);
        if (denseRuleHolds(uint64_t(n) + start + dense_.length(), uint64_t(denseUsed_) + n)) {
            dense_.insert(0, kHole, start);
            denseStart_ = 0;
        } else {
            convertToSparse();
        }
    }
    if (denseStart_ == 0 && uint64_t(length_) + n <= 0xFFFFFFFFull) {
        dense_.insert(0, kHole, n);
        for (uint32_t i = 0; i < n; i++)
            dense_.set(i, rest[i]);
        denseUsed_ += n;
        length_ += n;
        return length_;
    }
    uint32_t old = length_;
    AvmCore* c = core();
    Toplevel* tl = toplevel();
    // Runs from the top down, so an element moves before its slot is overwritten: with three
    // elements and n 2, 2 goes to 4, 1 to 3 and 0 to 2.
    for (uint32_t i = old; i > 0; i--) {
        c->checkNativeInterrupt(tl);
        setUintProperty(i - 1 + n, getUintProperty(i - 1));
    }
    for (uint32_t i = 0; i < n; i++)
        setUintProperty(i, rest[i]);
    setLength(uint32_t(uint64_t(old) + n));
    return length_;
}

// Works on the list alone and returns null, with nothing changed, if the layout does not fit: the
// removed range must lie inside the list, the list must end at length_, and args must be dense
// from index 0 to its length. Values are inserted from argsStart on, and the removed ones are
// returned.
ArrayObject* ArrayObject::splice(uint32_t start, uint32_t deleteCount, ArrayObject* args, uint32_t argsStart) {
    if (denseStart_ < 0 || !args)
        return nullptr;
    uint32_t ds = uint32_t(denseStart_);
    uint32_t count = dense_.length();
    if (start < ds || uint64_t(start) + deleteCount > uint64_t(ds) + count || uint64_t(ds) + count != length_)
        return nullptr;
    uint32_t argLen = args->length_;
    if (args->denseStart_ != 0 || args->dense_.length() != argLen)
        return nullptr;
    uint32_t insertCount = argLen > argsStart ? argLen - argsStart : 0;
    uint32_t off = start - ds;

    std::vector<Atom> removed(deleteCount);
    for (uint32_t j = 0; j < deleteCount; j++)
        removed[j] = dense_.get(off + j);
    // Created while dense_ still holds the removed values, so this Array keeps them reachable
    // during the allocation; gcTrace does not visit the vector.
    ArrayObject* result = newArrayFromAtoms(toplevel(), int32_t(deleteCount), removed.data());

    if (insertCount > deleteCount) {
        dense_.insert(off + deleteCount, kHole, insertCount - deleteCount);
    } else if (insertCount < deleteCount) {
        uint32_t diff = deleteCount - insertCount;
        // Closes the gap from its low end. With six slots, off 1, three removed and one inserted,
        // slots 4 and 5 move to 2 and 3 and the list is cut to 4.
        for (uint32_t j = off + insertCount; j + diff < count; j++)
            dense_.set(j, dense_.get(j + diff));
        dense_.setLength(count - diff);
    }
    // These slots hold removed values or fresh holes, so nothing still needed is overwritten.
    for (uint32_t j = 0; j < insertCount; j++)
        dense_.set(off + j, args->dense_.get(argsStart + j));
    // The removed range and args can both contain holes, so the sizes alone do not give the used
    // count.
    recountDenseUsed();
    length_ = length_ - deleteCount + insertCount;
    if (dense_.length() == 0)
        denseStart_ = 0;
    return result;
}

void ArrayObject::describe(PrintWriter& out) {
    out.write("[]@");
    out.writeHex(uint64_t(reinterpret_cast<uintptr_t>(this)));
}

} // namespace skarvel
