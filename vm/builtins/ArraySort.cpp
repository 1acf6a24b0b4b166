// Array's sort and sortOn: collection into defined / undefined / absent
// regions, an explicit-stack quicksort over a permutation, and the write-back.
#include "vm/AvmCore.h"
#include "vm/Binding.h"
#include "vm/BuiltinTraits.h"
#include "vm/CompatibilityFlags.h"
#include "vm/List.h"
#include "vm/Multiname.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ArraySort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace skarvel {

namespace {

struct SortField {
    String* name;
    uint32_t options;
};

// Sign of a against b by code units (unsigned 16-bit values), a proper
// prefix first.
int32_t compareStrings(const String* a, const String* b) {
    if (a == b)
        return 0;
    int32_t la = a->length(), lb = b->length();
    int32_t m = la < lb ? la : lb;
    if (a->is8Bit() && b->is8Bit()) {
        if (int r = std::memcmp(a->chars8(), b->chars8(), size_t(m)))
            return r;
    } else {
        for (int32_t i = 0; i < m; i++) {
            uint32_t x = String::codeUnitAt(a, i), y = String::codeUnitAt(b, i);
            if (x != y)
                return x < y ? -1 : 1;
        }
    }
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// A converted sort key with what the result needs of its element: the
// element itself for the write-back (so it is not looked up at random), or
// its index for an indexed result. The element stays held in elements_.
template <class Key>
struct SortItem {
    Key key;
    uintptr_t ref;
};
using NumberItem = SortItem<double>;

// A string key with its first code units packed, highest first, into a
// word that orders like the strings do: two different words decide the
// comparison without reading the strings; equal words leave it to them.
struct StringItem {
    uint64_t prefix;
    const String* key;
    uintptr_t ref;
};

// Eight units of an all-Latin-1 sort, else four 16-bit units; units past
// the end are 0, so a proper prefix packs below the longer string (or
// equal to it, when the longer one continues with unit 0).
uint64_t packPrefix(const String* s, bool latin1) {
    uint64_t p = 0;
    int32_t n = s->length();
    if (latin1) {
        const uint8_t* c = s->chars8();
        for (int32_t i = 0; i < 8; i++)
            p = (p << 8) | (i < n ? c[i] : 0u);
    } else {
        for (int32_t i = 0; i < 4; i++)
            p = (p << 16) | (i < n ? String::codeUnitAt(s, i) : 0u);
    }
    return p;
}

int32_t compareItems(const StringItem& a, const StringItem& b) {
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix ? -1 : 1;
    return compareStrings(a.key, b.key);
}

class ArraySorter {
public:
    enum class Kind { kString, kCaseInsensitive, kNumeric, kScript, kFields };

    ArraySorter(ArrayClass* cls, ScriptObject* o, uint32_t options)
        : cls_(cls), core_(cls->core()), toplevel_(cls->toplevel()), o_(o), options_(options),
          values_(core_->gc, 0), elements_(core_->gc, 0), keys_(core_->gc, 0), fieldNames_(core_->gc, 0) {
        const CompatibilityFlags* f = core_->currentCompatibilityFlags();
        scriptSign_ = f && f->has(CompatibilityFlags::kSortComparatorResults);
    }

    void useOptions(uint32_t options) {
        if (options & ArrayClass::kNumeric)
            kind_ = Kind::kNumeric;
        else if (options & ArrayClass::kCaseInsensitive)
            kind_ = Kind::kCaseInsensitive;
        else
            kind_ = Kind::kString;
        descending_ = (options & ArrayClass::kDescending) != 0;
    }
    void useScript(ScriptObject* fn) {
        kind_ = Kind::kScript;
        fn_ = fn;
        descending_ = (options_ & ArrayClass::kDescending) != 0;
    }
    // No fields: only the object / non-object ordering remains.
    void useFields(std::vector<SortField> fields) {
        fields_ = std::move(fields);
        // The names stay reachable for the collector while the sort runs.
        for (const SortField& f : fields_)
            fieldNames_.add(f.name->toAtom());
        if (fields_.size() == 1) {
            singleField_ = true;
            useOptions(fields_[0].options);
        } else {
            kind_ = Kind::kFields;
            // The global DESCENDING only orders objects against non-objects;
            // each field's own flag orders that field.
            descending_ = false;
            fieldsDescending_ = (options_ & ArrayClass::kDescending) != 0;
        }
    }

    Atom run();

private:
    void collect(uint32_t len);
    Atom sortNumbers(uint32_t len);
    template <class Item, class Compare>
    Atom sortItems(Item* items, uint32_t len, Compare cmp);
    // What an item carries for element index j.
    uintptr_t itemRef(uint32_t j) const { return indexed() ? j : elements_.get(j); }
    bool indexed() const { return (options_ & ArrayClass::kReturnIndexedArray) != 0; }
    template <class Item>
    uint32_t itemIndex(const Item& it) const { return uint32_t(it.ref); }
    uint32_t itemIndex(uint32_t index) const { return index; }
    template <class Item>
    Atom itemElement(const Item& it) const { return Atom(it.ref); }
    Atom itemElement(uint32_t index) const { return elements_.get(index); }
    Atom sortStrings(uint32_t len, bool caseless);
    Atom sortByComparator(uint32_t len);
    // The options' unique check, indexed result or write-back over the
    // sorted items; cmp orders two items (DESCENDING applied).
    template <class Item, class Compare>
    Atom finish(const Item* items, uint32_t len, Compare cmp);
    // Whether any comparison will be made: a sort of two or more defined
    // values, or a unique check over two or more positions.
    bool compares(uint32_t len) const {
        return defined_ > 1 || ((options_ & ArrayClass::kUniqueSort) && len > 1);
    }

    Atom valueAt(uint32_t index) const { return (singleField_ ? values_ : elements_).get(index); }
    int32_t compareValues(Atom a, Atom b) { return descending_ ? scriptCompare(b, a) : scriptCompare(a, b); }
    double toNumberKey(Atom v);

    int32_t scriptCompare(Atom a, Atom b);
    int32_t fieldCompare(uint32_t a, uint32_t b);
    bool hasField(ScriptObject* o, String* name);
    // One field of one element, converted by the field's options; the first
    // cachedFields_ fields are read and converted once per element.
    struct FieldKey {
        bool undefined;
        double number;
        String* text;
    };
    FieldKey fieldKey(uint32_t index, uint32_t field);
    FieldKey convertField(Atom v, const SortField& f);

    ArrayClass* cls_;
    AvmCore* core_;
    Toplevel* toplevel_;
    ScriptObject* o_;
    uint32_t options_;
    Kind kind_ = Kind::kString;
    bool descending_ = false;
    bool fieldsDescending_ = false;
    bool singleField_ = false;
    bool scriptSign_ = false;
    ScriptObject* fn_ = nullptr;
    std::vector<SortField> fields_;
    // perm_[k] is the index of the element at position k: the defined
    // values in [0, defined_), then the undefined ones up to undefinedEnd_,
    // then the indices the object lacks.
    std::vector<uint32_t> perm_;
    uint32_t defined_ = 0;
    uint32_t undefinedEnd_ = 0;
    // By element index: the elements, and for a single-field sortOn the
    // field values that are compared in their place.
    AtomList values_;
    AtomList elements_;
    // Converted string keys, keeping the strings the sort items point to.
    AtomList keys_;
    AtomList fieldNames_;
    uint32_t cachedFields_ = 0;
};

// An unread slot of the field cache: no converted key is the null object.
constexpr Atom kUnread = nullObjectAtom;
// Fields cached per element: ties beyond them are rare enough to re-read.
constexpr uint32_t kMaxCachedFields = 4;

int32_t sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

int32_t ArraySorter::scriptCompare(Atom a, Atom b) {
    Atom argv[3] = {o_->toAtom(), a, b};
    Atom r = fn_->call(2, argv);
    if (scriptSign_) {
        double d = core_->number(r);
        return std::isnan(d) ? 0 : sign(d);
    }
    if (isInteger(r))
        return sign(double(atomInt(r)));
    double d = std::trunc(core_->number(r));
    return std::isnan(d) ? 0 : sign(d);
}

bool ArraySorter::hasField(ScriptObject* o, String* name) {
    Multiname mn(core_->findPublicNamespace(), name);
    return toplevel_->getBinding(o->traits(), &mn) != BIND_NONE || o->hasAtomProperty(name->toAtom());
}

ArraySorter::FieldKey ArraySorter::convertField(Atom v, const SortField& f) {
    if (isUndefined(v))
        return {true, 0, nullptr};
    if (f.options & ArrayClass::kNumeric)
        return {false, core_->number(v), nullptr};
    String* text = core_->string(v);
    if (f.options & ArrayClass::kCaseInsensitive)
        text = String::toLowerCase(core_, text);
    return {false, 0, text};
}

ArraySorter::FieldKey ArraySorter::fieldKey(uint32_t index, uint32_t field) {
    const SortField& f = fields_[field];
    if (field >= cachedFields_)
        return convertField(toplevel_->getPublicProperty(elements_.get(index), f.name), f);
    uint32_t slot = index * cachedFields_ + field;
    Atom cached = keys_.get(slot);
    if (cached == kUnread) {
        FieldKey k = convertField(toplevel_->getPublicProperty(elements_.get(index), f.name), f);
        cached = k.undefined ? undefinedAtom : (k.text ? k.text->toAtom() : core_->doubleToAtom(k.number));
        keys_.set(slot, cached);
        return k;
    }
    if (isUndefined(cached))
        return {true, 0, nullptr};
    if (isString(cached))
        return {false, 0, static_cast<String*>(atomPtr(cached))};
    return {false, isInteger(cached) ? double(atomInt(cached)) : atomDouble(cached), nullptr};
}

int32_t ArraySorter::fieldCompare(uint32_t ia, uint32_t ib) {
    Atom a = elements_.get(ia), b = elements_.get(ib);
    if (isObject(a) && isObject(b)) {
        for (uint32_t k = 0; k < fields_.size(); k++) {
            const SortField& f = fields_[k];
            FieldKey ca = fieldKey(ia, k);
            FieldKey cb = fieldKey(ib, k);
            int32_t r;
            if (ca.undefined || cb.undefined) {
                if (ca.undefined && !cb.undefined) {
                    r = 1;
                } else if (!ca.undefined) {
                    r = -1;
                } else {
                    bool ea = hasField(AvmCore::atomToScriptObject(a), f.name);
                    bool eb = hasField(AvmCore::atomToScriptObject(b), f.name);
                    r = ea == eb ? 0 : (ea ? -1 : 1);
                }
            } else if (f.options & ArrayClass::kNumeric) {
                r = arrayNumericCompare(ca.number, cb.number);
            } else {
                r = compareStrings(ca.text, cb.text);
            }
            if (r != 0)
                return (f.options & ArrayClass::kDescending) ? -r : r;
        }
        return 0;
    }
    int32_t r = 0;
    if (isObject(b))
        r = 1;
    else if (isObject(a))
        r = -1;
    return fieldsDescending_ ? -r : r;
}

// A numeric sort's key; a value that is not already a number and converts
// to NaN cannot be ordered.
double ArraySorter::toNumberKey(Atom v) {
    if (isInteger(v))
        return double(atomInt(v));
    if (isDouble(v))
        return atomDouble(v);
    double d = core_->number(v);
    if (std::isnan(d))
        toplevel_->throwTypeError(1034, core_->atomToErrorString(v), core_->internConstantStringLatin1("Number"));
    return d;
}

void ArraySorter::collect(uint32_t len) {
    perm_.resize(len);
    elements_.setLength(len);
    if (singleField_)
        values_.setLength(len);
    std::vector<uint32_t> undefinedIdx, absentIdx;
    uint32_t defined = 0;
    for (uint32_t j = 0; j < len; j++) {
        Atom v = o_->getUintProperty(j);
        elements_.set(j, v);
        if (singleField_) {
            if (isObject(v)) {
                values_.set(j, toplevel_->getPublicProperty(v, fields_[0].name));
                perm_[defined++] = j;
                continue;
            }
            // Non-objects go to the end and compare as themselves.
            values_.set(j, v);
        } else if (!isUndefined(v)) {
            perm_[defined++] = j;
            continue;
        }
        (o_->hasUintProperty(j) ? undefinedIdx : absentIdx).push_back(j);
    }
    uint32_t p = defined;
    for (uint32_t j : undefinedIdx)
        perm_[p++] = j;
    undefinedEnd_ = p;
    for (uint32_t j : absentIdx)
        perm_[p++] = j;
    defined_ = defined;
}

template <class Item, class Compare>
Atom ArraySorter::sortItems(Item* items, uint32_t len, Compare cmp) {
    if (defined_ > 1)
        arrayQuickSort(items, 0, defined_ - 1, cmp);
    return finish(items, len, cmp);
}

Atom ArraySorter::sortNumbers(uint32_t len) {
    // Converted once each, in position order; the undefined and absent
    // positions convert too, and fail.
    std::unique_ptr<NumberItem[]> buffer(new NumberItem[len]);
    NumberItem* items = buffer.get();
    bool finite = true;
    for (uint32_t k = 0; k < len; k++) {
        uint32_t j = perm_[k];
        double d = toNumberKey(valueAt(j));
        finite = finite && std::isfinite(d);
        items[k] = {d, itemRef(j)};
    }
    // Without NaN and infinities the numeric ordering is the plain one.
    if (finite) {
        if (descending_)
            return sortItems(items, len, [](const NumberItem& a, const NumberItem& b) {
                return b.key < a.key ? -1 : (b.key > a.key ? 1 : 0);
            });
        return sortItems(items, len, [](const NumberItem& a, const NumberItem& b) {
            return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0);
        });
    }
    if (descending_)
        return sortItems(items, len,
                         [](const NumberItem& a, const NumberItem& b) { return arrayNumericCompare(b.key, a.key); });
    return sortItems(items, len,
                     [](const NumberItem& a, const NumberItem& b) { return arrayNumericCompare(a.key, b.key); });
}

Atom ArraySorter::sortStrings(uint32_t len, bool caseless) {
    if (!compares(len))
        return finish(perm_.data(), len, [](uint32_t, uint32_t) { return 1; });
    // Only the unique check compares the positions after the defined ones.
    uint32_t converted = (options_ & ArrayClass::kUniqueSort) ? len : defined_;
    keys_.setLength(converted);
    std::unique_ptr<StringItem[]> buffer(new StringItem[len]);
    StringItem* items = buffer.get();
    bool latin1 = true;
    for (uint32_t k = 0; k < len; k++) {
        const String* key = nullptr;
        if (k < converted) {
            String* s = core_->string(valueAt(perm_[k]));
            if (caseless)
                s = String::toLowerCase(core_, s);
            keys_.set(k, s->toAtom());
            key = s;
            latin1 = latin1 && s->is8Bit();
        }
        items[k] = {0, key, itemRef(perm_[k])};
    }
    for (uint32_t k = 0; k < converted; k++)
        items[k].prefix = packPrefix(items[k].key, latin1);
    auto asc = [](const StringItem& a, const StringItem& b) { return compareItems(a, b); };
    auto desc = [](const StringItem& a, const StringItem& b) { return compareItems(b, a); };
    return descending_ ? sortItems(items, len, desc) : sortItems(items, len, asc);
}

Atom ArraySorter::sortByComparator(uint32_t len) {
    std::function<int32_t(uint32_t, uint32_t)> cmp;
    if (kind_ == Kind::kFields) {
        cachedFields_ = std::min(uint32_t(fields_.size()), kMaxCachedFields);
        if (uint64_t(len) * cachedFields_ > listdetail::kMaxLength)
            cachedFields_ = 0;
        keys_.setLength(len * cachedFields_);
        cmp = [this](uint32_t a, uint32_t b) { return fieldCompare(a, b); };
    } else {
        cmp = [this](uint32_t a, uint32_t b) { return compareValues(valueAt(a), valueAt(b)); };
    }
    return sortItems(perm_.data(), len, cmp);
}

template <class Item, class Compare>
Atom ArraySorter::finish(const Item* items, uint32_t len, Compare cmp) {
    if (options_ & ArrayClass::kUniqueSort) {
        for (uint32_t k = 0; k + 1 < len; k++)
            if (cmp(items[k], items[k + 1]) == 0)
                return zeroIntAtom;
    }
    if (options_ & ArrayClass::kReturnIndexedArray) {
        ArrayObject* out = cls_->newArray(len);
        for (uint32_t k = 0; k < len; k++)
            out->setUintProperty(k, core_->uintToAtom(itemIndex(items[k])));
        return out->toAtom();
    }
    // The elements are held in elements_, so the stores cannot disturb them.
    for (uint32_t k = 0; k < undefinedEnd_; k++)
        o_->setUintProperty(k, itemElement(items[k]));
    for (uint32_t k = undefinedEnd_; k < len; k++)
        o_->delUintProperty(k);
    return o_->toAtom();
}

Atom ArraySorter::run() {
    uint32_t len = o_->getLengthProperty();
    if (len == 0 || len >= 0x10000000u)
        return o_->toAtom();
    collect(len);
    switch (kind_) {
    case Kind::kNumeric:
        return sortNumbers(len);
    case Kind::kString:
        return sortStrings(len, false);
    case Kind::kCaseInsensitive:
        return sortStrings(len, true);
    case Kind::kScript:
    case Kind::kFields:
        break;
    }
    return sortByComparator(len);
}

} // namespace

Atom ArrayClass::_sort(Atom o, ArrayObject* args) {
    ScriptObject* so = AvmCore::atomToScriptObject(o);
    if (!so)
        return undefinedAtom;
    AvmCore* c = core();
    uint32_t argc = args ? args->getLengthProperty() : 0;
    uint32_t options = 0;
    ScriptObject* fn = nullptr;
    if (argc > 0) {
        Atom a0 = args->getUintProperty(0);
        if (isObject(a0)) {
            if (!c->isFunction(a0))
                toplevel()->throwTypeError(1034, c->atomToErrorString(a0), c->internConstantStringLatin1("Function"));
            fn = AvmCore::atomToScriptObject(a0);
            if (argc > 1) {
                Atom a1 = args->getUintProperty(1);
                if (!isNumber(a1))
                    toplevel()->throwTypeError(1034, c->atomToErrorString(a1),
                                               c->internConstantStringLatin1("Number"));
                options = uint32_t(c->atomToInt32(a1));
            }
        } else if (isNumber(a0)) {
            options = uint32_t(c->atomToInt32(a0));
        } else {
            toplevel()->throwTypeError(1034, c->atomToErrorString(a0), c->internConstantStringLatin1("Function"));
        }
    }
    ArraySorter sorter(this, so, options);
    if (fn)
        sorter.useScript(fn);
    else
        sorter.useOptions(options);
    return sorter.run();
}

Atom ArrayClass::_sortOn(Atom o, Atom names, Atom options) {
    ScriptObject* so = AvmCore::atomToScriptObject(o);
    if (!so)
        return undefinedAtom;
    AvmCore* c = core();
    std::vector<SortField> fields;
    uint32_t global = 0;
    ArrayObject* nameArray = isObject(names) ? AvmCore::atomToScriptObject(names)->asArray() : nullptr;
    if (isString(names)) {
        global = uint32_t(c->atomToInt32(options));
        fields.push_back({c->internString(static_cast<String*>(atomPtr(names))), global});
    } else if (nameArray) {
        uint32_t n = nameArray->getLengthProperty();
        ArrayObject* optArray = isObject(options) ? AvmCore::atomToScriptObject(options)->asArray() : nullptr;
        uint32_t optLen = optArray ? optArray->getLengthProperty() : 0;
        if (optArray && optLen == n && n > 0)
            global = uint32_t(c->atomToInt32(optArray->getUintProperty(0)));
        else if (!optArray)
            global = uint32_t(c->atomToInt32(options));
        for (uint32_t i = 0; i < n; i++) {
            uint32_t fo = global;
            if (optArray)
                fo = optLen == n ? uint32_t(c->atomToInt32(optArray->getUintProperty(i))) : 0;
            fields.push_back({c->internAtom(nameArray->getUintProperty(i)), fo});
        }
    }
    ArraySorter sorter(this, so, global);
    sorter.useFields(std::move(fields));
    return sorter.run();
}

} // namespace skarvel
