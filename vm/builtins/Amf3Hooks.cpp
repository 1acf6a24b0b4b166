// The toplevel's serialisation hooks: AMF3 over the caller's data input or
// output (a ByteArray, a socket, a file stream). Each call runs a reader or
// writer of its own, so every readObject / writeObject is independent. The
// player's toplevel overrides these hooks to add AMF0.
#include "vm/builtins/Amf3Hooks.h"

#include "vm/Toplevel.h"

#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"

namespace skarvel {

namespace {

// The stream's byte order and encoding are copied in: the typed writes of
// the writer (and of an ObjectOutput it hands out) follow the stream.
class Amf3StreamWriter final : public Amf3Writer {
public:
    Amf3StreamWriter(Toplevel* toplevel, DataOutput* out) : Amf3Writer(toplevel), out_(out) {
        setEndian(out->getEndian());
        setObjectEncoding(out->getObjectEncoding());
    }
    void write(const void* buffer, uint32_t count) override { out_->write(buffer, count); }

private:
    DataOutput* out_;
};

class Amf3StreamReader final : public Amf3Reader {
public:
    Amf3StreamReader(Toplevel* toplevel, DataInput* in) : Amf3Reader(toplevel), in_(in) {
        setEndian(in->getEndian());
        setObjectEncoding(in->getObjectEncoding());
    }
    uint32_t available() override { return in_->available(); }
    void read(void* buffer, uint32_t count) override { in_->read(buffer, count); }

private:
    DataInput* in_;
};

} // namespace

Atom readAmf3Object(Toplevel* toplevel, uint32_t encoding, DataInput* input) {
    if (encoding < DataIOBase::kAMF3)
        toplevel->throwArgumentError(1508, "objectEncoding");
    Amf3StreamReader reader(toplevel, input);
    return reader.readAtom();
}

void writeAmf3Object(Toplevel* toplevel, uint32_t encoding, DataOutput* output, Atom value) {
    if (encoding < DataIOBase::kAMF3)
        toplevel->throwArgumentError(1508, "objectEncoding");
    Amf3StreamWriter writer(toplevel, output);
    writer.writeAtom(value);
}

} // namespace skarvel
