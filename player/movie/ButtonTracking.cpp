/*
 * Turns pointer movement into button state changes and reads button definitions for what each
 * change runs. trackButton picks a transition from a tracker's state, the object under the pointer
 * and the press; setTrackedButtonState records it and has the host show the state and run the
 * transition. ButtonHost::runTransition queues a legacy button's actions on the frame list and
 * plays its sound, or sends another object a clip event. The display list's trackers carry the
 * state from one call to the next.
 */
#include "player/movie/ButtonTracking.h"

#include "player/movie/ActionList.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayList.h"
#include "player/movie/MovieHost.h"
#include "player/movie/MovieSoundMixer.h"
#include "player/movie/SObject.h"
#include "player/movie/SWFStream.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"
#include "player/movie/PlaceRecord.h"

namespace coreplayer {

namespace {

// Rows are indexed by transition number, which is also the bit buttonActionsFor tests in a
// condition word. The second column is 1 shifted by the third, as 0x2000 is 1 << 13. The last
// column is the sound slot bit, 0 for a transition without a sound.
constexpr ButtonTransitionInfo kTransitions[9] = {
    {kButtonOver, 0x2000, 13, 2},       {kButtonIdle, 0x4000, 14, 1},  {kButtonDown, 0x400, 10, 4},
    {kButtonOver, 0x800, 11, 8},        {kButtonDownOutside, 0x10000, 16, 0}, {kButtonDown, 0x8000, 15, 0},
    {kButtonIdle, 0x1000, 12, 1},       {kButtonDown, 0x8000, 15, 2},  {kButtonIdle, 0x10000, 16, 1},
};

void skipSoundInfo(SWFStream& s)
{
    // In and out points take 4 bytes each, loops 2, and an envelope a count byte plus 8 bytes per
    // point. Flags 0x0C with two points skip 2 + 1 + 16 = 19 bytes.
    const uint8_t f = s.readU8();
    if (f & 0x01) s.skipBytes(4);
    if (f & 0x02) s.skipBytes(4);
    if (f & 0x04) s.skipBytes(2);
    if (f & 0x08) s.skipBytes(8 * s.readU8());
}

bool attachData(SWFStream& s, const CharacterDef& def)
{
    // A length of 0x7FFFFFFF is refused like an absent body, so the stream is not given it as a
    // bound.
    if (def.kind != kCharButton || !def.data || def.dataLength <= 0 || def.dataLength == 0x7FFFFFFF)
        return false;
    s.attach(def.data, 0, def.dataLength);
    return true;
}

// Each BUTTONCONDACTION record of a DefineButton2 from its action offset
// (the data's first word) with its condition word and its actions (to the
// end of the data), until visit answers false or a size of 0 (or one too
// small for its own header) ends the records.
template <typename Visit>
void forEachConditionAction(const CharacterDef& def, Visit&& visit)
{
    if (def.kind != kCharButton || def.tag != 34 || !def.data || def.dataLength < 2 || def.dataLength == 0x7FFFFFFF)
        return;
    // The offset counts from its own position, which is where data begins, so it serves directly
    // as an index.
    const uint16_t offset = static_cast<uint16_t>(def.data[0] | (def.data[1] << 8));
    if (!offset)
        return;
    int32_t at = offset;
    while (at + 4 <= def.dataLength) {
        const uint8_t* p = def.data + at;
        const uint16_t size = static_cast<uint16_t>(p[0] | (p[1] << 8));
        const uint16_t conditions = static_cast<uint16_t>(p[2] | (p[3] << 8));
        // The visit comes before the size test because the last record has size 0 and still
        // carries actions. With 40 bytes of data and records at 20 (size 12) and 32 (size 0), both
        // are visited, the second with 40 - 36 = 4 bytes.
        if (!visit(conditions, ButtonActionBlock{p + 4, def.dataLength - (at + 4)}))
            return;
        if (size < 4)
            return;
        at += size;
    }
}

} // namespace

const ButtonTransitionInfo* buttonTransitionInfo(int transition)
{
    return transition >= 0 && transition <= 8 ? &kTransitions[transition] : nullptr;
}

uint8_t buttonStateMask(int state)
{
    // States 2 and 4 share a bit; an unknown state gives 0, which selects nothing.
    switch (state) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 2;
    default: return 0;
    }
}

const char* buttonStateLabel(int eventIndex, bool menuDrag)
{
    switch (eventIndex) {
    case 10: case 15: return "_down";
    case 11: case 13: return "_over";
    case 12: case 14: return "_up";
    // Dragging out leaves a menu-tracked button up, but another button in its over look, because
    // it still holds the press.
    case 16: return menuDrag ? "_up" : "_over";
    default: return nullptr;
    }
}

bool readButtonRecords(const CharacterDef& def, int swfVersion, std::vector<ButtonRecord>& out)
{
    SWFStream s;
    if (!attachData(s, def))
        return false;
    const bool second = def.tag == 34;
    // This word is the action offset that forEachConditionAction reads.
    if (second)
        s.skipBytes(2);
    // A DefineButton's records carry no colour transform: its
    // DefineButtonCxform (the first one) gives every record the same one.
    ColorTransform shared;
    ColorTransform::setIdentity(shared);
    const ButtonKindData& kind = def.kindData.button;
    if (!second && kind.cxformData && kind.cxformLength > 0) {
        SWFStream c;
        c.attach(kind.cxformData, 0, kind.cxformLength);
        // Reading into a temporary keeps the identity in place when the transform is cut off.
        ColorTransform read;
        c.readColorTransform(read, false);
        if (!c.error())
            shared = read;
    }
    for (;;) {
        ButtonRecord r;
        r.flags = s.readU8();
        // The error test comes before the end mark, so data that stops without its zero byte is a
        // failure. Records appended before a failure stay in out.
        if (s.error())
            return false;
        if (r.flags == 0)
            return true;
        r.characterId = s.readU16();
        r.depth = s.readU16();
        s.readMatrix(r.matrix);
        if (second)
            s.readColorTransform(r.colorTransform, true);
        else
            r.colorTransform = shared;
        // Below SWF 8 the filter and blend bits are ignored and no bytes are read for them.
        // Filters come before the blend mode in the stream, so the order of these two reads
        // matters.
        if (second && (r.flags & 0x10) && swfVersion >= 8) {
            if (!readPlacementFilters(s, def.data, r.filters))
                return false;
        }
        if (second && (r.flags & 0x20) && swfVersion >= 8)
            r.blendMode = s.readU8();
        if (s.error())
            return false;
        out.push_back(r);
    }
}

void buttonActionsFor(const CharacterDef& def, int transition, std::vector<ButtonActionBlock>& out)
{
    SWFStream s;
    if (!attachData(s, def) || transition < 0 || transition > 8)
        return;
    if (def.tag != 34) {
        // A DefineButton has a single block, run on release. It starts right after the record
        // list, so the records have to be walked to find it: 4 bytes of id and depth, then a
        // matrix.
        if (transition != kOverDownToOverUp)
            return;
        for (;;) {
            const uint8_t f = s.readU8();
            if (s.error())
                return;
            if (!f)
                break;
            s.skipBytes(4);
            MATRIX m;
            s.readMatrix(m);
        }
        if (!s.error() && s.position() < def.dataLength)
            out.push_back({def.data + s.position(), def.dataLength - s.position()});
        return;
    }
    forEachConditionAction(def, [&](uint16_t conditions, const ButtonActionBlock& actions) {
        // Several records may match, and all are collected in file order. A condition word of
        // 0x0018 answers to transitions 3 and 4.
        if (conditions & (1u << transition))
            out.push_back(actions);
        return true;
    });
}

bool buttonKeyPressActions(const CharacterDef& def, int keyCode, ButtonActionBlock& out)
{
    if (def.kind != kCharButton || def.tag != 34 || keyCode <= 0 || keyCode > 127)
        return false;
    bool found = false;
    forEachConditionAction(def, [&](uint16_t conditions, const ButtonActionBlock& actions) {
        // Bits 9 to 15 hold the key code: 0x1A00 >> 9 is 13. Zero there means no key, which is why
        // keyCode 0 is refused above. Returning false ends the walk, so the first match wins.
        if (((conditions >> 9) & 0x7f) != keyCode)
            return true;
        out = actions;
        found = true;
        return false;
    });
    return found;
}

bool queueButtonActions(SObject& b, const ButtonActionBlock& actions)
{
    const CharacterDef* def = b.character;
    ScriptThread* t = b.thread;
    // An object without a thread of its own runs its actions on the definition's movie.
    if (!t && def)
        t = def->player;
    if (!t || !t->movie() || t->movie()->isAS3() || t->unloaded() || !actions.data)
        return false;
    MovieHost* host = t->host();
    PlayerActionLists* lists = host ? host->actionLists() : nullptr;
    if (!lists)
        return false;
    // The action bytes belong to the definition's movie, so the offset is measured from that
    // movie's data. The same movie is the security context; if it is null, queueActions refuses
    // the entry.
    ScriptPlayer* movie = def ? def->player : t->movie();
    const int32_t offset = movie && movie->data() ? static_cast<int32_t>(actions.data - movie->data()) : 0;
    return lists->lists[PlayerActionLists::kFrame].queueActions(actions.data, offset, t, -1, movie, nullptr,
                                                                actions.length,
                                                                movie ? movie->url().c_str() : nullptr);
}

ButtonSound buttonSoundFor(const CharacterDef& def, int transition)
{
    ButtonSound none;
    const ButtonTransitionInfo* info = buttonTransitionInfo(transition);
    const uint8_t* data = def.kindData.button.soundData;
    const int32_t length = def.kindData.button.soundLength;
    if (!info || !info->soundSlot || def.kind != kCharButton || !data || length <= 0)
        return none;
    // The slot is a single nonzero bit, so the loop ends: slot 8 gives entry 3, the fourth sound.
    int entry = 0;
    while ((1 << entry) != info->soundSlot)
        ++entry;
    SWFStream s;
    s.attach(data, 0, length);
    for (int i = 0;; ++i) {
        const uint16_t id = s.readU16();
        if (s.error())
            return none;
        if (i == entry) {
            if (!id)
                return none;
            return {id, data + s.position(), length - s.position()};
        }
        // An id of 0 has no sound info after it, so skipping there would eat into the next entry.
        if (id)
            skipSoundInfo(s);
    }
}

bool playButtonSound(SObject& b, int transition)
{
    const CharacterDef* def = b.character;
    if (!def || def->kind != kCharButton)
        return false;
    const ButtonSound sound = buttonSoundFor(*def, transition);
    ScriptPlayer* movie = def->player;
    ScriptThread* t = b.thread ? b.thread : movie;
    if (!sound.soundId || !movie || movie->soundsDisabled() || !t || !t->host())
        return false;
    // The id must name a sound; its sound info follows it.
    CharacterDef* played = movie->findCharacter(sound.soundId);
    if (!played || played->kind != kCharSound)
        return false;
    SWFStream s;
    s.attach(sound.info, 0, sound.infoLength);
    SoundInfo info;
    s.readSoundInfo(&info);
    MovieSoundMixer* mixer = t->host()->soundMixer();
    // True means the mixer accepted the sound; a cut-off sound info or an absent mixer gives
    // false.
    return !s.error() && mixer && mixer->startEventSound(t, played, info, movie->version());
}

bool ButtonHost::trackAsMenu(SObject& b)
{
    return characterTracksAsMenu(b);
}

bool characterTracksAsMenu(const SObject& b)
{
    const CharacterDef* def = b.character;
    // The menu flag exists only in DefineButton2 (tag 34), so a DefineButton is never
    // menu-tracked.
    return b.characterKind == SObject::kButton && def && def->kind == kCharButton && def->tag == 34 &&
           (def->kindData.button.flags & 1) != 0;
}

void ButtonHost::runTransition(SObject& b, int transition)
{
    const ButtonTransitionInfo* info = buttonTransitionInfo(transition);
    // A legacy button's condition actions for the transition (a DefineButton's
    // actions on release) go on the frame list.
    if (info && b.characterKind == SObject::kButton && b.character) {
        std::vector<ButtonActionBlock> blocks;
        buttonActionsFor(*b.character, transition, blocks);
        for (const ButtonActionBlock& block : blocks)
            queueButtonActions(b, block);
        playButtonSound(b, transition);
        return;
    }
    // Only the root object of a thread gets the clip event; an object merely placed inside a clip
    // does not fire that clip's handlers.
    if (!info || !info->clipEvent || b.characterKind == SObject::kButton || !b.thread || b.thread->rootObject() != &b)
        return;
    b.thread->dispatchClipEvent(info->clipEvent, trackAsMenu(b));
}

void ButtonHost::showButtonState(SObject& b, int state)
{
    b.setButtonState(state);
}

namespace {

// The object lies under the list's root.
bool onList(DisplayList& list, const SObject* o)
{
    // The walk starts at o itself, so the root counts as lying on its own list.
    for (const SObject* a = o; a; a = a->parent)
        if (a == list.getRoot())
            return true;
    return false;
}

} // namespace

void setTrackedButtonState(DisplayList& list, SObject& b, int transition, int slot, ButtonHost& host)
{
    const ButtonTransitionInfo* info = buttonTransitionInfo(transition);
    if (!info || slot < 0 || slot > 1)
        return;
    ButtonTracker& t = list.trackers[slot];
    const ButtonTracker& other = list.trackers[slot ^ 1];
    const bool tracked = t.object == &b;
    // Recorded before the host is called; a disabled button has it put back to idle below.
    t.state = info->newState;
    if (host.buttonEnabled(b)) {
        // While the other tracker holds a press, this one changes state
        // without showing it or running its actions.
        const bool pressing = transition != kIdleToOverUp && transition != kOverUpToIdle && transition != kOutDownToIdle;
        if (host.modernContent() && tracked && pressing && other.state == kButtonDown && other.object) {
            // state recorded above; nothing shown
        } else if (host.modernContent() && tracked && transition == kOverDownToIdle) {
            // In modern content, dragging a press off the tracked button is shown as over and run
            // as a release, although the tracker itself goes idle.
            host.showButtonState(b, kButtonOver);
            host.runTransition(b, kOverDownToOverUp);
        } else {
            host.showButtonState(b, info->newState);
            host.runTransition(b, transition);
        }
    } else {
        t.state = kButtonIdle;
        host.showButtonState(b, kButtonIdle);
    }
    // An idle tracker holds no object. trackButton relies on this when it decides whether another
    // button may be entered.
    if (t.state == kButtonIdle) {
        t.clear();
        t.state = kButtonIdle;
    } else {
        t.track(&b);
    }
}

bool trackButton(DisplayList& list, SObject* over, bool down, int hint, ButtonHost& host)
{
    if (over && !onList(list, over))
        return false;
    // Slot 1 serves hint 1 in modern content; all other input shares slot 0.
    const int slot = host.modernContent() && hint == 1 ? 1 : 0;
    bool changed = false;
    // Two passes cover leaving one button and entering the next. Moving from one to another with
    // nothing pressed gives kOverUpToIdle for the first, then kIdleToOverUp for the second.
    for (int pass = 0; pass < 2; ++pass) {
        ButtonTracker& t = list.trackers[slot];
        // A tracker without an object restarts from idle, so the states below that use tracked
        // have one.
        if (!t.object) {
            t.clear();
            t.state = kButtonIdle;
        }
        SObject* tracked = t.object;
        const bool left = over != tracked;
        int transition = -1;
        SObject* subject = tracked;
        switch (t.state) {
        case kButtonIdle:
            // A pointer that arrives already pressed enters only a menu-tracked button.
            if (over && (!down || host.trackAsMenu(*over))) {
                transition = down ? kIdleToOverDown : kIdleToOverUp;
                subject = over;
            }
            break;
        case kButtonOver:
            // Leaving takes precedence over a press seen in the same call.
            if (left || down)
                transition = left ? kOverUpToIdle : kOverUpToOverDown;
            break;
        case kButtonDown:
            // A menu-tracked button lets go when the pointer leaves it pressed, while another
            // button keeps the press and waits outside.
            if (left)
                transition = host.trackAsMenu(*tracked) ? kOverDownToIdle : kOverDownToOutDown;
            else if (!down)
                transition = kOverDownToOverUp;
            break;
        case kButtonDownOutside:
            // Staying outside with the press held changes nothing. Coming back counts as over and
            // down even if the press has ended; the next call then sees the release.
            if (!(left && down))
                transition = left ? kOutDownToIdle : kOutDownToOverDown;
            break;
        default:
            t.state = kButtonIdle;
            break;
        }
        if (transition < 0 || !subject)
            break;
        setTrackedButtonState(list, *subject, transition, slot, host);
        changed = true;
        // Leaving one button onto another in one move enters the new one.
        const bool candidate = over && over != subject && host.buttonEnabled(*over);
        // After kOverDownToOutDown the tracker still holds its object, so the button under the
        // pointer is not entered until the release.
        if (!(candidate && !list.trackers[slot].object))
            break;
    }
    return changed;
}

} // namespace coreplayer
