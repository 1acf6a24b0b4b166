/*
 * Gives script buttons their display nodes, builds the sprites of their states from a button
 * character's records, and swaps the object shown for a state. Constructing the class registers
 * the node maker and the hit-area callback, which is how node creation and pointer tests reach
 * this code. The current state is stored on the node and the state objects in the script object's
 * slots; showButtonStateOf brings the two together. Its events run script that can rearrange the
 * tree, so parents are tested again before a node is unlinked or inserted.
 */
#include "api/display/ButtonGlue.h"

#include "api/display/DisplayBinding.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/ButtonTracking.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/HitTest.h"
#include "player/movie/MovieHost.h"
#include "player/movie/PlaceRecord.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"

#include "vm/Toplevel.h"

#include <vector>

using namespace skarvel;

namespace coreplayer {

namespace {

PlayerAvmCore& coreOf(ScriptObject* o) { return *static_cast<PlayerAvmCore*>(o->core()); }

SObject* makeButtonNode(PlayerAvmCore&, DisplayObjectObject*)
{
    auto* node = new SObject();
    node->flags |= SObject::kVisible;
    node->characterKind = SObject::kButton;
    node->setButtonState(kButtonIdle);
    return node;
}

// A script button answers for its hit area: its hit-test state's node, or
// none at all while it has no hit-test state.
bool scriptHitArea(const SObject& button, SObject*& area)
{
    SimpleButtonObject* b = scriptButtonOf(&button);
    if (!b)
        return false;
    ScriptObject* hit = b->hitArea();
    area = hit ? nodeOf(hit) : nullptr;
    // Still true when the area is null. False is kept for nodes without a script button, and then
    // `area` is left unwritten.
    return true;
}

// A display object of the script side as the native type its natives take.
DisplayObjectObject* displayObject(ScriptObject* o)
{
    return o && nodeOf(o) ? static_cast<DisplayObjectObject*>(o) : nullptr;
}

// An error thrown by a listener ends here, so the state switch can go on with its next step.
void dispatchGuarded(PlayerAvmCore& core, SObject* node, const char* type)
{
    core.guarded([&] { dispatchDisplayEvent(core, node, type, true); }, false);
}

} // namespace

SimpleButtonClass::SimpleButtonClass(VTable* cvtable) : ClassClosure(cvtable)
{
    createInstanceProc = createInstanceOf<SimpleButtonObject>;
    createDefaultPrototype();
    registerScriptNodeMaker("tevix.display.SimpleButton", makeButtonNode);
    setButtonHitArea(&scriptHitArea);
}

SimpleButtonObject::SimpleButtonObject(VTable* ivtable, ScriptObject* delegate)
    : InteractiveObjectObject(ivtable, delegate)
{
}

SimpleButtonObject* scriptButtonOf(const SObject* node)
{
    // The kind test spares other nodes the script lookup, and the cast gives null for a button
    // node bound to an object of another class.
    return node && node->characterKind == SObject::kButton ? dynamic_cast<SimpleButtonObject*>(boundScriptObject(node))
                                                          : nullptr;
}

ScriptObject* SimpleButtonObject::stateObject(int state)
{
    const SimpleButtonObjectSlots& s = m_slots_SimpleButtonObject;
    return state == kButtonDown ? s.m_m_down : state == kButtonOver || state == kButtonDownOutside ? s.m_m_over : s.m_m_up;
}

ScriptObject* SimpleButtonObject::buildStates()
{
    SObject* n = node();
    CharacterDef* def = n ? n->character : nullptr;
    if (!def || def->kind != kCharButton || !def->data || def->dataLength <= 0 || def->dataLength == 0x7FFFFFFF)
        return nullptr;
    std::vector<ButtonRecord> records;
    // All records are read before the first sprite is made, so a failed read leaves nothing half
    // built.
    if (!readButtonRecords(*def, n->getSWFVersion(), records))
        toplevel()->throwVerifyError(1107);
    PlayerAvmCore& core = coreOf(this);
    MovieHost* host = core.settings().host;
    ClassClosure* sprite = DisplayBinding::of(core).findClass("tevix.display.Sprite");
    if (!host || !sprite)
        return nullptr;
    ScriptObject* out = toplevel()->newArray(0);
    SObject* holders[4] = {};
    // Sprite i belongs to bit i of a record's flags. A sprite that could not be made is null both
    // in the array and in `holders`, and the records for that state are then skipped.
    for (uint32_t i = 0; i < 4; i++) {
        Atom argv[1] = {sprite->toAtom()};
        ScriptObject* s = AvmCore::atomToScriptObject(sprite->construct(0, argv));
        holders[i] = s ? nodeOf(s) : nullptr;
        out->setUintProperty(i, s ? s->toAtom() : nullObjectAtom);
    }
    for (const ButtonRecord& r : records) {
        // A record of the button itself would nest it in itself.
        if (r.characterId == def->id || !def->player)
            continue;
        CharacterDef* c = def->player->findCharacter(r.characterId);
        if (!c)
            continue;
        for (int i = 0; i < 4; i++) {
            // One record can serve several states: flags 0x09 have bits 0 and 3 set, so the
            // character is placed once in the up sprite and once in the hit sprite.
            if (!(r.flags & (1 << i)) || !holders[i])
                continue;
            PlaceRecord p;
            p.flags = PlaceRecord::kHasCharacter | PlaceRecord::kHasMatrix | PlaceRecord::kHasColorTransform |
                      PlaceRecord::kHasBlendMode;
            p.character = c;
            p.depth = r.depth;
            p.matrix = r.matrix;
            p.colorTransform = r.colorTransform;
            p.blendMode = r.blendMode;
            if (r.flags & 0x10) {
                p.flags |= PlaceRecord::kHasFilterList;
                // Borrowed from `records`, which lives until this method returns, so the pointer
                // holds for the placeObject call.
                p.filters = &r.filters;
            }
            host->placeObject(holders[i], p);
        }
    }
    return out;
}

void showButtonStateOf(PlayerAvmCore& core, SObject& node, int state, bool forced)
{
    // Stored before anything can return early, so get_shownState gives the requested state even
    // when no object could be put in place.
    node.setButtonState(state);
    SimpleButtonObject* b = scriptButtonOf(&node);
    if (!b)
        return;
    DisplayObjectObject* shown = displayObject(b->stateObject(state));
    SObject* shownNode = shown ? shown->node() : nullptr;
    // An object that holds the button cannot hang in it.
    if (shownNode && (shownNode == &node || shownNode->contains(&node))) {
        // With both cleared the old children are still removed, and the button ends up empty.
        shownNode = nullptr;
        shown = nullptr;
    }
    // A copy of the list, because listeners and unlinkChild can change the sibling links during
    // the loop below.
    std::vector<SObject*> children;
    for (SObject* c = node.firstChild; c; c = c->nextSibling)
        children.push_back(c);
    if (!forced && children.size() == 1 && children[0] == shownNode)
        return;
    // Last first, each hearing its removal while it still hangs here.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        // A listener that heard an earlier removal may have moved this child already. The parent
        // is tested once more after the child's own event for the same reason.
        if ((*it)->parent != &node)
            continue;
        dispatchGuarded(core, *it, "removed");
        DisplayObjectObject* child = displayObject(boundScriptObject(*it));
        if (child && (*it)->parent == &node)
            core.guarded([&] { b->unlinkChild(child); }, false);
    }
    // Nothing is left to do without an object, or when a listener has already put it here. A
    // forced call with the object already shown unlinks it above and inserts it again below.
    if (!shown || node.firstChild == shownNode)
        return;
    if (SObject* from = shownNode->parent) {
        dispatchGuarded(core, shownNode, "removed");
        DisplayObjectObject* parent = displayObject(scriptObjectOf(core, from));
        if (parent && shownNode->parent == from)
            core.guarded([&] { parent->unlinkChild(shown); }, false);
    }
    // A parent is still set when a listener moved the object elsewhere or the unlink failed. The
    // insertion is only for an object that hangs nowhere.
    if (shownNode->parent)
        return;
    b->insertChild(shown, 0);
    dispatchGuarded(core, shownNode, "added");
}

void SimpleButtonObject::showState(int32_t state, bool forced)
{
    if (SObject* n = node())
        showButtonStateOf(coreOf(this), *n, state, forced);
}

int32_t SimpleButtonObject::get_shownState()
{
    SObject* n = node();
    return n ? n->buttonState() : kButtonIdle;
}

bool SimpleButtonObject::get_characterMenu()
{
    SObject* n = node();
    return n && characterTracksAsMenu(*n);
}

} // namespace coreplayer
