// The AMF3 reader on damaged streams: every input either decodes or ends in
// a script error; whatever decodes is written again and read back. Seeds are
// streams of the writer itself (nested arrays and objects, strings and their
// references, numbers, byte arrays).
#include "tests/vm/builtins/amf_core.h"

#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"

#include <cstdint>
#include <vector>

namespace {

using namespace amftest;

struct Session : AmfSession {
    Session() {
        seeds.push_back(makeSeed(false));
        seeds.push_back(makeSeed(true));
    }

    // A graph with every kind the reader decodes without another class.
    std::vector<uint8_t> makeSeed(bool littleEndian) {
        Toplevel* tl = core->toplevel;
        VectorWriter w(tl);
        if (littleEndian)
            w.setEndian(DataIOBase::kLittleEndian);
        core->guarded([&] {
            ScriptObject* o = tl->objectClass->newObject();
            String* s = core->internStringLatin1("text");
            Atom values[] = {makeIntAtom(-5), core->doubleToAtom(2.5), s->toAtom(), s->toAtom(), trueAtom,
                             nullObjectAtom, undefinedAtom, o->toAtom()};
            ArrayObject* a = newArrayFromAtoms(tl, 8, values);
            a->setAtomProperty(core->internStringLatin1("name")->toAtom(), s->toAtom());
            o->setAtomProperty(core->internStringLatin1("list")->toAtom(), a->toAtom());
            o->setAtomProperty(core->internStringLatin1("self")->toAtom(), o->toAtom());
            w.writeAtom(o->toAtom());
            w.writeAtom(a->toAtom());
            w.writeAtom(core->internStringLatin1("\xc3\xa9t\xc3\xa9")->toAtom());
        });
        return w.bytes;
    }

    std::vector<std::vector<uint8_t>> seeds;
};

Session& session() {
    static Session s;
    return s;
}

} // namespace

// The session (a core with the built-in block) lives for the process; made
// before the first input so that its memory is not counted as that input's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    session();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session& s = session();
    // Byte 0: raw stream (odd) or (offset, value) edits of a seed (even, bit 1
    // picks the seed), with a final odd byte giving a truncation.
    std::vector<uint8_t> stream;
    bool littleEndian = false;
    if (size > 0 && (data[0] & 1)) {
        stream.assign(data + 1, data + size);
        littleEndian = (data[0] & 2) != 0;
    } else {
        size_t pick = size > 0 ? (data[0] >> 1) & 1 : 0;
        littleEndian = pick == 1;
        stream = s.seeds[pick];
        size_t i = 1;
        for (; i + 1 < size && !stream.empty(); i += 2)
            stream[(size_t(data[i]) * 7 + i) % stream.size()] = data[i + 1];
        if (i < size && !stream.empty())
            stream.resize(stream.size() - data[i] % 16 % stream.size());
    }
    Toplevel* tl = s.core->toplevel;
    VectorReader r(tl, stream);
    VectorWriter w(tl);
    if (littleEndian) {
        r.setEndian(DataIOBase::kLittleEndian);
        w.setEndian(DataIOBase::kLittleEndian);
    }
    s.core->guarded([&] {
        while (r.available() > 0)
            w.writeAtom(r.readAtom());
    });
    VectorReader again(tl, w.bytes);
    if (littleEndian)
        again.setEndian(DataIOBase::kLittleEndian);
    s.core->guarded([&] {
        while (again.available() > 0)
            again.readAtom();
    });
    return 0;
}
