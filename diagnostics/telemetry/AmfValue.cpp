#include "diagnostics/telemetry/AmfValue.h"

namespace qeldiag {

AmfValue AmfValue::fromComplex(AmfComplex* c) {
    AmfValue v;
    if (!c) {
        v.type = kAmfNull;
        return v;
    }
    v.type = c->kind;
    v.complex = c;
    return v;
}

bool AmfValue::equals(const AmfValue& o) const {
    if (isEmpty() || o.isEmpty())
        return isEmpty() && o.isEmpty();
    const bool nullish = type == kAmfUndefined || type == kAmfNull;
    const bool otherNullish = o.type == kAmfUndefined || o.type == kAmfNull;
    if (nullish || otherNullish)
        return nullish && otherNullish;
    const bool isBool = type == kAmfTrue || type == kAmfFalse;
    const bool otherBool = o.type == kAmfTrue || o.type == kAmfFalse;
    if (isBool || otherBool)
        return isBool && otherBool && boolean == o.boolean;
    if (type != o.type)
        return false;
    switch (type) {
    case kAmfInteger: return integer == o.integer;
    case kAmfDouble: return number == o.number;
    case kAmfString: return text == o.text;
    default: return complex == o.complex;
    }
}

const AmfValue* AmfComplex::member(const std::string& name) const {
    for (size_t i = 0; i < memberNames.size() && i < dense.size(); ++i)
        if (memberNames[i] == name)
            return &dense[i];
    for (const auto& m : members)
        if (m.first == name)
            return &m.second;
    return nullptr;
}

AmfComplex* AmfArena::make(uint8_t kind) {
    items_.push_back(std::make_unique<AmfComplex>(kind));
    return items_.back().get();
}

} // namespace qeldiag
