// The player's script toplevel: the VM's toplevel of the core's one security
// domain, with the player's classes found by name and kept.
#pragma once

#include "vm/Toplevel.h"
#include "vm/builtins/MultiByteText.h"

namespace coreplayer {

class ComponentFactory;

class PlayerToplevel : public skarvel::Toplevel {
public:
    explicit PlayerToplevel(skarvel::AbcEnv* abcEnv) : skarvel::Toplevel(abcEnv) {}
    // readMultiByte and writeMultiByte in the platform's code pages.
    uint32_t codePageForCharSet(skarvel::String* charSet) override { return skarvel::codePageForCharSetName(charSet); }
    skarvel::String* readMultiByte(uint32_t codePage, uint32_t length, skarvel::DataInput* input) override {
        return skarvel::readCodePageText(core(), codePage, length, input);
    }
    void writeMultiByte(uint32_t codePage, skarvel::String* value, skarvel::DataOutput* output) override {
        skarvel::writeCodePageText(codePage, value, output);
    }
    // A factory of the toplevel's own; null: the player's.
    ComponentFactory* componentFactory = nullptr;
    // A ByteArray subclass bound to binary data starts with its bytes.
    void onByteArrayCreated(skarvel::ScriptObject* byteArray) override;
};

} // namespace coreplayer
