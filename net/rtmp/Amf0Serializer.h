// AMF0 of legacy (AVM1) values: numbers, booleans, strings (long strings
// past 65,535 bytes), null, undefined, plain objects, arrays as ECMA
// arrays, dates and references to objects already written. Functions and
// clip references are written as undefined. Reading takes the markers
// other writers use too (strict arrays, typed objects as plain ones, XML
// documents as their text, and AMF3 values behind the AVM+ marker 17, which
// script peers write); an unknown marker, a reference past the table,
// nesting past kMaxDepth or bytes past the end set the error and stop.
//
// AMF3 values become legacy ones: objects of any class plain objects with
// their sealed and dynamic members, arrays Arrays with their dense and
// named members, vectors Arrays, dictionaries objects named by their keys'
// text, dates Dates, XML its text, integers and doubles numbers; byte arrays
// (which legacy content has not) undefined. Externalizable objects cannot
// be read.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm1/ScriptAtom.h"
#include "net/rtmp/AmfByteStream.h"

namespace avm1 {
class ScriptObject;
class ScriptRoot;
class ScriptRuntime;
} // namespace avm1

namespace coreplayer {

class Amf0Serializer {
public:
    // Nesting of objects in one value, reading and writing.
    static constexpr int kMaxDepth = 1023;

    Amf0Serializer(avm1::ScriptRuntime& rt, AmfByteStream& stream) : rt_(rt), stream_(stream) {}

    void writeValue(avm1::ScriptAtom value);
    // A strict array of the values (a remoting call's arguments); the array
    // takes the first reference slot, as readers count it.
    void writeArguments(std::span<const avm1::ScriptAtom> values);
    // A name or short string body: u16 length and UTF-8 (false when longer
    // than 65,535 bytes; nothing is written then).
    bool writeName(const std::u16string& text);
    // Undefined once the stream's error is set (the caller tests it).
    avm1::ScriptAtom readValue();
    // One AMF3 value, with AMF3 reference tables of its own.
    avm1::ScriptAtom readAmf3Value();
    std::u16string readName();

    // Forgets the objects written or read: the next value starts a new table.
    void clearReferences();
    // Enters an object into the table without writing (reading) it, so
    // that a value referring to it is written (read) as that reference.
    void enterWritten(const avm1::ScriptObject* object);
    void enterRead(avm1::ScriptAtom value);
    // A value nested too deep was met.
    bool tooDeep() const { return tooDeep_; }

private:
    // A Date of the wire's milliseconds (clipped as Date clips them).
    avm1::ScriptAtom newDate(double wireTime);
    // Members named up to an empty name (false when the value breaks off).
    bool readAmf3NamedMembers(avm1::ScriptObject* object);
    void writeObjectBody(avm1::ScriptObject* object);
    avm1::ScriptAtom readObjectBody(avm1::ScriptObject* into);
    struct Amf3Traits {
        bool dynamic = false;
        std::vector<std::string> members;
    };
    avm1::ScriptAtom readAmf3();
    uint32_t readU29();
    bool readAmf3String(std::string& out);
    // `n` raw bytes; false (the error set) when fewer are left.
    bool readRaw(uint32_t n, std::string& out);
    bool fail();
    std::vector<std::string> amf3Strings_;
    std::vector<avm1::ScriptAtom> amf3Objects_;
    std::vector<Amf3Traits> amf3Traits_;
    // Bytes of text that string references may still make.
    int64_t amf3Budget_ = 0;
    avm1::ScriptRuntime& rt_;
    AmfByteStream& stream_;
    std::unordered_map<const avm1::ScriptObject*, uint32_t> written_;
    uint32_t unnamedSlots_ = 0; // slots taken by values that no object stands for
    std::vector<avm1::ScriptAtom> read_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

// The values of one message (a command, a data message) in order.
std::string encodeAmf0Values(avm1::ScriptRuntime& rt, std::span<const avm1::ScriptAtom> values);
// At most `most` values of one message; reading stops at the first error.
// Each value is rooted in `held` for as long as the caller keeps it.
std::vector<avm1::ScriptAtom> decodeAmf0Values(avm1::ScriptRuntime& rt, const std::string& payload, size_t most,
                                               std::vector<std::unique_ptr<avm1::ScriptRoot>>& held);
// The one value of a peer's group message (a post, a send, an object),
// which the peer wrote in its connection's encoding, AMF0 or AMF3: AMF0
// when the bytes are exactly one AMF0 value, else AMF3 when they are
// exactly one AMF3 value, else what AMF0 reading made of them. Rooted in
// `held`.
avm1::ScriptAtom decodePeerValue(avm1::ScriptRuntime& rt, const std::string& payload,
                                 std::vector<std::unique_ptr<avm1::ScriptRoot>>& held);

} // namespace coreplayer
