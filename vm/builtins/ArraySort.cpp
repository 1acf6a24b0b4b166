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

#include <cmath>
#include <vector>

namespace skarvel {

namespace {

struct SortField {
    String* name;
    uint32_t options;
};

class ArraySorter {
public:
    enum class Kind { kString, kCaseInsensitive, kNumeric, kScript, kFields };

    ArraySorter(ArrayClass* cls, ScriptObject* o, uint32_t options)
        : cls_(cls), core_(cls->core()), toplevel_(cls->toplevel()), o_(o), options_(options),
          values_(core_->gc, 0), elements_(core_->gc, 0), fieldNames_(core_->gc, 0) {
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
            descending_ = (options_ & ArrayClass::kDescending) != 0;
        }
    }

    Atom run();

private:
    int32_t compareValues(Atom a, Atom b) { return descending_ ? compareRaw(b, a) : compareRaw(a, b); }
    int32_t compareRaw(Atom a, Atom b);
    int32_t compareAt(uint32_t i, uint32_t j) { return compareValues(values_.get(perm_[i]), values_.get(perm_[j])); }

    int32_t stringCompare(Atom a, Atom b, bool caseless);
    int32_t numericCompare(Atom a, Atom b, bool intShortcut);
    int32_t scriptCompare(Atom a, Atom b);
    int32_t fieldCompare(Atom a, Atom b);
    bool hasField(ScriptObject* o, String* name);

    ArrayClass* cls_;
    AvmCore* core_;
    Toplevel* toplevel_;
    ScriptObject* o_;
    uint32_t options_;
    Kind kind_ = Kind::kString;
    bool descending_ = false;
    bool singleField_ = false;
    bool scriptSign_ = false;
    ScriptObject* fn_ = nullptr;
    std::vector<SortField> fields_;
    std::vector<uint32_t> perm_;
    AtomList values_;
    AtomList elements_;
    AtomList fieldNames_;
};

int32_t sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

int32_t ArraySorter::stringCompare(Atom a, Atom b, bool caseless) {
    String* sa = core_->string(a);
    String* sb = core_->string(b);
    if (caseless) {
        sa = String::toLowerCase(core_, sa);
        sb = String::toLowerCase(core_, sb);
    }
    // compare(x, y) is y minus x.
    return String::compare(sb, sa, 0, 0);
}

int32_t ArraySorter::numericCompare(Atom a, Atom b, bool intShortcut) {
    if (intShortcut && isInteger(a) && isInteger(b)) {
        // Only the sign is used, and the tagged and untagged differences
        // (the two forms the compatibility switch chooses) agree on it.
        int64_t d = int64_t(atomInt(a)) - int64_t(atomInt(b));
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
    return arrayNumericCompare(core_->number(a), core_->number(b));
}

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

int32_t ArraySorter::fieldCompare(Atom a, Atom b) {
    if (isObject(a) && isObject(b)) {
        for (const SortField& f : fields_) {
            Atom va = toplevel_->getPublicProperty(a, f.name);
            Atom vb = toplevel_->getPublicProperty(b, f.name);
            int32_t r;
            if (isUndefined(va) || isUndefined(vb)) {
                if (isUndefined(va) && !isUndefined(vb)) {
                    r = 1;
                } else if (!isUndefined(va)) {
                    r = -1;
                } else {
                    bool ea = hasField(AvmCore::atomToScriptObject(a), f.name);
                    bool eb = hasField(AvmCore::atomToScriptObject(b), f.name);
                    r = ea == eb ? 0 : (ea ? -1 : 1);
                }
            } else if (f.options & ArrayClass::kNumeric) {
                r = numericCompare(va, vb, false);
            } else {
                r = stringCompare(va, vb, (f.options & ArrayClass::kCaseInsensitive) != 0);
            }
            if (r != 0)
                return (f.options & ArrayClass::kDescending) ? -r : r;
        }
        return 0;
    }
    if (isObject(b))
        return 1;
    if (isObject(a))
        return -1;
    return 0;
}

int32_t ArraySorter::compareRaw(Atom a, Atom b) {
    switch (kind_) {
    case Kind::kString:
        return stringCompare(a, b, false);
    case Kind::kCaseInsensitive:
        return stringCompare(a, b, true);
    case Kind::kNumeric:
        return numericCompare(a, b, true);
    case Kind::kScript:
        return scriptCompare(a, b);
    case Kind::kFields:
        return fieldCompare(a, b);
    }
    return 0;
}

Atom ArraySorter::run() {
    uint32_t len = o_->getLengthProperty();
    if (len == 0 || len >= 0x10000000u)
        return o_->toAtom();
    perm_.resize(len);
    values_.setLength(len);
    // A numeric sort compares converted values but must put the original
    // elements back, not the numbers they converted to.
    const bool numeric = kind_ == Kind::kNumeric;
    const bool keepElements = singleField_ || numeric;
    if (keepElements)
        elements_.setLength(len);

    // Positions [0, defined) are sorted, [defined, undefinedEnd) hold
    // undefined values, [undefinedEnd, len) indices the object lacks.
    std::vector<uint32_t> undefinedIdx, absentIdx;
    uint32_t defined = 0;
    for (uint32_t j = 0; j < len; j++) {
        Atom v = o_->getUintProperty(j);
        if (singleField_) {
            if (isObject(v)) {
                Atom fv = toplevel_->getPublicProperty(v, fields_[0].name);
                values_.set(defined, fv);
                elements_.set(defined, v);
                perm_[defined++] = j;
                continue;
            }
        } else if (!isUndefined(v)) {
            values_.set(defined, v);
            if (keepElements)
                elements_.set(defined, v);
            perm_[defined++] = j;
            continue;
        }
        (o_->hasUintProperty(j) ? undefinedIdx : absentIdx).push_back(j);
    }
    uint32_t p = defined;
    for (uint32_t j : undefinedIdx) {
        Atom v = singleField_ ? o_->getUintProperty(j) : undefinedAtom;
        values_.set(p, v);
        if (keepElements)
            elements_.set(p, v);
        perm_[p++] = j;
    }
    uint32_t undefinedEnd = p;
    for (uint32_t j : absentIdx) {
        Atom v = singleField_ ? o_->getUintProperty(j) : undefinedAtom;
        values_.set(p, v);
        if (keepElements)
            elements_.set(p, v);
        perm_[p++] = j;
    }
    // Values are addressed by their original index from here on.
    {
        AtomList byIndex(core_->gc, len);
        byIndex.setLength(len);
        AtomList elemsByIndex(core_->gc, keepElements ? len : 0);
        if (keepElements)
            elemsByIndex.setLength(len);
        for (uint32_t k = 0; k < len; k++) {
            Atom v = values_.get(k);
            if (numeric && !isNumber(v)) {
                double d = core_->number(v);
                if (std::isnan(d))
                    toplevel_->throwTypeError(1034, core_->atomToErrorString(v),
                                              core_->internConstantStringLatin1("Number"));
                v = core_->doubleToAtom(d);
            }
            byIndex.set(perm_[k], v);
            if (keepElements)
                elemsByIndex.set(perm_[k], elements_.get(k));
        }
        for (uint32_t k = 0; k < len; k++) {
            values_.set(k, byIndex.get(k));
            if (keepElements)
                elements_.set(k, elemsByIndex.get(k));
        }
    }

    if (defined > 1)
        arrayQuickSort(perm_.data(), 0, defined - 1,
                       [this](uint32_t a, uint32_t b) { return compareValues(values_.get(a), values_.get(b)); });

    if (options_ & ArrayClass::kUniqueSort) {
        for (uint32_t k = 0; k + 1 < len; k++)
            if (compareAt(k, k + 1) == 0)
                return zeroIntAtom;
    }
    if (options_ & ArrayClass::kReturnIndexedArray) {
        ArrayObject* out = cls_->newArray(len);
        for (uint32_t k = 0; k < len; k++)
            out->setUintProperty(k, core_->uintToAtom(perm_[k]));
        return out->toAtom();
    }
    // Write back through a copy so the stores cannot disturb the sources.
    AtomList& source = keepElements ? elements_ : values_;
    AtomList sorted(core_->gc, undefinedEnd);
    for (uint32_t k = 0; k < undefinedEnd; k++)
        sorted.add(source.get(perm_[k]));
    for (uint32_t k = 0; k < undefinedEnd; k++)
        o_->setUintProperty(k, sorted.get(k));
    for (uint32_t k = undefinedEnd; k < len; k++)
        o_->delUintProperty(k);
    return o_->toAtom();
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
