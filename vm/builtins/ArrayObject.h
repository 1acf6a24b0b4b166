// An Array instance: elements live in a dense atom list from `denseStart`
// up to `length`, or, once the density rule fails, in the object's dynamic
// table (the sparse part). A zero word in the dense list is a hole.
#pragma once

#include "vm/List.h"
#include "vm/ScriptObject.h"

namespace skarvel {

class ArrayObject : public ScriptObject {
public:
    // denseStart values other than a list index.
    static constexpr int32_t kSparse = -1;
    static constexpr int32_t kNoIndexedStorage = -2;
    static constexpr uint32_t kHole = 0;

    ArrayObject(VTable* ivtable, ScriptObject* delegate);
    ArrayObject(VTable* ivtable, ScriptObject* delegate, uint32_t capacity);
    // Dense over `count` atoms (dense start 0, used = length = count; holes
    // in `values` count as holes).
    ArrayObject(VTable* ivtable, ScriptObject* delegate, const Atom* values, uint32_t count);
    ~ArrayObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // Whether (count, used) is an acceptable dense part.
    static bool denseRuleHolds(uint64_t count, uint64_t used) {
        return count <= 32 || (count < 0x80000000ull && count <= 4 * used + 4);
    }

    // ---- ScriptObject overrides -------------------------------------------
    uint64_t bytesUsed() const override;
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    bool getAtomPropertyIsEnumerable(Atom name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    ArrayObject* asArray() override { return this; }
    uint32_t getLengthProperty() override;
    void setLengthProperty(uint32_t length) override;
    void describe(PrintWriter& out) override;
    bool getOwnAtomProperty(Atom name, Atom* out) override;

    // ---- Added virtual operations, in table order --------------------------
    virtual uint32_t getLength() const { return length_; }
    virtual void setLength(uint32_t n);
    // The dense fast path of splice: the removed run as a new Array, or null
    // when the fast path does not apply.
    virtual ArrayObject* splice(uint32_t start, uint32_t deleteCount, ArrayObject* args, uint32_t argsStart);

    // ---- Natives ------------------------------------------------------------
    uint32_t get_length() const { return getLength(); }
    void set_length(uint32_t n) { setLength(n); }
    Atom pop();
    uint32_t push(Atom* rest, int32_t restCount);
    uint32_t push(Atom value) { return push(&value, 1); }
    uint32_t unshift(Atom* rest, int32_t restCount);

    // ---- Storage -------------------------------------------------------------
    int32_t denseStart() const { return denseStart_; }
    uint32_t denseUsed() const { return denseUsed_; }
    uint32_t denseCount() const { return dense_.length(); }
    bool isDense() const { return denseStart_ >= 0; }
    // Dense and `length` not overridden: bulk operations may use the list.
    bool isSimpleDense();
    // Whether the object's traits are the built-in Array traits.
    bool hasArrayTraits() const;
    // The dense entry at list position i (a hole is 0).
    Atom denseAt(uint32_t i) const { return dense_.get(i); }
    // Moves every dense element into the table; the instance stays sparse.
    void convertToSparse();
    void disableIndexedStorage();

    // Used by ArrayClass's bulk natives.
    AtomList& denseList() { return dense_; }
    void setDenseStart(int32_t s) { denseStart_ = s; }
    void setDenseUsed(uint32_t u) { denseUsed_ = u; }
    void setLengthField(uint32_t n) { length_ = n; }
    void recountDenseUsed();

protected:
    // Whether `name` is an index name; its index in `out`.
    bool indexName(Atom name, uint32_t& out) const;
    bool isLengthName(Atom name) const;
    void sparseStore(uint32_t index, Atom value);
    // The table's own entries for an index. Indices past the int keys are
    // keyed by their strings and reached here through the table directly:
    // the atom entry points would bring them back to the index ones.
    Atom tableGet(uint32_t index);
    void tableSet(uint32_t index, Atom value);
    bool tableDelete(uint32_t index);
    bool tableHas(uint32_t index);
    void denseDelete(uint32_t off);
    Atom indexKey(uint32_t index);

    void growDense(uint32_t n);
    // An index read takes the object's first word, the dense start and the
    // list's block: they lie together, within the first 48 bytes.
    int32_t denseStart_ = 0;
    uint32_t denseUsed_ = 0;
    AtomList dense_;
    uint32_t length_ = 0;
};

} // namespace skarvel
