// The class object of Array: construction from the constructor's arguments,
// the fast creation API for other code, and the static natives the block's
// Array methods forward to (each works on any object, through the storage of
// an Array or the generic index protocol of other objects).
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"

namespace skarvel {

class ArrayClass : public ClassClosure {
public:
    // Sort options.
    enum SortOption : uint32_t {
        kCaseInsensitive = 1,
        kDescending = 2,
        kUniqueSort = 4,
        kReturnIndexedArray = 8,
        kNumeric = 16,
    };

    explicit ArrayClass(VTable* cvtable);
    ~ArrayClass() override;

    // The block's script constructor fills the instance; calling the class
    // constructs exactly as `new` does.
    Atom call(int32_t argc, Atom* argv) override;

    // ---- Creation API -------------------------------------------------------
    // An empty Array with room for `capacity` dense entries.
    ArrayObject* newArray(uint32_t capacity = 0);
    // A dense Array over `count` values (array literals, argument arrays).
    ArrayObject* newArray(int32_t count, const Atom* values);

    // ---- Natives ------------------------------------------------------------
    Atom _pop(Atom o);
    Atom _reverse(Atom o);
    ArrayObject* _concat(Atom o, ArrayObject* args);
    Atom _shift(Atom o);
    ArrayObject* _slice(Atom o, double a, double b);
    uint32_t _unshift(Atom o, ArrayObject* args);
    ArrayObject* _splice(Atom o, ArrayObject* args);
    Atom _sort(Atom o, ArrayObject* args);
    Atom _sortOn(Atom o, Atom names, Atom options);
    int32_t _indexOf(Atom o, Atom x, int32_t fromIndex);
    int32_t _lastIndexOf(Atom o, Atom x, int32_t fromIndex);
    bool _every(Atom o, FunctionObject* callback, Atom thisObject);
    ArrayObject* _filter(Atom o, FunctionObject* callback, Atom thisObject);
    void _forEach(Atom o, FunctionObject* callback, Atom thisObject);
    ArrayObject* _map(Atom o, FunctionObject* callback, Atom thisObject);
    bool _some(Atom o, FunctionObject* callback, Atom thisObject);

    ArrayClassSlots m_slots_ArrayClass;

    // A slice bound mapped onto 0..len (NaN 0, negative from the end).
    static uint32_t clampIndex(double x, uint32_t len);

private:
    enum class IterKind { kEvery, kSome, kFilter, kForEach, kMap };
    Atom iterate(IterKind kind, Atom o, FunctionObject* callback, Atom thisObject);
    // Appends the elements of `src` to `target` (dense in one step when both allow).
    static void appendArray(ArrayObject* target, ArrayObject* src);
};

// Arrays of the toplevel's Array class, for callers outside the class.
ArrayObject* newArrayFromAtoms(Toplevel* toplevel, int32_t count, const Atom* values);
ArrayObject* newArray(Toplevel* toplevel, uint32_t capacity = 0);

} // namespace skarvel
