#include "api/display/PlayerNatives.h"
#include "api/media/TextInput.h"

#include "player/PlayerAvmCore.h"
#include "player/PlayerNatives.h"

namespace coreplayer {

namespace {
std::unique_ptr<StageTextInput> makeTextFieldInput(PlayerAvmCore& core, FocusManager& focus)
{
    return std::make_unique<TextFieldInput>(core, focus);
}
} // namespace

// Every core made with the block asks for its tables first, so the text
// glue's part of the stage input is installed here, before any stage input.
const PlayerBlockTables& playerBlockTables() {
    static const PlayerBlockTables tables = [] {
        StageTextHooks hooks;
        hooks.make = &makeTextFieldInput;
        hooks.acceptsEdits = &acceptsEdits;
        hooks.returnEndsEdit = &returnEndsEdit;
        hooks.noteFocus = &noteTextFocus;
        setStageTextHooks(hooks);
        PlayerBlockTables t;
        t.uriList = player_uriList;
        t.abcData = player_abcData;
        t.abcLength = player_abcLength;
        t.methodCount = player_methodCount;
        t.classCount = player_classCount;
        t.classTable = player_classTable;
        t.methodTable = player_methodTable;
        t.bodyIndex = player_bodyIndex;
        t.bodyCount = player_bodyCount;
        t.methodIndex = player_methodIndex;
        t.methodIndexCount = player_methodIndexCount;
        t.stringIndex = player_stringIndex;
        t.stringIndexCount = player_stringIndexCount;
        t.multinameIndex = player_multinameIndex;
        t.multinameIndexCount = player_multinameIndexCount;
        t.traitsIndex = player_traitsIndex;
        return t;
    }();
    return tables;
}

} // namespace coreplayer
