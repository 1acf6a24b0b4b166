// The debugger's views of movies of the older script engine: its display
// objects by id (announced with their target paths when a session starts),
// its other objects by id (announced as created, with their variables, and
// told of when they go), variable dumps of both (members, child clips,
// display properties, the parent), and the focused object's display
// properties, read and set.
//
// Ids name display nodes or objects; a request's id is used only once a
// walk of the player's display tree finds its node there, or the runtime's
// object table its object.
#include "diagnostics/debugger/PlayerDebugger.h"

#include "avm1/DisplayProperties.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptObject.h"
#include "avm1/ScriptRuntime.h"
#include "player/CorePlayer.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"

#include <cmath>
#include <functional>

namespace qeldiag {

using coreplayer::SObject;

namespace {

constexpr uint32_t kGlobalId = 0xFFFFFFFEu; // -2 on the wire

// Depth first, the node before its children.
bool walkTree(SObject* n, const std::function<bool(SObject*)>& visit) {
    std::vector<SObject*> stack{n};
    while (!stack.empty()) {
        SObject* o = stack.back();
        stack.pop_back();
        if (!o)
            continue;
        if (visit(o))
            return true;
        std::vector<SObject*> children;
        for (SObject* c = o->firstChild; c; c = c->nextSibling)
            children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return false;
}

bool isTimelineNode(const SObject* n) {
    return n->characterKind == SObject::kSprite || n->characterKind == SObject::kTimelineRoot;
}

// A variable named by a target path from the root timeline ("/box:label",
// "box.label"): the object of the clip the path names, with the member's
// name in `member`; null when the name holds no path or the path names no
// clip.
avm1::ScriptObject* pathVariable(avm1::PlayerScriptSide* side, SObject* root, const std::string& name,
                                 std::string& member, SObject** clip = nullptr) {
    size_t at = name.rfind(':');
    if (at == std::string::npos)
        at = name.rfind('.');
    if (!root || at == std::string::npos || at == 0 || at + 1 >= name.size())
        return nullptr;
    avm1::ScriptRuntime& rt = side->runtime();
    SObject* target = side->resolveTarget(root, rt.toString16(rt.string(std::string_view(name).substr(0, at))));
    avm1::ScriptObject* o = target ? side->objectFor(target) : nullptr;
    if (o) {
        member = name.substr(at + 1);
        if (clip)
            *clip = target;
    }
    return o;
}

} // namespace

avm1::PlayerScriptSide* PlayerDebugger::legacySide() const {
    if (!player_)
        return nullptr;
    coreplayer::PlayerMovie* root = player_->rootMovie();
    coreplayer::ScriptPlayer* movie = root ? root->scriptPlayer() : nullptr;
    if (!movie || movie->isAS3())
        return nullptr;
    return dynamic_cast<avm1::PlayerScriptSide*>(player_->legacyScriptSide());
}

uint32_t PlayerDebugger::legacyIdFor(SObject* node) {
    auto it = legacyIds_.find(node);
    if (it != legacyIds_.end())
        return it->second;
    const uint32_t id = nextLegacyId_++;
    legacyIds_[node] = id;
    legacyNodes_[id] = node;
    return id;
}

uint32_t PlayerDebugger::legacyObjectIdFor(const avm1::ScriptObject* object) {
    auto it = legacyObjectIds_.find(object);
    if (it != legacyObjectIds_.end())
        return it->second;
    const uint32_t id = nextLegacyId_++;
    legacyObjectIds_[object] = id;
    legacyObjects_[id] = object;
    if (isConnected() && !squelch_) {
        DataRecorder r;
        r.writePtr(id);
        send(kOutObjectCreated, r);
    }
    return id;
}

avm1::ScriptObject* PlayerDebugger::legacyObject(uint32_t id) const {
    auto it = legacyObjects_.find(id);
    avm1::PlayerScriptSide* side = legacySide();
    if (it == legacyObjects_.end() || !side)
        return nullptr;
    // Compared, never followed, until the object table shows it lives.
    for (avm1::ScriptObject* o : side->runtime().heapObjects())
        if (o == it->second)
            return o;
    return nullptr;
}

SObject* PlayerDebugger::legacyNode(uint32_t id) const {
    auto it = legacyNodes_.find(id);
    avm1::PlayerScriptSide* side = legacySide();
    if (it == legacyNodes_.end() || !side)
        return nullptr;
    // Only a node the display tree still holds: the stored pointer is
    // compared, never followed, until the walk meets it.
    const SObject* wanted = it->second;
    SObject* found = nullptr;
    if (coreplayer::DisplayList* list = player_->mainDisplayList())
        walkTree(list->getRoot(), [&](SObject* n) {
            if (n != wanted)
                return false;
            found = n;
            return true;
        });
    return found;
}

void PlayerDebugger::announceLegacyTree() {
    // A session starts while the root movie reads its first frame: its
    // clips, and the global object last, go out from the next look on.
    legacyIds_.clear();
    legacyNodes_.clear();
    legacyObjectIds_.clear();
    legacyObjects_.clear();
    legacyGlobalAnnounced_ = false;
    refreshLegacyObjects();
}

void PlayerDebugger::refreshLegacyObjects() {
    avm1::PlayerScriptSide* side = legacySide();
    coreplayer::DisplayList* list = player_ ? player_->mainDisplayList() : nullptr;
    if (!side || !list || !isConnected())
        return;
    // The clips placed since the last look get their ids and paths; the
    // ids of nodes no longer on the tree are dropped.
    std::unordered_map<const SObject*, uint32_t> live;
    std::vector<std::pair<uint32_t, avm1::ScriptObject*>> announced;
    walkTree(list->getRoot(), [&](SObject* n) {
        auto it = legacyIds_.find(n);
        if (it != legacyIds_.end()) {
            live.emplace(n, it->second);
        } else if (isTimelineNode(n) && side->objectFor(n)) {
            const uint32_t id = nextLegacyId_++;
            live.emplace(n, id);
            DataRecorder r;
            r.writePtr(id);
            r.writeString(avm1::utf8(side->targetPath(n, u'/')));
            send(kOutObjectPath, r);
            announced.push_back({id, side->objectFor(n)});
        }
        return false;
    });
    // Clips that left the tree are told of (unless squelched).
    if (!squelch_)
        for (const auto& [node, id] : legacyIds_)
            if (!live.count(node)) {
                DataRecorder r;
                r.writePtr(id);
                send(kOutObjectRemoved, r);
            }
    legacyIds_.swap(live);
    legacyNodes_.clear();
    for (const auto& [node, id] : legacyIds_)
        legacyNodes_[id] = const_cast<SObject*>(node);
    // The other objects: those made since the last look are told of with
    // their variables, those the runtime freed are told gone.
    std::unordered_map<const avm1::ScriptObject*, uint32_t> liveObjects;
    for (avm1::ScriptObject* o : side->runtime().heapObjects()) {
        if (avm1::ObjectKind::standsForDisplayObject(o->kind()) || o == side->runtime().global)
            continue;
        auto it = legacyObjectIds_.find(o);
        if (it != legacyObjectIds_.end()) {
            liveObjects.emplace(o, it->second);
            continue;
        }
        const uint32_t id = legacyObjectIdFor(o);
        liveObjects.emplace(o, id);
        announced.push_back({id, o});
    }
    for (const auto& [object, id] : legacyObjectIds_)
        if (!liveObjects.count(object) && !squelch_) {
            DataRecorder r;
            r.writePtr(id);
            send(kOutObjectRemoved, r);
        }
    legacyObjectIds_.swap(liveObjects);
    legacyObjects_.clear();
    for (const auto& [object, id] : legacyObjectIds_)
        legacyObjects_[id] = object;
    // Then their variables (the ids are all known by now), and once the
    // global object's.
    if (!legacyGlobalAnnounced_ && side->runtime().global)
        announced.push_back({kGlobalId, side->runtime().global});
    for (const auto& [id, object] : announced)
        object->forEachMember([&](avm1::ScriptVariable& v) {
            if (v.name && (enumerateOverride_ || !(v.flags & avm1::VarFlags::DontEnum)))
                legacyVariableChanged(id, avm1::utf8(v.name->text), v.value);
        });
    if (!legacyGlobalAnnounced_) {
        legacyGlobalAnnounced_ = true;
        DataRecorder global;
        global.writePtr(kGlobalId);
        global.writeString("_global");
        send(kOutObjectPath, global);
    }
}

// ---- Values ----------------------------------------------------------------------------------

namespace {

// The display node an object stands for, if any.
SObject* clipNode(avm1::ScriptAtom v) {
    if (v.kind() == avm1::AtomKind::Clip)
        return avm1::displayObjectNode(v);
    if (v.isObject() && avm1::ObjectKind::standsForDisplayObject(v.object()->kind()))
        return avm1::displayObjectNode(v.object());
    return nullptr;
}

} // namespace

std::string PlayerDebugger::legacyValueText(avm1::ScriptAtom v) {
    avm1::PlayerScriptSide* side = legacySide();
    if (SObject* node = clipNode(v))
        return std::to_string(legacyIdFor(node));
    if (v.isObject())
        return std::to_string(side && v.object() == side->runtime().global ? kGlobalId : legacyObjectIdFor(v.object()));
    return side ? avm1::utf8(side->runtime().toString16(v)) : std::string();
}

void PlayerDebugger::writeLegacyVariable(DataRecorder& out, uint32_t parent, const std::string& name,
                                         avm1::ScriptAtom v, uint32_t attributes) {
    avm1::PlayerScriptSide* side = legacySide();
    out.writePtr(parent);
    out.writeString(name);
    if (SObject* node = clipNode(v)) {
        avm1::ScriptObject* o = side ? side->objectFor(node) : nullptr;
        out.writeU16(4);
        out.writeU32(attributes);
        if (!o) {
            out.writeU32(0xFFFFFFFFu);
            return;
        }
        out.writePtr(legacyIdFor(node));
        out.writeU32(o->kind());
        out.writeU32(0);
        out.writeString(avm1::utf8(o->className()));
        return;
    }
    if (v.isObject()) {
        avm1::ScriptObject* o = v.object();
        out.writeU16(3);
        out.writeU32(attributes);
        out.writePtr(side && o == side->runtime().global ? kGlobalId : legacyObjectIdFor(o));
        out.writeU32(o->kind());
        out.writeU16(o->hasNativeFunction() ? 1 : 0);
        out.writeU16(0);
        out.writeString(avm1::utf8(o->className()));
        return;
    }
    if (v.isNull() || v.isUndefined()) {
        out.writeU16(v.isNull() ? 5 : 6);
        out.writeU32(attributes);
        return;
    }
    if (v.isBoolean()) {
        out.writeU16(1);
        out.writeU32(attributes);
        out.writeU8(v.word() == avm1::ScriptAtom::kTrueWord ? 1 : 0);
        return;
    }
    out.writeU16(v.isNumber() ? 0 : 2);
    out.writeU32(attributes);
    out.writeString(legacyValueText(v));
}

// Members of an object: plain ones with their values; a member made by
// addProperty, when getters are to be run, with what its getter answers, or
// its setter function (attributes + 0x100000) when it has no getter.
void PlayerDebugger::writeLegacyMembers(DataRecorder& out, uint32_t parent, avm1::ScriptObject* o, bool runGetters) {
    avm1::PlayerScriptSide* side = legacySide();
    if (!side)
        return;
    avm1::ScriptRuntime& rt = side->runtime();
    struct Member {
        avm1::ScriptString* name;
        avm1::ScriptAtom value;
        uint32_t flags;
    };
    // Names first: a getter may change the object it is read from.
    std::vector<Member> members;
    o->forEachMember([&](avm1::ScriptVariable& v) {
        if (v.name)
            members.push_back({v.name, v.value, v.flags});
    });
    for (const Member& m : members) {
        const avm1::PropertyHook* h = runGetters && (m.flags & avm1::VarFlags::Hooked) ? o->findHook(m.name) : nullptr;
        const bool getter = h && h->getter.isObject(), setter = h && h->setter.isObject();
        if (getter)
            writeLegacyVariable(out, parent, avm1::utf8(m.name->text), rt.getMember(o, m.name), m.flags);
        else if (setter)
            writeLegacyVariable(out, parent, avm1::utf8(m.name->text), h->setter, m.flags | 0x100000);
        else
            writeLegacyVariable(out, parent, avm1::utf8(m.name->text), m.value, m.flags);
    }
}

// ---- Requests --------------------------------------------------------------------------------

void PlayerDebugger::legacyVariableDump(DataRecorder& out, uint32_t id, const std::string& name, uint32_t flags) {
    avm1::PlayerScriptSide* side = legacySide();
    if (!side)
        return;
    avm1::ScriptRuntime& rt = side->runtime();
    bool was = inDebuggerCall_;
    inDebuggerCall_ = true;
    avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
    std::string recordName = name;
    bool found = false;
    if (id == kGlobalId) {
        value = rt.objectValue(rt.global);
        found = rt.global != nullptr;
        if (!name.empty() && found)
            value = rt.getMember(rt.global, name);
    } else if (id != 0) {
        SObject* node = legacyNode(id);
        avm1::ScriptObject* o = node ? side->objectFor(node) : legacyObject(id);
        if (o) {
            found = true;
            if (name.empty()) {
                value = rt.objectValue(o);
                recordName = avm1::utf8(o->className());
            } else {
                value = rt.getMember(o, name);
            }
        }
    } else if (SObject* root = side->levelRoot(0)) {
        // A name or target path from the root timeline: a clip, else a
        // member of the root's object.
        const std::u16string path = rt.toString16(rt.string(name));
        std::string member;
        if (SObject* target = name.empty() ? nullptr : side->resolveTarget(root, path)) {
            value = rt.objectValue(side->objectFor(target));
            found = side->objectFor(target) != nullptr;
        } else if (avm1::ScriptObject* o = pathVariable(side, root, name, member)) {
            value = rt.getMember(o, member);
            found = true;
        } else if (avm1::ScriptObject* o = side->objectFor(root)) {
            value = rt.getMember(o, name);
            found = true;
        }
    }
    if (found) {
        writeLegacyVariable(out, id, recordName, value, 0);
        if (flags & 2) {
            SObject* node = clipNode(value);
            avm1::ScriptObject* o = node ? side->objectFor(node) : (value.isObject() ? value.object() : nullptr);
            const uint32_t parent = node ? legacyIdFor(node) : id;
            if (o)
                writeLegacyMembers(out, parent, o, (flags & 1) != 0);
            if (node) {
                for (SObject* c = node->firstChild; c; c = c->nextSibling)
                    if (c->hasName && side->objectFor(c))
                        writeLegacyVariable(out, parent, c->name, rt.objectValue(side->objectFor(c)), 0);
                for (int index = 0; index < avm1::kClipPropertyCount; index++) {
                    avm1::ScriptAtom p;
                    if (side->getProperty(node, index, p))
                        writeLegacyVariable(out, parent, "_" + avm1::utf8(avm1::propertyNameByIndex(index)), p, 0);
                }
                if (SObject* up = node->parent; up && isTimelineNode(up) && side->objectFor(up))
                    writeLegacyVariable(out, parent, "_parent", rt.objectValue(side->objectFor(up)), 0);
            }
        }
    }
    inDebuggerCall_ = was;
}

void PlayerDebugger::setFocus(uint32_t id) {
    focusObjectId_ = id;
    for (auto& p : lastPropertyTexts_)
        p.reset();
    updateFocusedProperties();
}

void PlayerDebugger::updateFocusedProperties() {
    avm1::PlayerScriptSide* side = legacySide();
    if (!isConnected() || !side || !focusObjectId_)
        return;
    SObject* node = legacyNode(focusObjectId_);
    if (!node || !side->objectFor(node))
        return;
    for (int index = 0; index < avm1::kClipPropertyCount; index++) {
        avm1::ScriptAtom p;
        if (!side->getProperty(node, index, p))
            continue;
        std::string text = legacyValueText(p);
        if (lastPropertyTexts_[size_t(index)] == text)
            continue;
        lastPropertyTexts_[size_t(index)] = text;
        DataRecorder r;
        r.writePtr(focusObjectId_);
        r.writeU16(uint32_t(index));
        r.writeString(text);
        send(kOutPropertyValue, r);
    }
}

void PlayerDebugger::legacySetProperty(uint32_t index, const std::string& type, const std::string& text) {
    avm1::PlayerScriptSide* side = legacySide();
    SObject* node = side && focusObjectId_ ? legacyNode(focusObjectId_) : nullptr;
    if (!node || !side->objectFor(node) || index >= uint32_t(avm1::kClipPropertyCount))
        return;
    side->setProperty(node, int(index), legacyValue(side->runtime(), type, text));
    updateFocusedProperties();
}

avm1::ScriptAtom PlayerDebugger::legacyValue(avm1::ScriptRuntime& rt, const std::string& type,
                                             const std::string& text) {
    const DebuggerValue v = parseTypedValue(type, text);
    switch (v.kind) {
    case DebuggerValue::kNumber: return rt.number(v.number);
    case DebuggerValue::kBoolean: return avm1::ScriptAtom::boolean(v.boolean);
    case DebuggerValue::kString: return rt.string(std::string_view(v.text));
    case DebuggerValue::kNull: return avm1::ScriptAtom::null();
    case DebuggerValue::kUndefined: break;
    }
    return avm1::ScriptAtom::undefined();
}

bool PlayerDebugger::legacySetVariable(uint32_t id, const std::string& name, const std::string& type,
                                       const std::string& text) {
    avm1::PlayerScriptSide* side = legacySide();
    if (!side)
        return false;
    if (name.empty())
        return true;
    avm1::ScriptRuntime& rt = side->runtime();
    // A member of an announced clip (of the root's clip for id 0, of the
    // global object for -2).
    // For id 0 the name may be a target path to a clip's member.
    avm1::ScriptObject* o = nullptr;
    std::string member = name;
    uint32_t parent = id;
    SObject* clip = nullptr;
    if (id == kGlobalId)
        o = rt.global;
    else if (id == 0 && (o = pathVariable(side, side->levelRoot(0), name, member, &clip)))
        parent = legacyIdFor(clip);
    else if (SObject* node = id ? legacyNode(id) : side->levelRoot(0))
        o = side->objectFor(node);
    if (o) {
        bool was = inDebuggerCall_;
        if (invokeSetters_)
            inDebuggerCall_ = true;
        rt.setMember(o, member, legacyValue(rt, type, text));
        inDebuggerCall_ = was;
        legacyVariableChanged(parent, member, rt.getMember(o, member));
    }
    return true;
}

void PlayerDebugger::legacyVariableChanged(uint32_t parent, const std::string& name, avm1::ScriptAtom v) {
    avm1::PlayerScriptSide* side = legacySide();
    if (!side)
        return;
    if (SObject* node = clipNode(v))
        variableChanged(parent, name, ValueKind::kObject, 0, {}, side->objectFor(node) ? legacyIdFor(node) : 0);
    else if (v.isObject())
        variableChanged(parent, name, ValueKind::kObject, 0, {},
                        v.object() == side->runtime().global ? kGlobalId : legacyObjectIdFor(v.object()));
    else if (v.isNumber())
        variableChanged(parent, name, ValueKind::kNumber, side->runtime().toNumber(v), {}, 0);
    else if (v.isBoolean())
        variableChanged(parent, name, ValueKind::kBoolean, v.word() == avm1::ScriptAtom::kTrueWord ? 1 : 0, {}, 0);
    else if (v.isNull())
        variableChanged(parent, name, ValueKind::kNull, 0, {}, 0);
    else if (v.isUndefined())
        variableChanged(parent, name, ValueKind::kUndefined, 0, {}, 0);
    else
        variableChanged(parent, name, ValueKind::kString, 0, legacyValueText(v), 0);
}

} // namespace qeldiag
