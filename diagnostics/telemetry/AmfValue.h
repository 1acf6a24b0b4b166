#pragma once
// The telemetry's own values: what the profiler sends (command parameters)
// and what content hands to a custom metric. Independent of the script VM.
// Complex values of one decoded message live in one arena, so references
// between them (also cycles) are plain pointers that die together.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qeldiag {

// The AMF3 type markers of the telemetry stream.
enum AmfMarker : uint8_t {
    kAmfUndefined = 0x00, kAmfNull = 0x01, kAmfFalse = 0x02, kAmfTrue = 0x03,
    kAmfInteger = 0x04, kAmfDouble = 0x05, kAmfString = 0x06, kAmfXmlDocument = 0x07,
    kAmfDate = 0x08, kAmfArray = 0x09, kAmfObject = 0x0A, kAmfXml = 0x0B,
    kAmfByteArray = 0x0C, kAmfVectorInt = 0x0D, kAmfVectorUint = 0x0E,
    kAmfVectorDouble = 0x0F, kAmfVectorObject = 0x10, kAmfDictionary = 0x11,
    kAmfLastMarker = 0x11, kAmfEmpty = 0xFF,
};

struct AmfComplex;

// A tagged value; `type` is its marker (kAmfEmpty: no value).
struct AmfValue {
    uint8_t type = kAmfEmpty;
    bool boolean = false;
    int32_t integer = 0;   // kAmfInteger: the 29-bit value sign-extended
    double number = 0;     // kAmfDouble
    std::string text;      // kAmfString
    AmfComplex* complex = nullptr; // markers 0x07 to 0x11; owned by an arena

    static AmfValue undefined() { AmfValue v; v.type = kAmfUndefined; return v; }
    static AmfValue null() { AmfValue v; v.type = kAmfNull; return v; }
    static AmfValue fromBool(bool b) { AmfValue v; v.type = b ? kAmfTrue : kAmfFalse; v.boolean = b; return v; }
    static AmfValue fromInt(int32_t i) { AmfValue v; v.type = kAmfInteger; v.integer = i; return v; }
    static AmfValue fromDouble(double d) { AmfValue v; v.type = kAmfDouble; v.number = d; return v; }
    static AmfValue fromString(std::string s) { AmfValue v; v.type = kAmfString; v.text = std::move(s); return v; }
    static AmfValue fromComplex(AmfComplex* c);

    bool isEmpty() const { return type == kAmfEmpty; }
    bool isNullish() const { return type == kAmfUndefined || type == kAmfNull || type == kAmfEmpty; }
    // Undefined and null are one key; 1 and 1.0 are two; complex values by identity.
    bool equals(const AmfValue& other) const;
};

// Every complex kind in one record; `kind` is its marker and says which
// fields mean something.
struct AmfComplex {
    explicit AmfComplex(uint8_t k) : kind(k) {}
    uint8_t kind;
    double time = 0;                  // date: milliseconds
    std::string bytes;                // XML text or byte-array bytes
    // Arrays: associative members in order, then the dense values.
    // Objects: `members` are the dynamic members, `dense` the sealed values.
    // Object vectors: `dense` are the elements.
    std::vector<std::pair<std::string, AmfValue>> members;
    std::vector<AmfValue> dense;
    std::string className;            // object class, or object-vector element type
    std::vector<std::string> memberNames; // the sealed member names of an object
    bool dynamic = false;
    bool fixed = false;               // vectors
    bool weakKeys = false;            // dictionaries
    std::vector<uint32_t> words;      // int and uint vectors
    std::vector<double> doubles;      // double vectors
    std::vector<std::pair<AmfValue, AmfValue>> entries; // dictionary

    // A sealed or dynamic member by name (null when absent).
    const AmfValue* member(const std::string& name) const;
};

// Owns the complex values made for one message or one conversion.
class AmfArena {
public:
    AmfComplex* make(uint8_t kind);
    size_t size() const { return items_.size(); }
    void clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<AmfComplex>> items_;
};

} // namespace qeldiag
