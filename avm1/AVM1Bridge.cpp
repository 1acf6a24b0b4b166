#include "avm1/AVM1Bridge.h"

#include <cmath>
#include <memory>
#include <string>

#include "avm1/AVM1BridgedObject.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptRuntime.h"
#include "gc/GCRoot.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ClassClosure.h"
#include "vm/ScriptObject.h"
#include "vm/Namespace.h"
#include "vm/String.h"
#include "vm/Traits.h"
#include "vm/Toplevel.h"
#include "vm/VMPlatformShims.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/DateTime.h"

namespace avm1 {

namespace {

using skarvel::Atom;

// The wrapped script-VM object, kept alive by a root over its word for as
// long as the wrapper lives.
struct WrappedScriptObject final : NativeData {
    explicit WrappedScriptObject(skarvel::ScriptObject* o)
        : object(o), root(std::make_unique<QzGC::GCRoot>(o->gc(), &object, sizeof object)) {}
    skarvel::ScriptObject* object;
    std::unique_ptr<QzGC::GCRoot> root;
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

std::u16string textOf(const skarvel::String* s) {
    std::u16string out;
    if (!s) return out;
    out.reserve(size_t(s->length()));
    for (int32_t i = 0; i < s->length(); ++i) out.push_back(char16_t(skarvel::String::codeUnitAt(s, i)));
    return out;
}

// An instance of vexli.utils.ProductManager (or of a class extending it).
bool isProductManager(skarvel::ScriptObject* object) {
    for (skarvel::Traits* t = object->traits(); t; t = t->getBase()) {
        skarvel::Namespace* ns = t->ns();
        if (t->name() && ns && ns->getURI() && textOf(t->name()) == u"ProductManager" &&
            textOf(ns->getURI()) == u"vexli.utils")
            return true;
    }
    return false;
}

skarvel::String* scriptString(skarvel::AvmCore* core, const std::u16string& text, bool interned) {
    const auto* units = reinterpret_cast<const uint16_t*>(text.data());
    return interned ? core->internStringUTF16(units, int32_t(text.size()))
                    : core->newStringUTF16(units, int32_t(text.size()));
}

} // namespace

ScriptObject* AVM1Bridge::wrap(ScriptRuntime& rt, skarvel::ScriptObject* object) {
    ScriptObject* w = rt.newObject(ObjectKind::ScriptWrapper);
    w->nativeData = std::make_unique<WrappedScriptObject>(object);
    return w;
}

skarvel::ScriptObject* AVM1Bridge::wrappedObject(const ScriptObject* wrapper) {
    if (!wrapper || wrapper->kind() != ObjectKind::ScriptWrapper) return nullptr;
    auto* data = dynamic_cast<WrappedScriptObject*>(wrapper->nativeData.get());
    return data ? data->object : nullptr;
}

ScriptAtom AVM1Bridge::atomToScriptAtom(ScriptRuntime& rt, skarvel::Toplevel* toplevel, Atom value, bool deep) {
    if (!deep) return atomToScriptAtom(rt, toplevel, value, static_cast<InTable*>(nullptr));
    InTable visited;
    visited.reserve(16);
    return atomToScriptAtom(rt, toplevel, value, &visited);
}

ScriptAtom AVM1Bridge::atomToScriptAtom(ScriptRuntime& rt, skarvel::Toplevel* toplevel, Atom value,
                                        InTable* visited) {
    // Null objects, strings and namespaces all come in as null.
    if (skarvel::isNull(value)) return ScriptAtom::null();
    switch (skarvel::atomKind(value)) {
    case skarvel::kNamespaceType:
    case skarvel::kSpecialType:
        return ScriptAtom::undefined();
    case skarvel::kBooleanType:
        return ScriptAtom::boolean(skarvel::atomBoolean(value));
    case skarvel::kIntptrType:
        return rt.number(double(skarvel::atomInt(value)));
    case skarvel::kDoubleType:
        return rt.number(skarvel::atomDouble(value));
    case skarvel::kStringType:
        return rt.string(std::u16string_view(textOf(static_cast<skarvel::String*>(skarvel::atomPtr(value)))));
    default:
        break;
    }
    skarvel::ScriptObject* object = skarvel::AvmCore::atomToScriptObject(value);
    if (!object) return ScriptAtom::undefined();
    if (coreplayer::SObject* node = spriteNode ? spriteNode(object) : nullptr) {
        // The clip of the sprite's node, one object per node in the legacy
        // world; undefined where no legacy side works on the player.
        auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
        ScriptObject* clip = side ? side->objectFor(node) : nullptr;
        return clip ? rt.objectValue(clip) : ScriptAtom::undefined();
    }
    if (!visited) {
        // A device is the legacy object kept for it.
        ScriptAtom device;
        if (deviceObject && deviceObject(rt, object, device)) return device;
        // A bridged object (connection, stream, shared object) is its
        // legacy object: one identity in both worlds.
        if (AVM1BridgedObject* bridged = AVM1BridgedObject::ofGlue(object)) return rt.objectValue(bridged->avm1Object());
        // A product manager never has one.
        if (isProductManager(object)) return ScriptAtom::undefined();
        return rt.objectValue(wrap(rt, object));
    }
    auto seen = visited->find(object);
    if (seen != visited->end()) return seen->second;
    ScriptObject* copy = rt.newObject();
    const ScriptAtom result = rt.objectValue(copy);
    // Held by the table's user only through this word: root it while the
    // members (which may run the legacy collector's reaps) are converted.
    ScriptRoot keep(rt, result);
    visited->emplace(object, result);
    skarvel::AvmCore* core = toplevel->core();
    for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i)) {
        const Atom name = object->nextName(i);
        const Atom member = object->nextValue(i);
        const ScriptAtom converted = atomToScriptAtom(rt, toplevel, member, visited);
        copy->setMember(rt.intern(std::u16string_view(textOf(core->atomToString(name)))), converted);
    }
    return result;
}

Atom AVM1Bridge::scriptAtomToAtom(ScriptRuntime& rt, skarvel::Toplevel* toplevel, ScriptAtom value) {
    OutTable visited;
    visited.reserve(16);
    return convertOut(rt, toplevel, value, visited);
}

Atom AVM1Bridge::primitiveToAtom(skarvel::AvmCore* core, ScriptAtom value) {
    if (value.isNumber()) return core->doubleToAtom(value.numberValue());
    if (value.isText()) return scriptString(core, value.string()->text, false)->toAtom();
    if (value.isNull()) return skarvel::nullObjectAtom;
    if (value.isBoolean()) return skarvel::booleanToAtom(value.boolValue());
    return skarvel::undefinedAtom;
}

ScriptAtom AVM1Bridge::callNativeOperation(ScriptRuntime& rt, NativeDispatch operation, ScriptObject* avm1Object,
                                           int32_t selector, std::span<const ScriptAtom> args) {
    NativeCall call{rt, selector, rt.objectValue(avm1Object), args, ScriptAtom::undefined()};
    if (operation) operation(call);
    return call.result;
}

Atom AVM1Bridge::convertOut(ScriptRuntime& rt, skarvel::Toplevel* toplevel, ScriptAtom value, OutTable& visited) {
    skarvel::AvmCore* core = toplevel->core();
    ScriptObject* o = value.object();
    if (!o) return primitiveToAtom(core, value); // clip references and the rest give undefined there
    auto seen = visited.find(o);
    if (seen != visited.end()) return seen->second;
    skarvel::ScriptObject* out = nullptr;
    switch (o->kind()) {
    case ObjectKind::Array:
        out = skarvel::newArray(toplevel, 0);
        break;
    case ObjectKind::Date: {
        const double t = o->primitive().isNumber() ? o->primitive().numberValue() : skarvel::currentTimeMillisDouble();
        skarvel::ClassClosure* dateClass = toplevel->getBuiltinClass(skarvel::kDateClassId);
        Atom argv[2] = {dateClass->toAtom(), core->doubleToAtom(skarvel::timeClip(t))};
        const Atom date = dateClass->construct(1, argv);
        visited.emplace(o, date);
        return date;
    }
    case ObjectKind::ScriptWrapper:
        if (skarvel::ScriptObject* wrapped = wrappedObject(o)) {
            visited.emplace(o, wrapped->toAtom());
            return wrapped->toAtom();
        }
        [[fallthrough]];
    default:
        out = toplevel->objectClass->newObject();
        break;
    }
    const Atom result = out->toAtom();
    visited.emplace(o, result);
    o->forEachMember(
        [&](ScriptVariable& v) {
            if (v.value.isObject() && v.value.object()->hasNativeFunction()) return;
            const Atom member = convertOut(rt, toplevel, v.value, visited);
            toplevel->setPublicProperty(result, scriptString(core, v.name->text, true), member);
        },
        true);
    return result;
}

} // namespace avm1
