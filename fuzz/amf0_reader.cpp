// The AMF0 coder of script values on damaged streams: every input either
// decodes or ends in a script error (never a crash, a hang or unbounded
// memory; nesting ends in the VM's stack limit); whatever decodes is written
// again as AMF0 and read back. Seeds are streams of the writer itself.
#include "api/media/ScriptAmf0.h"
#include "tests/vm/builtins/amf_core.h"

#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"

#include <cstdint>
#include <vector>

namespace {

using namespace amftest;
using coreplayer::ScriptAmf0Input;
using coreplayer::ScriptAmf0Output;

struct Session : AmfSession {
    Session() {
        Toplevel* tl = core->toplevel;
        VectorWriter sink(tl);
        core->guarded([&] {
            ScriptAmf0Output w(tl, &sink, true);
            ScriptObject* o = tl->objectClass->newObject();
            String* s = core->internStringLatin1("text");
            Atom values[] = {makeIntAtom(-5), core->doubleToAtom(2.5), s->toAtom(), trueAtom, nullObjectAtom,
                             undefinedAtom, o->toAtom()};
            ArrayObject* a = newArrayFromAtoms(tl, 7, values);
            o->setAtomProperty(core->internStringLatin1("list")->toAtom(), a->toAtom());
            o->setAtomProperty(core->internStringLatin1("self")->toAtom(), o->toAtom());
            ArrayObject* mixed = newArrayFromAtoms(tl, 2, values);
            mixed->setAtomProperty(core->internStringLatin1("key")->toAtom(), s->toAtom());
            w.writeValue(o->toAtom());
            w.writeValue(mixed->toAtom());
            w.writeValue(a->toAtom());
        });
        seed = sink.bytes;
        // Dates, long strings, references and an unknown typed object by hand.
        const uint8_t extra[] = {0x0B, 0x41, 0x94, 0x99, 0x70, 0, 0, 0, 0, 0, 0, 0x0C, 0, 0, 0, 2, 'h', 'i',
                                 0x10, 0, 2, 'q', 'q', 0, 1, 'x', 0x07, 0, 0, 0, 0, 9, 0x0F, 0, 0, 0, 1, 'a'};
        seed.insert(seed.end(), extra, extra + sizeof extra);
    }
    std::vector<uint8_t> seed;
};

Session& session() {
    static Session s;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    session();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session& s = session();
    // Odd first byte: the raw stream; even: (offset, value) edits of the seed
    // and a final truncation.
    std::vector<uint8_t> stream;
    if (size > 0 && (data[0] & 1)) {
        stream.assign(data + 1, data + size);
    } else {
        stream = s.seed;
        size_t i = 1;
        for (; i + 1 < size; i += 2)
            stream[(size_t(data[i]) * 7 + i) % stream.size()] = data[i + 1];
        if (i < size)
            stream.resize(stream.size() - data[i] % 32 % stream.size());
    }
    Toplevel* tl = s.core->toplevel;
    VectorReader source(tl, stream);
    // A read array may claim billions of elements (its length alone), and a
    // strict array is written with a byte for each: the sink is bounded as
    // the player's ByteArrays are.
    VectorWriter sink(tl, size_t(16) << 20);
    s.core->guarded([&] {
        ScriptAmf0Input r(tl, &source);
        ScriptAmf0Output w(tl, &sink, (stream.size() & 1) != 0);
        while (source.available() > 0) {
            uint8_t marker;
            w.writeValue(r.readValue(marker));
        }
    });
    VectorReader again(tl, sink.bytes);
    s.core->guarded([&] {
        ScriptAmf0Input r(tl, &again);
        while (again.available() > 0) {
            uint8_t marker;
            r.readValue(marker);
        }
    });
    return 0;
}
