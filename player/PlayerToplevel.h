// The player's script toplevel: the VM's toplevel of the core's one security
// domain, with the player's classes found by name and kept.
#pragma once

#include "vm/Toplevel.h"
#include "vm/builtins/MultiByteText.h"

namespace coreplayer {

class ComponentFactory;

// The AMF0 form of readObject / writeObject: the coder lives with the network
// bindings above this library, which install it at start-up. Without one,
// encoding 0 gets the VM's plain answer (ArgumentError 1508).
class ObjectCodec {
public:
    virtual ~ObjectCodec() = default;
    virtual skarvel::Atom readObject(skarvel::Toplevel* toplevel, skarvel::DataInput* input) = 0;
    virtual void writeObject(skarvel::Toplevel* toplevel, skarvel::DataOutput* output, skarvel::Atom value) = 0;
};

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
    // AMF0 through the installed coder; AMF3 as the VM has it.
    skarvel::Atom readObject(uint32_t encoding, skarvel::DataInput* input) override;
    void writeObject(uint32_t encoding, skarvel::DataOutput* output, skarvel::Atom value) override;
    static void setAmf0Codec(ObjectCodec* codec);
};

} // namespace coreplayer
