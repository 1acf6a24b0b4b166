#pragma once
// Buttons: the records and condition actions of DefineButton / DefineButton2
// characters, and the per-window state machine that pointer and keyboard
// drive over the display list's two trackers. What a transition does (the
// shown state, the queued actions, the sound, a sprite button's frame label)
// is the player's, reached through ButtonHost.
#include <cstdint>
#include <vector>

#include "render/bitmap/BitmapFilter.h"
#include "render/raster/ColorTransform.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

struct CharacterDef;
class DisplayList;
class SObject;

enum ButtonState : int { kButtonIdle = 1, kButtonOver = 2, kButtonDown = 3, kButtonDownOutside = 4 };

// Transition numbers (the bit of a BUTTONCONDACTION condition word).
enum ButtonTransition : int {
    kIdleToOverUp = 0, kOverUpToIdle = 1, kOverUpToOverDown = 2, kOverDownToOverUp = 3, kOverDownToOutDown = 4,
    kOutDownToOverDown = 5, kOutDownToIdle = 6, kIdleToOverDown = 7, kOverDownToIdle = 8,
};

struct ButtonTransitionInfo {
    int newState;
    uint32_t clipEvent; // CLIPEVENTFLAGS bit
    int eventIndex;     // its bit number
    int soundSlot;      // 1, 2, 4, 8; 0 none
};
// Facts of a transition 0..8 (null for others).
const ButtonTransitionInfo* buttonTransitionInfo(int transition);
// Record flags shown in a state: 0->0, 1->up, 2->over, 3->down, 4->over, 5+->0.
uint8_t buttonStateMask(int state);
// Frame label a sprite button shows for a clip-event index (null: none).
const char* buttonStateLabel(int eventIndex, bool menuDrag);

struct ButtonRecord {
    uint8_t flags = 0; // 1 up, 2 over, 4 down, 8 hit, 0x10 filters, 0x20 blend
    uint16_t characterId = 0;
    uint16_t depth = 0;
    MATRIX matrix{MATRIX::kFixedOne, 0, 0, MATRIX::kFixedOne, 0, 0, 0};
    ColorTransform colorTransform{0, 256, 0, 256, 0, 256, 0, 256, 0};
    uint8_t blendMode = 1;
    FilterList filters; // with flag 0x10 (DefineButton2 of SWF 8 and later)
};

// The records of a button character (false: not a button, or its data is
// damaged; the records read before the damage are kept).
bool readButtonRecords(const CharacterDef& def, int swfVersion, std::vector<ButtonRecord>& out);

// One block of button actions: the bytes of its action records.
struct ButtonActionBlock {
    const uint8_t* data;
    int32_t length;
};
// The action blocks a transition runs: DefineButton2 condition actions whose
// conditions hold the transition's bit; DefineButton only on release.
void buttonActionsFor(const CharacterDef& def, int transition, std::vector<ButtonActionBlock>& out);
// The actions of the first DefineButton2 condition-action record whose key
// code (the upper seven bits of its condition word) is keyCode (1 to 127);
// false when none has it.
bool buttonKeyPressActions(const CharacterDef& def, int keyCode, ButtonActionBlock& out);
// Queues a block of a legacy button's actions on the player's frame list
// for the timeline the button is on (its movie's own in the movie's root);
// false when there is no such timeline (or it unloaded) or no list.
bool queueButtonActions(SObject& b, const ButtonActionBlock& actions);

// The DefineButtonSound entry of a transition: the sound id (0 none) and
// where its SOUNDINFO starts.
struct ButtonSound {
    uint16_t soundId = 0;
    const uint8_t* info = nullptr;
    int32_t infoLength = 0;
};
ButtonSound buttonSoundFor(const CharacterDef& def, int transition);
// Starts the sound of a legacy button's transition on the mixer of the
// timeline it is on; false when it has none (or it names no sound).
bool playButtonSound(SObject& b, int transition);

// The track-as-menu flag of a DefineButton2 button's character (false for
// other nodes and DefineButton characters).
bool characterTracksAsMenu(const SObject& b);

// What the state machine asks of the player.
class ButtonHost {
public:
    virtual ~ButtonHost() = default;
    // The script's trackAsMenu (default: the character's flag).
    virtual bool trackAsMenu(SObject& b);
    // The script's enabled (default true).
    virtual bool buttonEnabled(SObject& /*b*/) { return true; }
    // True for SWF 9 content and later (the pointer's own tracker).
    virtual bool modernContent() const { return true; }
    // Shows a state (the button's children change); transition actions,
    // clip events and sounds follow through runTransition.
    virtual void showButtonState(SObject& b, int state);
    // A clip acting as a button hears the transition's clip event (its
    // clip actions queue, a clip of SWF 6 and later shows the event's
    // labelled frame); buttons' own actions are the player's.
    virtual void runTransition(SObject& b, int transition);
};

// One step of the state machine with the object under the pointer (or null)
// and the button-down flag; hint 1 is the pointer, 0 keyboard. Answers
// whether a transition happened.
bool trackButton(DisplayList& list, SObject* over, bool down, int hint, ButtonHost& host);
// Moves a tracker's button to the state of a transition and runs it.
void setTrackedButtonState(DisplayList& list, SObject& b, int transition, int slot, ButtonHost& host);

} // namespace coreplayer
