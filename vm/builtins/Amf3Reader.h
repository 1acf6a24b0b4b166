// Turns AMF3 bytes back into script values. The reader sits on the data input
// layer (byte order and the typed reads) and leaves the byte source to a
// subclass. Its reference lists persist across readAtom calls. Lengths and
// counts read from the stream are checked against the bytes left before
// anything is allocated for them, so hostile input ends in an error.
#pragma once

#include "gc/GCRoot.h"
#include "vm/Atom.h"
#include "vm/List.h"
#include "vm/VmForward.h"
#include "vm/builtins/DataIO.h"

#include <cstdint>

namespace skarvel {

class Amf3Traits;

class Amf3Reader : public DataInput {
public:
    explicit Amf3Reader(Toplevel* toplevel);
    Amf3Reader(const Amf3Reader&) = delete;
    Amf3Reader& operator=(const Amf3Reader&) = delete;

    // ---- Virtual operations ---------------------------------------------------
    // The byte source is DataInput::available and DataInput::read, left to the
    // subclass.
    virtual ~Amf3Reader();
    // Offered every marker first; true when it read the value into `out`.
    virtual bool readAtomHook(uint8_t marker, Atom& out);
    Toplevel* toplevel() const override { return toplevel_; }

    // Reads one value.
    Atom readAtom();

    // ---- Helpers for subclasses ----------------------------------------------------
    uint32_t readU29();
    // String-or-reference.
    String* readString();
    // `length` bytes of UTF-8 as a new string.
    String* readUTF8Bytes(uint32_t length);
    // Object list entry `index`; RangeError 2006 past the end.
    Atom objectRef(uint32_t index);
    // Stores a public property; a script error raised by the store is written
    // to the console and reading goes on.
    void setPropertyGuarded(ScriptObject* object, String* name, Atom value);
    // Enters an object into the object list (the next reference index).
    void addObject(ScriptObject* object);
    // The room to make first for a list whose count says `count` items of
    // at least `unit` bytes each: no more than the bytes left can hold, and
    // never more than a modest start (the list grows as its items arrive),
    // so a count the input cannot back never sizes a huge allocation.
    uint32_t firstReservation(uint32_t count, uint32_t unit);

private:
    class Roots : public QzGC::GCRoot {
    public:
        explicit Roots(Amf3Reader* owner);
        bool traceRefs(QzGC::GC* gc, size_t cursor) override;

    private:
        Amf3Reader* owner_;
    };

    Atom readObjectValue(uint8_t marker);
    Atom readXML(uint32_t header);
    Atom readDate(uint32_t header);
    Atom readArray(uint32_t header);
    Atom readObject(uint32_t header);
    Atom readByteArray(uint32_t header);
    Atom readTypedVector(uint8_t marker, uint32_t header);
    Atom readObjectVector(uint32_t header);
    Atom readDictionary(uint32_t header);
    void setFixed(ScriptObject* vector, bool fixed);
    Amf3Traits* readTraits(uint32_t header);
    // RangeError 2006 unless `count` items of at least `unit` bytes each can
    // still follow; keeps hostile counts from sizing allocations.
    void checkCount(uint32_t count, uint32_t unit);
    uint8_t readMarker();

    Toplevel* toplevel_;
    AvmCore* core_;
    QzGC::GC* gc_;
    RCList<String> strings_;
    RCList<ScriptObject> objects_;
    GCList<Amf3Traits> traits_;
    Roots roots_;
};

} // namespace skarvel
