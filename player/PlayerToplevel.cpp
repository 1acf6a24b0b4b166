/*
 * Fills a new ByteArray subclass object from the movie's binary data, and picks who codes script
 * objects. Encoding AMF0 goes to one codec shared by all toplevels while it is installed. Other
 * encodings, and AMF0 without a codec, fall through to the VM's toplevel.
 */
#include "player/PlayerToplevel.h"

#include "player/PlayerAvmCore.h"
#include "player/movie/CharacterDef.h"

#include "vm/Traits.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/DataIO.h"

using namespace skarvel;

namespace coreplayer {

void PlayerToplevel::onByteArrayCreated(ScriptObject* byteArray) {
    // Only a subclass can be bound to binary data: ByteArray itself derives
    // from Object alone, and most arrays made are plain ones.
    Traits* t = byteArray->traits();
    // For a plain ByteArray the second getBase() is null, so the class lookup is skipped.
    if (!t || !t->getBase() || !t->getBase()->getBase())
        return;
    auto* core = static_cast<PlayerAvmCore*>(this->core());
    CharacterDef* c = core->characterOfClass(t);
    c = c ? c->resolved() : nullptr;
    if (!c || c->kind != kCharBinaryData || !c->data || c->dataLength <= 0)
        return;
    ByteArray& bytes = static_cast<ByteArrayObject*>(byteArray)->getByteArray();
    bytes.write(c->data, uint32_t(c->dataLength));
    // Writing leaves the position after the last byte; script is to read from the start.
    bytes.setPosition(0);
}

namespace {
ObjectCodec* amf0Codec = nullptr;
} // namespace

void PlayerToplevel::setAmf0Codec(ObjectCodec* codec) { amf0Codec = codec; }

Atom PlayerToplevel::readObject(uint32_t encoding, DataInput* input) {
    if (encoding == DataIOBase::kAMF0 && amf0Codec)
        return amf0Codec->readObject(this, input);
    return Toplevel::readObject(encoding, input);
}

void PlayerToplevel::writeObject(uint32_t encoding, DataOutput* output, Atom value) {
    if (encoding == DataIOBase::kAMF0 && amf0Codec) {
        amf0Codec->writeObject(this, output, value);
        return;
    }
    Toplevel::writeObject(encoding, output, value);
}

} // namespace coreplayer
