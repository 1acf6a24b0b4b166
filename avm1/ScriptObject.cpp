#include "avm1/ScriptObject.h"

#include <algorithm>
#include <cstdint>

#include "avm1/ScriptRuntime.h"

namespace avm1 {

namespace {

bool sameName(const ScriptString* a, const ScriptString* b, bool caseSensitive) {
    if (a == b) return true;
    return !caseSensitive && a && b && a->folded == b->folded;
}

// Leading blanks, a sign and at least one digit; trailing text is ignored
// (older content takes "7a" as element 7).
bool parseLeadingInt(const std::u16string& t, int64_t& out) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    size_t start = i;
    int64_t v = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && v < (int64_t(1) << 40)) v = v * 10 + (t[i++] - '0');
    if (i == start) return false;
    out = neg ? -v : v;
    return true;
}

} // namespace

bool visibleInVersion(uint16_t flags, int version) {
    if (!(flags & VarFlags::Version) || version >= 10) return true;
    switch (version) {
    case 9: return !(flags & VarFlags::HideSwf9);
    case 8: return !(flags & VarFlags::HideSwf8);
    case 7: return !(flags & VarFlags::HideSwf7);
    case 6: return !(flags & VarFlags::HideSwf6);
    default: return false;
    }
}

ScriptObject::ScriptObject(ScriptRuntime& rt, uint8_t kind) : primitive(), rt_(rt), kind_(kind) {
    vars_.reserve(4);
}

ScriptVariable* ScriptObject::findVariable(const ScriptString* name, bool caseSensitive) {
    if (!name) return nullptr;
    for (ScriptVariable& v : vars_)
        if (v.name && sameName(v.name, name, caseSensitive)) return &v;
    return nullptr;
}

ScriptVariable* ScriptObject::findVariable(const ScriptString* name) {
    return findVariable(name, rt_.caseSensitive());
}

PropertyHook* ScriptObject::findHook(const ScriptString* name) {
    for (PropertyHook& h : hooks_)
        if (sameName(h.name, name, rt_.caseSensitive())) return &h;
    return nullptr;
}

ScriptVariable* ScriptObject::addRecord(ScriptString* name, uint16_t flags) {
    if (vars_.size() == vars_.capacity()) {
        size_t named = memberCount();
        // Mostly holes: squeeze them out instead of growing.
        if (4 * named < 3 * vars_.size())
            vars_.erase(std::remove_if(vars_.begin(), vars_.end(), [](const ScriptVariable& v) { return !v.name; }),
                        vars_.end());
    }
    vars_.push_back(ScriptVariable{name, ScriptAtom::undefined(), static_cast<uint16_t>(flags & ~VarFlags::Force)});
    if (findHook(name)) vars_.back().flags |= VarFlags::Hooked;
    return &vars_.back();
}

uint32_t ScriptObject::memberCount() const {
    return static_cast<uint32_t>(std::count_if(vars_.begin(), vars_.end(), [](const ScriptVariable& v) { return v.name; }));
}

int32_t ScriptObject::arrayLength() {
    ScriptVariable* v = findVariable(rt_.nLength);
    return v ? rt_.toInt32(v->value) : 0;
}

void ScriptObject::setLength(int32_t n) {
    if (n < 0) n = 0;
    ScriptVariable* rec = findVariable(rt_.nLength);
    int32_t old = rec ? rt_.toInt32(rec->value) : 0;
    if (n < old) {
        // Walk the records rather than the indices: a huge length costs nothing.
        for (ScriptVariable& v : vars_)
            if (v.name && v.name->hasIndex && v.name->arrayIndex >= n && v.name->arrayIndex < old &&
                !(v.flags & VarFlags::DontDelete)) {
                v = ScriptVariable{};
            }
    }
    if (!rec) rec = addRecord(rt_.nLength, VarFlags::DontEnum | VarFlags::DontDelete);
    rec->value = rt_.integer(n);
}

void ScriptObject::forEachMember(const std::function<void(ScriptVariable&)>& f, bool enumerableOnly) {
    for (size_t i = 0; i < vars_.size(); ++i) {
        ScriptVariable& v = vars_[i];
        if (v.name && !(enumerableOnly && (v.flags & VarFlags::DontEnum))) f(v);
    }
}

bool ScriptObject::callWatch(PropertyHook& hookRef, ScriptString* name, ScriptAtom& value, bool created) {
    PropertyHook* hook = &hookRef;
    if (hook->busy || hook->depth > kMaxHookDepth) return true;
    ScriptAtom cb = hook->watchCallback;
    if (!rt_.isCallable(cb)) return true;
    ScriptVariable* rec = findVariable(name);
    ScriptAtom old = rec ? rec->value : ScriptAtom::undefined();
    if (created && old.isUndefined()) {
        ScriptObject* p = getPrototype();
        for (int step = 0; p; ++step, p = p->getPrototype()) {
            if (step >= kMaxPrototypeSteps) {
                rt_.scriptAborted = true;
                break;
            }
            if (ScriptVariable* pv = p->findVariable(name)) {
                old = pv->value;
                break;
            }
        }
    }
    bool nested = rt_.contentVersion() >= 7;
    nested ? ++hook->depth : hook->busy = 1;
    const ScriptAtom args[4] = {ScriptAtom::pointer(name, AtomKind::Name), old, value, hook->watchData};
    value = rt_.call(cb, rt_.objectValue(this), args);
    // The callback may have removed or moved the hook.
    if ((hook = findHook(name))) nested ? --hook->depth : hook->busy = 0;
    return true;
}

ScriptVariable* ScriptObject::setMember(ScriptString* name, ScriptAtom value, uint16_t flags) {
    if (!name || name->text.empty()) return nullptr;
    const bool cs = rt_.caseSensitive();
    const int version = rt_.contentVersion();

    if (kind_ == ObjectKind::Array) {
        int32_t len = arrayLength();
        int64_t lead;
        if (name->hasIndex && name->arrayIndex >= len) {
            setLength(name->arrayIndex == INT32_MAX ? INT32_MAX : name->arrayIndex + 1);
        } else if (sameName(name, rt_.nLength, cs)) {
            setLength(rt_.toInt32(value));
        } else if (version <= 6 && parseLeadingInt(name->text, lead) && lead >= len && lead < 0x7fffffff) {
            setLength(static_cast<int32_t>(lead + 1));
        }
    }

    ScriptObject* owner = this;
    ScriptVariable* rec = findVariable(name, cs);
    bool created = false, inherited = false;
    if (rec) {
        if ((rec->flags & VarFlags::ReadOnly) && !(flags & VarFlags::Force)) return nullptr;
    } else if (!(flags & VarFlags::Placeholder)) {
        ScriptObject* p = getPrototype();
        for (int step = 0; p; ++step, p = p->getPrototype()) {
            if (step >= kMaxPrototypeSteps) {
                rt_.scriptAborted = true;
                break;
            }
            if (!p->hasHooks()) continue;
            ScriptVariable* pv = p->findVariable(name);
            PropertyHook* ph = p->findHook(name);
            if (pv && ph && !ph->getter.isUndefined() && (!(pv->flags & VarFlags::HideSwf7) || version > 7)) {
                owner = p;
                rec = pv;
                inherited = true;
                break;
            }
        }
    }
    if (!rec) {
        rec = addRecord(name, flags);
        created = true;
    }

    if (rec->flags & VarFlags::Hooked) {
        PropertyHook* hook = owner->findHook(name);
        if (!hook) return nullptr;
        const uint16_t gates[3] = {VarFlags::HideSwf7, VarFlags::HideSwf8, VarFlags::HideSwf9};
        for (int g = 0; g < 3; ++g)
            if ((rec->flags & gates[g]) && version <= 7 + g) {
                hook->getter = hook->setter = ScriptAtom::undefined();
                rec->flags &= ~VarFlags::Hooked;
                inherited = false;
                owner = this;
            }
        PropertyHook* watchHook = inherited ? findHook(name) : hook;
        if (watchHook && !watchHook->watchCallback.isUndefined()) callWatch(*watchHook, name, value, created);
        hook = owner->findHook(name);
        if (hook && rt_.isCallable(hook->setter) && !hook->busy && hook->depth <= kMaxHookDepth) {
            bool nested = version >= 7;
            nested ? ++hook->depth : hook->busy = 1;
            const ScriptAtom arg[1] = {value};
            rt_.call(hook->setter, rt_.objectValue(this), arg);
            if ((hook = owner->findHook(name))) nested ? --hook->depth : hook->busy = 0;
        }
        // Callbacks may have grown, squeezed or emptied the table.
        rec = owner->findVariable(name, cs);
        if (!rec) return nullptr;
    }

    const uint16_t keep = flags & VarFlags::Version;
    if (version <= 5) rec->flags &= ~((VarFlags::Swf6Only | VarFlags::HideSwf6) & ~keep);
    if (version <= 7) rec->flags &= ~(VarFlags::HideSwf7 & ~keep);
    if (version <= 8) rec->flags &= ~(VarFlags::HideSwf8 & ~keep);
    if (version <= 9) rec->flags &= ~(VarFlags::HideSwf9 & ~keep);

    if (!inherited) {
        rec->value = value;
        rec->flags &= ~VarFlags::Implicit;
        afterStore(name, value);
    }
    return rec;
}

void ScriptObject::afterStore(ScriptString* name, ScriptAtom value) {
    const bool cs = rt_.caseSensitive();
    if (sameName(name, rt_.nProto, cs)) protoCache_ = value.object();
    else if (sameName(name, rt_.nResolve, cs) && value.isObject()) objFlags_ |= 4;
}

bool ScriptObject::deleteMember(ScriptString* name, uint16_t* flagsOut) {
    ScriptVariable* rec = findVariable(name);
    if (!rec) return false;
    if (rec->flags & VarFlags::DontDelete) {
        if (flagsOut) *flagsOut = rec->flags;
        return false;
    }
    bool wasObject = rec->value.isObject();
    *rec = ScriptVariable{};
    const bool cs = rt_.caseSensitive();
    if (sameName(name, rt_.nResolve, cs) && wasObject) objFlags_ &= ~4;
    if (sameName(name, rt_.nProto, cs)) protoCache_ = nullptr;
    removeAccessors(name);
    return true;
}

ScriptObject* ScriptObject::getPrototype() {
    ScriptVariable* rec = findVariable(rt_.nProto);
    if (!rec || !rec->value.isObject()) return nullptr;
    return visibleInVersion(rec->flags, rt_.contentVersion()) ? rec->value.object() : nullptr;
}

bool ScriptObject::setPrototype(ScriptAtom proto, uint16_t flags) {
    return setMember(rt_.nProto, proto, flags | VarFlags::DontEnum | VarFlags::DontDelete) != nullptr;
}

PropertyHook& ScriptObject::ensureHook(ScriptString* name) {
    objFlags_ |= 1;
    if (PropertyHook* h = findHook(name)) return *h;
    hooks_.push_back(PropertyHook{});
    hooks_.back().name = name;
    return hooks_.back();
}

bool ScriptObject::addProperty(ScriptString* name, ScriptAtom getter, ScriptAtom setter, uint16_t flags) {
    if (!name || name->text.empty() || !rt_.isCallable(getter)) return false;
    if (!setter.isNull() && !rt_.isCallable(setter)) return false;
    ScriptVariable* rec = findVariable(name);
    if (!rec) rec = setMember(name, ScriptAtom::undefined(), VarFlags::Placeholder);
    if (!rec) return false;
    rec->flags |= flags | VarFlags::Hooked;
    PropertyHook* h = &ensureHook(name);
    h->getter = getter;
    h->setter = setter;
    return true;
}

bool ScriptObject::watch(ScriptString* name, ScriptAtom callback, ScriptAtom data) {
    if (!name || name->text.empty() || !rt_.isCallable(callback)) return false;
    PropertyHook* h = &ensureHook(name);
    h->watchCallback = callback;
    h->watchData = data;
    if (ScriptVariable* rec = findVariable(name)) rec->flags |= VarFlags::Hooked;
    return true;
}

bool ScriptObject::unwatch(ScriptString* name) {
    if (!name || name->text.empty()) return false;
    PropertyHook* h = findHook(name);
    if (!h || !h->getter.isUndefined()) return false;
    if (ScriptVariable* rec = findVariable(name)) rec->flags &= ~VarFlags::Hooked;
    hooks_.erase(hooks_.begin() + (h - hooks_.data()));
    return true;
}

void ScriptObject::removeAccessors(ScriptString* name) {
    PropertyHook* h = findHook(name);
    if (!h) return;
    h->getter = h->setter = ScriptAtom::undefined();
    if (h->watchCallback.isUndefined()) {
        if (ScriptVariable* rec = findVariable(name)) rec->flags &= ~VarFlags::Hooked;
        hooks_.erase(hooks_.begin() + (h - hooks_.data()));
    }
}

} // namespace avm1
