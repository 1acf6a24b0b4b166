// AMF0 of script values. The output and input sit on the AMF3 writer and
// reader so that they share their object tables and byte interfaces; the
// bytes go to (come from) a data output (input) of the caller's. AMF0 is
// big-endian whatever the stream's byte order.
#pragma once

#include <memory>

#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"

#include <cstdint>
#include <string>

namespace coreplayer {

namespace amf0 {
enum Marker : uint8_t {
    kNumber = 0,
    kBoolean = 1,
    kString = 2,
    kObject = 3,
    kMovieClip = 4,
    kNull = 5,
    kUndefined = 6,
    kReference = 7,
    kEcmaArray = 8,
    kObjectEnd = 9,
    kStrictArray = 10,
    kDate = 11,
    kLongString = 12,
    kUnsupported = 13,
    kRecordset = 14,
    kXmlDocument = 15,
    kTypedObject = 16,
    kSwitchToAmf3 = 17,
};
} // namespace amf0

class ScriptAmf0Output : public skarvel::Amf3Writer {
public:
    // `sink` takes the bytes; `strictArrays`: index-only Arrays as marker 10.
    ScriptAmf0Output(skarvel::Toplevel* toplevel, skarvel::DataOutput* sink, bool strictArrays);
    void write(const void* buffer, uint32_t count) override;
    void writeDynamicProperty(skarvel::String* name, skarvel::Atom value) override;
    bool strictArrays() const { return strictArrays_; }

    // Writes one value; its bytes reach the sink when it returns.
    void writeValue(skarvel::Atom value);
    // Parts of a value, for use inside writeValue (their bytes reach the sink
    // with the outermost value's).
    void writeUTF(skarvel::String* text);
    void writeLongUTF(skarvel::String* text);
    void writeObjectBody(skarvel::ScriptObject* object);

private:
    void writeStringValue(skarvel::String* text);
    bool isStrictArray(skarvel::ScriptObject* array);
    // A member name given as an atom: index names are formatted directly.
    void writeName(skarvel::Atom name);
    // The elements of a dense array's list as members (holes and functions
    // left out); returns the enumeration index the rest of the array's
    // members start from.
    int32_t writeDenseElements(skarvel::ArrayObject* array);
    void flushBuffer();
    void writeValueBody(skarvel::Atom value);
    skarvel::DataOutput* sink_;
    bool strictArrays_;
    // Bytes go to the sink in blocks: at the end of each outermost value and
    // whenever the block fills.
    static constexpr size_t kBlockBytes = 65536;
    std::string buffer_;
    int32_t depth_ = 0;
    // The player classes the coder tells apart, looked up once per writer.
    bool classesKnown_ = false;
    skarvel::ClassClosure* movieClipClass_ = nullptr;
    skarvel::ClassClosure* xmlDocumentClass_ = nullptr;
};

class ScriptAmf0Input : public skarvel::Amf3Reader {
public:
    ScriptAmf0Input(skarvel::Toplevel* toplevel, skarvel::DataInput* source);
    uint32_t available() override;
    // EOFError 2030 when fewer bytes remain.
    void read(void* buffer, uint32_t count) override;

    // One value; `marker` receives the marker read.
    skarvel::Atom readValue(uint8_t& marker);
    // The value whose marker was read.
    skarvel::Atom readValueOf(uint8_t marker);
    skarvel::Atom readObject(uint8_t marker);
    skarvel::Atom readXMLDocument();
    // u16 (u32 for the long form) length and that many UTF-8 bytes.
    skarvel::String* readText(bool longForm);
    // Values after marker 17 are AMF3 with reference tables of their own,
    // kept across the message (its AMF3 references never count the AMF0
    // objects). `amf3` (not owned, reading the same bytes) serves when
    // given; else a reader is made at the first such value.
    void setAmf3Input(skarvel::Amf3Reader* amf3) { amf3_ = amf3; }

private:
    skarvel::Amf3Reader* amf3Input();
    skarvel::Amf3Reader* amf3_ = nullptr;
    std::unique_ptr<skarvel::Amf3Reader> ownAmf3_;
    // A member name of `length` bytes, interned (short names without an
    // intermediate string).
    skarvel::String* readName(uint32_t length);
    skarvel::DataInput* source_;
};

// Installs the coder as the player toplevel's AMF0 readObject / writeObject.
void installScriptAmf0();

// What every AMF3 reader of the player's messages refuses: for content of
// SWF version 9 or lower, the vectors and the dictionary (markers 13 to 17)
// raise RangeError 2006. Returns false (the reader decodes the value).
bool refuseNewerAmf3(skarvel::Toplevel* toplevel, uint8_t marker);
// And what they write for it: a dictionary as a plain object (marker 10).
// True when the value was written.
bool writeOlderAmf3(skarvel::Amf3Writer& writer, skarvel::Atom value);

// AMF3 of script values over a caller's data output (input), big-endian;
// its tables are kept across the values it writes (reads), so one coder
// serves a whole message or data section.
class ScriptAmf3Output final : public skarvel::Amf3Writer {
public:
    ScriptAmf3Output(skarvel::Toplevel* toplevel, skarvel::DataOutput& out) : Amf3Writer(toplevel), out_(out) {
        setEndian(skarvel::DataIOBase::kBigEndian);
        setObjectEncoding(skarvel::DataIOBase::kAMF3);
    }
    void write(const void* buffer, uint32_t count) override { out_.write(buffer, count); }
    bool writeAtomHook(skarvel::Atom& value) override { return writeOlderAmf3(*this, value); }

private:
    skarvel::DataOutput& out_;
};

class ScriptAmf3Input final : public skarvel::Amf3Reader {
public:
    ScriptAmf3Input(skarvel::Toplevel* toplevel, skarvel::DataInput& in) : Amf3Reader(toplevel), in_(in) {
        setEndian(skarvel::DataIOBase::kBigEndian);
        setObjectEncoding(skarvel::DataIOBase::kAMF3);
    }
    uint32_t available() override { return in_.available(); }
    void read(void* buffer, uint32_t count) override { in_.read(buffer, count); }
    bool readAtomHook(uint8_t marker, skarvel::Atom&) override { return refuseNewerAmf3(toplevel(), marker); }

private:
    skarvel::DataInput& in_;
};

} // namespace coreplayer
