// Clipboard: the native half of the script class, each object on a
// platform clipboard of its own kind (the general pasteboard or a private
// one that goes with the object).
#pragma once

#include "player/PlayerNatives.h"

#include "vm/ClassClosure.h"
#include "vm/ScriptObject.h"

#include <memory>

namespace qelhost {
class HostClipboard;
}

namespace coreplayer {

class ClipboardClass : public skarvel::ClassClosure {
public:
    explicit ClipboardClass(skarvel::VTable* cvtable);
    ClipboardClassSlots m_slots_ClipboardClass;
};

class ClipboardObject : public skarvel::ScriptObject {
public:
    ClipboardObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate);
    ~ClipboardObject() override;
    ClipboardObjectSlots m_slots_ClipboardObject;

    // ---- Natives -----------------------------------------------------------
    // kind 0 the general pasteboard, else a private one.
    void open(int32_t kind);
    bool get_general();
    skarvel::ScriptObject* nativeFormats();
    void nativeClear();
    void nativeClearData(skarvel::String* format);
    skarvel::String* getText();
    void putText(skarvel::String* text);
    // The SWF version of the content that made this clipboard.
    int32_t get_swfVersion() { return swfVersion_; }
    // Whether the running code is trusted to write now (user input, or a
    // switch that stands for it).
    bool get_trustedWriter();

private:
    std::unique_ptr<qelhost::HostClipboard> platform_;
    int32_t swfVersion_ = 0;
};

} // namespace coreplayer

// System.setClipboard: the text goes to the host's general clipboard; false
// (nothing written) when the caller may not write it now.
bool player_setSystemClipboard(skarvel::MethodEnv* env, skarvel::String* text);
