// Native class 252: the Array constructor and its twelve methods. They work
// on any object with a "length" member; only arrays keep their length
// through the element stores.

#include <algorithm>
#include <cmath>
#include <vector>

#include "avm1/ScriptRuntime.h"
#include "player/kit/StringRep16.h"

namespace avm1 {

namespace {

// Answers calls on the script Array class through one dispatcher that switches on a selector
// number, takes its arguments from the NativeCall and leaves the answer in its result. Methods
// that copy index by index first pass denseLength and return without a result when it refuses.
// Both sorts share one path: the method turns its arguments into option words, SortState snapshots
// the elements and orders a permutation of their indices, and runSort writes that order back or
// hands it out as a list. The installer registers the dispatcher, keeps the prototype in the
// runtime and puts the sort flags on the constructor.
enum Selector {
    Construct = 0, Push, Pop, Concat, Shift, Unshift, Slice, Join, Splice, ToString, Sort, Reverse, SortOn
};

namespace SortFlag {
// Bits of one options word, so they add up: 18 asks for a numeric sort in descending order (16 +
// 2).
constexpr int32_t CaseInsensitive = 1, Descending = 2, UniqueSort = 4, ReturnIndexedArray = 8, Numeric = 16;
}

// Casting a double outside the int32 range is undefined in C++, so NaN becomes 0 and large values
// stop at the ends of the range first: 3e9 gives 2147483647, -2.7 gives -2.
int32_t truncSaturate(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// The value starts as undefined, so an index for which getElement stores nothing still yields
// something defined.
ScriptAtom elementOrUndefined(ScriptObject* o, int32_t i) {
    ScriptAtom v = ScriptAtom::undefined();
    o->getElement(i, v);
    return v;
}

// Methods that copy every index refuse lengths past the dense limit instead
// of allocating without bound.
bool denseLength(ScriptObject* o, int32_t& len) {
    // A negative length counts as 0, so callers can loop and resize with len directly. It is
    // written even when the answer is false, so the answer must be tested.
    len = std::max(o->arrayLength(), 0);
    return len <= kMaxDenseElements;
}

// The separator goes before each element except the first: 1, 2, 3 with "-" gives "1-2-3", and a
// length of 0 gives empty text. The length is read once, before any element is converted.
void joinInto(NativeCall& c, ScriptObject* self, const std::u16string& sep) {
    int32_t len;
    if (!denseLength(self, len)) return;
    std::u16string out;
    for (int32_t i = 0; i < len; ++i) {
        if (i) out += sep;
        out += c.rt.toString16(elementOrUndefined(self, i));
        // Checked after each element, so the text passes the limit by at most one separator and
        // one element before the join gives up.
        if (out.size() > kMaxTextUnits) return; // too long: no result
    }
    c.result = c.rt.string(out);
}

// One key of a sortOn call with its own option bits. The name is interned once here because
// compareFields looks it up again for each pair of elements.
struct SortField {
    std::u16string name;
    ScriptString* interned;
    int32_t options;
};

// Sorting moves only indices; the captured values stay where they were. That lets the caller
// overwrite the array from the snapshot, or return the indices and leave the array alone. capture
// must run before quickSort.
class SortState {
public:
    SortState(ScriptRuntime& rt, ScriptAtom compareFn, int32_t options, bool byField, std::vector<SortField> fields)
        : rt_(rt), fn_(compareFn), options_(options), byField_(byField), fields_(std::move(fields)) {}

    // The count must not be negative, since the cast to size_t would make it huge; runSort gets it
    // from denseLength. The permutation starts as the identity.
    void capture(ScriptObject* self, int32_t count) {
        values_.resize(static_cast<size_t>(count));
        perm_.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            values_[static_cast<size_t>(i)] = rt_.getMember(self, rt_.indexName(i));
            perm_[static_cast<size_t>(i)] = i;
        }
    }

    // The partition is the classic first-element quicksort, whose visiting
    // order fixes how equal elements end up; the ranges wait on a heap stack
    // (lower range first, as a recursion would take them) so that a long
    // array cannot exhaust the native stack.
    void quickSort() {
        if (perm_.size() < 2) return;
        std::vector<std::pair<int32_t, int32_t>> ranges{{0, static_cast<int32_t>(perm_.size()) - 1}};
        while (!ranges.empty()) {
            auto [lo, hi] = ranges.back();
            ranges.pop_back();
            if (lo >= hi) continue;
            // Held by value, so the swaps below cannot change the pivot in the middle of a
            // partition.
            ScriptAtom pivot = at(lo);
            if (hi == lo + 1) {
                // Only a strictly greater result swaps, so two equal elements keep their places.
                if (compare(pivot, at(hi)) > 0) std::swap(perm_[idx(lo)], perm_[idx(hi)]);
                continue;
            }
            int32_t i = lo + 1, j = hi;
            // With 3, 1, 2 the pivot is 3: i stops at 2 because it meets j, and j stays at 2
            // because 3 > 2. The pivot swaps with position 2, giving 2, 1, 3, and the range (0, 1)
            // is sorted next. The index tests come before each compare call, so positions stay
            // inside the range whatever a script function answers.
            for (;;) {
                while (i < j && compare(pivot, at(i)) > 0) ++i;
                while (j > lo && !(compare(pivot, at(j)) > 0)) --j;
                if (i < j) std::swap(perm_[idx(i)], perm_[idx(j)]);
                else break;
            }
            // j is now the last position whose element is smaller than the pivot, which makes it
            // the pivot's final place. If it is lo, nothing was smaller and the pivot already
            // stands right.
            if (j != lo) std::swap(perm_[idx(lo)], perm_[idx(j)]);
            // Either range may be empty, like (3, 2) in the example above; the lo >= hi test drops
            // it when it is popped.
            ranges.push_back({j + 1, hi});
            ranges.push_back({lo, j - 1});
        }
    }

    // Turns an ascending result into a descending one. The order among equal elements is turned
    // round as well.
    void reverse() { std::reverse(perm_.begin(), perm_.end()); }

    // Needs a sorted permutation, in which equal elements are neighbours. Equality is judged by
    // the built-in comparison even when a script function did the sorting.
    bool hasEqualNeighbours() {
        for (size_t k = 1; k < perm_.size(); ++k)
            if (builtinCompare(values_[static_cast<size_t>(perm_[k - 1])], values_[static_cast<size_t>(perm_[k])]) == 0)
                return true;
        return false;
    }

    const std::vector<int32_t>& permutation() const { return perm_; }
    // p is an original index, as stored in the permutation, not a position in the sorted order.
    ScriptAtom value(int32_t p) const { return values_[static_cast<size_t>(p)]; }

private:
    static size_t idx(int32_t i) { return static_cast<size_t>(i); }
    // pos is a position in the current order; the permutation translates it to the captured value.
    ScriptAtom at(int32_t pos) const { return values_[static_cast<size_t>(perm_[idx(pos)])]; }

    // A script function replaces the option-based order entirely, and a NaN answer counts as
    // equal. The sort only asks whether the result is above 0.
    double compare(ScriptAtom a, ScriptAtom b) {
        if (fn_.isObject()) {
            const ScriptAtom args[2] = {a, b};
            double d = rt_.toNumber(rt_.call(fn_, ScriptAtom::undefined(), args));
            return std::isnan(d) ? 0 : d;
        }
        return builtinCompare(a, b);
    }

    int builtinCompare(ScriptAtom a, ScriptAtom b) { return byField_ ? compareFields(a, b) : compareValues(a, b); }

    int compareValues(ScriptAtom a, ScriptAtom b) {
        // This bit arrives only with the separate per-field options of sortOn. In the other cases
        // it is removed beforehand and the whole result is reversed instead.
        const bool negate = (options_ & SortFlag::Descending) != 0;
        int r;
        // Both values must be numbers; otherwise the pair is compared as text even with the
        // Numeric bit. The number 10 then sorts before the text "9", since "1" (49) is below "9"
        // (57).
        if ((options_ & SortFlag::Numeric) && a.isNumber() && b.isNumber()) {
            double x = a.numberValue(), y = b.numberValue();
            r = x > y ? 1 : x < y ? -1 : 0;
        } else {
            std::u16string x = rt_.toString16(a), y = rt_.toString16(b);
            if (options_ & SortFlag::CaseInsensitive) {
                for (char16_t& ch : x) ch = coreplayer::unicodeToUpper(ch);
                for (char16_t& ch : y) ch = coreplayer::unicodeToUpper(ch);
            }
            r = 0;
            // Compares UTF-16 units, a missing one counting as 0, so a prefix sorts first: "ab"
            // against "abc" gives 0 - 99 = -99.
            for (size_t k = 0;; ++k) {
                int ux = k < x.size() ? x[k] : 0, uy = k < y.size() ? y[k] : 0;
                if (ux != uy) {
                    r = ux - uy;
                    break;
                }
                if (k >= x.size() && k >= y.size()) break;
            }
        }
        return negate ? -r : r;
    }

    // The first field that differs decides. A field neither object has is skipped, and one that
    // only one object has is compared as undefined on the other side.
    int compareFields(ScriptAtom a, ScriptAtom b) {
        ScriptObject* oa = a.object();
        ScriptObject* ob = b.object();
        if (oa && ob) {
            for (const SortField& f : fields_) {
                // compareValues reads its flags from options_, so the field's own word has to be
                // loaded before the call.
                options_ = f.options;
                bool ha = hasProperty(oa, f.interned), hb = hasProperty(ob, f.interned);
                if (!ha && !hb) continue;
                ScriptAtom va = ha ? rt_.getMember(oa, f.interned) : ScriptAtom::undefined();
                ScriptAtom vb = hb ? rt_.getMember(ob, f.interned) : ScriptAtom::undefined();
                int r = compareValues(va, vb);
                if (r) return r;
            }
            return 0;
        }
        // With a non-object on either side there are no fields to read, so the values themselves
        // are compared under the first field's options.
        if (!fields_.empty()) options_ = fields_[0].options;
        return compareValues(a, b);
    }

    // Inherited members count too. The step limit ends the walk if the prototype chain forms a
    // loop.
    static bool hasProperty(ScriptObject* o, ScriptString* name) {
        for (int step = 0; o && step <= kMaxPrototypeSteps; ++step, o = o->getPrototype())
            if (o->findVariable(name)) return true;
        return false;
    }

    ScriptRuntime& rt_;
    ScriptAtom fn_;
    int32_t options_;
    bool byField_;
    std::vector<SortField> fields_;
    std::vector<ScriptAtom> values_;
    std::vector<int32_t> perm_;
};

// options: the word without bit 2; its UNIQUESORT and RETURNINDEXEDARRAY
// bits decide what happens after the sort.
void runSort(NativeCall& c, ScriptObject* self, SortState& st, int32_t options, bool reverse) {
    ScriptRuntime& rt = c.rt;
    int32_t count;
    if (!denseLength(self, count)) return;
    st.capture(self, count);
    st.quickSort();
    if (reverse) st.reverse();
    // Nothing has been written back yet, so when a duplicate turns the answer into 0 the array
    // keeps its old order.
    if (options & SortFlag::UniqueSort) {
        if (st.hasEqualNeighbours()) {
            c.result = rt.integer(0);
            return;
        }
    }
    // The answer lists original indices and self is not reordered: 30, 10, 20 sorted numerically
    // gives 1, 2, 0.
    if (options & SortFlag::ReturnIndexedArray) {
        ScriptObject* out = rt.newArray();
        for (int32_t p : st.permutation()) out->pushElement(rt.integer(p));
        c.result = rt.objectValue(out);
        return;
    }
    const std::vector<int32_t>& perm = st.permutation();
    for (size_t i = 0; i < perm.size(); ++i)
        if (perm[i] != static_cast<int32_t>(i)) self->setElement(static_cast<int32_t>(i), st.value(perm[i]));
    c.result = rt.objectValue(self);
}

// The first argument is a compare function or an options number; another type ends the call
// without sorting. A numeric second argument replaces the options.
void sortMethod(NativeCall& c, ScriptObject* self) {
    ScriptAtom fn = ScriptAtom::undefined();
    int32_t options = 0;
    if (c.argc() >= 1) {
        ScriptAtom a = c.arg(0);
        if (a.isObject()) fn = a;
        else if (a.isNumber()) options = truncSaturate(a.numberValue());
        else return;
    }
    if (c.argc() >= 2 && c.arg(1).isNumber()) options = truncSaturate(c.arg(1).numberValue());
    // Options 18 become 16 plus a reversal, so a script function's order is turned round as well.
    const bool reverse = (options & SortFlag::Descending) != 0;
    SortState st(c.rt, fn, options & ~SortFlag::Descending, false, {});
    runSort(c, self, st, options & ~SortFlag::Descending, reverse);
}

void sortOnMethod(NativeCall& c, ScriptObject* self) {
    ScriptRuntime& rt = c.rt;
    if (c.argc() < 1) return;
    std::vector<SortField> fields;
    auto field = [&](ScriptAtom v) {
        std::u16string t = rt.toString16(v);
        fields.push_back(SortField{t, rt.intern(t), 0});
    };
    int32_t global = 0;
    bool reverse = false;
    ScriptAtom names = c.arg(0);
    ScriptObject* list = names.object();
    if (list && list->kind() == ObjectKind::Array) {
        int32_t m;
        if (!denseLength(list, m)) return;
        for (int32_t i = 0; i < m; ++i) field(elementOrUndefined(list, i));
        if (c.argc() >= 2) {
            ScriptAtom opt = c.arg(1);
            ScriptObject* ol = opt.object();
            if (ol) {
                // Separate options count only when there is exactly one for each field; otherwise
                // the fields keep 0.
                if (ol->kind() == ObjectKind::Array && ol->arrayLength() == m) {
                    for (int32_t i = 0; i < m; ++i)
                        fields[static_cast<size_t>(i)].options = rt.toInt32(elementOrUndefined(ol, i));
                    // The first field's word also decides the unique and index-list handling.
                    // Descending stays in the fields' own words, so no reversal is asked for here.
                    if (m > 0) global = fields[0].options & ~SortFlag::Descending;
                }
            } else {
                // One number serves all fields. Its Descending bit is stripped from them because
                // the final reversal does that work, and keeping both would cancel out.
                int32_t o = rt.toInt32(opt);
                reverse = (o & SortFlag::Descending) != 0;
                global = o & ~SortFlag::Descending;
                for (SortField& f : fields) f.options = global;
            }
        }
    } else if (!list) {
        field(names);
        if (c.argc() >= 2 && c.arg(1).isNumber()) {
            int32_t o = truncSaturate(c.arg(1).numberValue());
            reverse = (o & SortFlag::Descending) != 0;
            global = o & ~SortFlag::Descending;
            fields[0].options = global;
        }
    }
    SortState st(rt, ScriptAtom::undefined(), global, true, std::move(fields));
    runSort(c, self, st, global, reverse);
}

void splice(NativeCall& c, ScriptObject* self) {
    ScriptRuntime& rt = c.rt;
    if (c.argc() < 1 || c.arg(0).isUndefined()) return;
    int32_t len;
    if (!denseLength(self, len)) return;
    // A negative start counts from the end: with length 5, -2 becomes 3 and the default count is
    // 2.
    int32_t start = rt.toInt32(c.arg(0)), end = len;
    clampSliceRange(start, end, len);
    int32_t count = len - start;
    if (c.argc() >= 2) {
        if (c.arg(1).isUndefined()) return;
        int32_t n = rt.toInt32(c.arg(1));
        if (n < 0) return;
        count = std::min(n, len - start);
    }
    // The new content is gathered completely before self is emptied, as it is read from self. For
    // a, b, c, d with start 1, count 2 and a new x, rest is a, x, d and removed is b, c.
    ScriptObject* rest = rt.newArray();
    ScriptObject* removed = rt.newArray();
    for (int32_t i = 0; i < start; ++i) rest->pushElement(elementOrUndefined(self, i));
    for (int32_t i = start; i < start + count; ++i) removed->pushElement(elementOrUndefined(self, i));
    for (size_t k = 2; k < c.argc(); ++k) rest->pushElement(c.arg(k));
    for (int32_t i = start + count; i < len; ++i) rest->pushElement(elementOrUndefined(self, i));
    self->setLength(0);
    const int32_t n = rest->arrayLength();
    for (int32_t i = 0; i < n; ++i) self->pushElement(elementOrUndefined(rest, i));
    c.result = rt.objectValue(removed);
}

void dispatchArray(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.selector == Construct) {
        ScriptObject* self;
        // A plain call makes and returns a fresh array, while construction turns the object
        // already made into an array.
        if (!c.constructing) {
            self = rt.newArray();
            c.result = rt.objectValue(self);
        } else {
            self = c.thisValue.object();
            if (!self) return;
            self->setKind(ObjectKind::Array);
        }
        // A single number is a length, not an element: 3 gives length 3, but the text "3" gives
        // one element.
        if (c.argc() == 1 && c.arg(0).isNumber()) {
            self->setLength(truncSaturate(c.arg(0).numberValue()));
        } else if (c.argc() == 0) {
            self->setLength(0);
        } else {
            self->setLength(0);
            for (ScriptAtom a : c.args) self->pushElement(a);
        }
        return;
    }
    ScriptObject* self = c.thisValue.object();
    if (!self || c.selector > SortOn) return;
    switch (c.selector) {
    case Push:
        for (ScriptAtom a : c.args) self->pushElement(a);
        c.result = rt.integer(self->arrayLength());
        break;
    case Pop: self->popElement(c.result); break;
    case Concat: {
        int32_t len;
        if (!denseLength(self, len)) return;
        ScriptObject* out = rt.newArray();
        for (int32_t i = 0; i < len; ++i) out->pushElement(elementOrUndefined(self, i));
        for (ScriptAtom a : c.args) {
            ScriptObject* arr = a.object();
            int32_t n;
            // Array arguments are flattened by one level; other values, objects included, are
            // appended whole.
            if (arr && arr->kind() == ObjectKind::Array) {
                if (!denseLength(arr, n) || static_cast<int64_t>(out->arrayLength()) + n > kMaxDenseElements) return;
                for (int32_t i = 0; i < n; ++i) out->pushElement(elementOrUndefined(arr, i));
            } else {
                out->pushElement(a);
            }
        }
        c.result = rt.objectValue(out);
        break;
    }
    case Shift: {
        // Element 0 must be read before the shift moves the others down over it.
        c.result = elementOrUndefined(self, 0);
        self->shiftElements(-1);
        break;
    }
    case Unshift:
        if (c.argc() >= 1) {
            // Added in 64 bits so that a huge length cannot overflow past the check.
            if (static_cast<int64_t>(self->arrayLength()) + static_cast<int64_t>(c.argc()) > kMaxDenseElements) return;
            self->shiftElements(static_cast<int32_t>(c.argc()));
            for (size_t i = 0; i < c.argc(); ++i) self->setElement(static_cast<int32_t>(i), c.arg(i));
        }
        c.result = rt.integer(self->arrayLength());
        break;
    case Slice: {
        int32_t len;
        if (!denseLength(self, len)) return;
        int32_t start = c.argc() >= 1 && !c.arg(0).isUndefined() ? rt.toInt32(c.arg(0)) : 0;
        int32_t end = c.argc() >= 2 && !c.arg(1).isUndefined() ? rt.toInt32(c.arg(1)) : len;
        clampSliceRange(start, end, len);
        ScriptObject* out = rt.newArray();
        // The length is set first and missing indices are skipped, so gaps stay gaps in the copy
        // instead of becoming stored undefined values.
        out->setLength(end - start);
        for (int32_t k = 0; k < end - start; ++k) {
            ScriptAtom v;
            if (self->getElement(start + k, v)) out->setMember(rt.indexName(k), v);
        }
        c.result = rt.objectValue(out);
        break;
    }
    case Join: joinInto(c, self, c.argc() >= 1 ? rt.toString16(c.arg(0)) : u","); break;
    case ToString: joinInto(c, self, u","); break;
    case Splice: splice(c, self); break;
    case Sort: sortMethod(c, self); break;
    case SortOn: sortOnMethod(c, self); break;
    case Reverse: {
        int32_t len;
        if (!denseLength(self, len)) return;
        for (int32_t j = 0, i = len - 1; j < i; ++j, --i) {
            ScriptAtom a = elementOrUndefined(self, j), b = elementOrUndefined(self, i);
            self->setElement(j, b);
            self->setElement(i, a);
        }
        c.result = rt.objectValue(self);
        break;
    }
    default: break;
    }
}

} // namespace

// Negative positions count from the end, and the result satisfies 0 <= start <= end <= length for
// a length of 0 or more. With length 5, (-2, 9) becomes (3, 5) and (4, 1) becomes (4, 4).
void clampSliceRange(int32_t& start, int32_t& end, int32_t length) {
    auto clamp = [length](int32_t& v) {
        if (v < 0) v = std::max(length + v, 0);
        else if (v > length) v = length;
    };
    clamp(start);
    clamp(end);
    if (end < start) end = start;
}

void installArrayNatives(ScriptRuntime& rt) {
    const NativeMethod methods[] = {{"push", Push}, {"pop", Pop}, {"concat", Concat}, {"shift", Shift},
                              {"unshift", Unshift}, {"slice", Slice}, {"join", Join}, {"splice", Splice},
                              {"toString", ToString}, {"sort", Sort}, {"reverse", Reverse}, {"sortOn", SortOn}};
    ScriptObject* ctor = nullptr;
    rt.arrayPrototype = installNativeClass(rt, kArrayNatives, dispatchArray, Construct, "Array", methods, &ctor);
    const uint16_t hidden = VarFlags::DontEnum;
    struct Constant { const char* name; int32_t value; };
    const Constant constants[] = {{"CASEINSENSITIVE", SortFlag::CaseInsensitive}, {"DESCENDING", SortFlag::Descending},
                                  {"UNIQUESORT", SortFlag::UniqueSort},
                                  {"RETURNINDEXEDARRAY", SortFlag::ReturnIndexedArray},
                                  {"NUMERIC", SortFlag::Numeric}};
    for (const Constant& k : constants)
        rt.setMember(ctor, k.name, rt.integer(k.value), hidden | VarFlags::DontDelete | VarFlags::ReadOnly);
}

} // namespace avm1
