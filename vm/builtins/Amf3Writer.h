// Turns script values, and every object they reach, into AMF3 bytes. The
// writer sits on the data output layer (byte order and the typed writes) and
// leaves the byte sink to a subclass. Its reference tables (strings, objects,
// class descriptions) persist across writeAtom calls, so one writer makes one
// stream in which a later value may refer to an earlier one.
#pragma once

#include "gc/GCRoot.h"
#include "vm/Atom.h"
#include "vm/List.h"
#include "vm/VmForward.h"
#include "vm/builtins/DataIO.h"

#include <cstdint>

namespace skarvel {

class Amf3Traits;
class HeapAtomTable;

class Amf3Writer : public DataOutput {
public:
    enum Table { kStringTable = 0, kObjectTable = 1, kTraitsTable = 2 };
    // U29 values must stay below this.
    static constexpr uint32_t kU29Limit = 1u << 29;

    explicit Amf3Writer(Toplevel* toplevel);
    Amf3Writer(const Amf3Writer&) = delete;
    Amf3Writer& operator=(const Amf3Writer&) = delete;

    // ---- Virtual operations ---------------------------------------------------
    // The byte sink is DataOutput::write, left to the subclass.
    virtual ~Amf3Writer();
    // TypeError 2007 for a null name; else the name as a string, then the value.
    virtual void writeDynamicProperty(String* name, Atom value);
    // Offered every value first (it may replace it); true when it wrote the
    // value itself.
    virtual bool writeAtomHook(Atom& value);
    Toplevel* toplevel() const override { return toplevel_; }

    // Writes one value and everything it reaches.
    void writeAtom(Atom value);

    // ---- Helpers for subclasses ----------------------------------------------------
    // RangeError 2006 at 2^29 and above.
    void writeU29(uint32_t value);
    // String-or-reference; the empty string is always inline.
    void writeString(String* s);
    // Reference-or-inline text of an XML object: toXMLString when the flag is
    // set, else toString.
    void writeXML(ScriptObject* object, bool useToXMLString);
    // Marker 10's payload: reference, or traits and members.
    void writeObject(ScriptObject* object);
    using DataOutput::writeObject;
    // The index of `key` in a table, or -1.
    int32_t lookupReference(Table table, Atom key);
    void addReference(Table table, Atom key);

private:
    // The tables and the descriptor list are collected; the writer may live
    // anywhere, so an exact root keeps them alive.
    class Roots : public QzGC::GCRoot {
    public:
        explicit Roots(Amf3Writer* owner);
        bool traceRefs(QzGC::GC* gc, size_t cursor) override;

    private:
        Amf3Writer* owner_;
    };

    // Reference to an object met before (true), else enters it.
    bool writeObjectReference(ScriptObject* object);
    void writeDate(ScriptObject* date);
    void writeArray(ScriptObject* array);
    void writeByteArray(ScriptObject* bytes);
    void writeDictionary(ScriptObject* dictionary);
    void writeVector(ScriptObject* vector, uint8_t marker);
    void writeUTF8Inline(String* text);
    void writeDynamicMembers(ScriptObject* object);
    Amf3Traits* traitsOf(ScriptObject* object, bool& inlineTraits, int32_t& index);
    // The vector marker (13 to 16) of an object, or 0 for a non-vector.
    uint8_t vectorMarker(ScriptObject* object) const;

    Toplevel* toplevel_;
    AvmCore* core_;
    QzGC::GC* gc_;
    HeapAtomTable* tables_[3];
    GCList<Amf3Traits> traitsList_;
    Roots roots_;
};

} // namespace skarvel
