#pragma once
// The telemetry's AMF3 encoder: scalars, strings, records and values into
// an abstract byte sink, with the string, traits and object reference
// tables of one connection.
#include "diagnostics/telemetry/AmfValue.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qeldiag {

class AmfOutput;

// The class of an object: name, sealed member names, dynamic flag.
class AmfTraits {
public:
    virtual ~AmfTraits() = default;
    virtual const char* className() const = 0;
    virtual int memberCount() const = 0;
    virtual const char* memberName(int index) const = 0; // null out of range
    virtual bool isDynamic() const { return false; }
    // Transient traits take a traits index but are never referred back to.
    virtual bool isTransient() const { return false; }
    // What the traits table knows the class by: the traits object itself,
    // or for a short-lived traits view the description it shows.
    virtual const void* identity() const { return this; }
};

// A program object that is written as an AMF3 object.
class AmfSerializable {
public:
    virtual ~AmfSerializable() = default;
    virtual const AmfTraits& traits() const = 0;
    virtual void writeSealed(AmfOutput& out) const = 0;
    // The next dynamic member's key, null at the end.
    virtual const char* nextDynamicKey() { return nullptr; }
    virtual void writeDynamicValue(AmfOutput&) {}
    // Transient objects (records on the stack) take an object index but never
    // enter the object table.
    virtual bool isTransient() const { return false; }
};

// The encoder's reference tables. Strings and traits live as long as the
// connection; objects are cleared after each top-level value.
class AmfWriteTables {
public:
    AmfWriteTables();
    int findString(std::string_view s) const;
    void addString(std::string_view s);
    int findTraits(const void* t) const;
    void addTraits(const void* t) { traits_.emplace(t, nextTraits_++); }
    void skipTraits() { ++nextTraits_; }
    int findObject(const void* o) const;
    void addObject(const void* o) { objects_.emplace(o, nextObject_++); }
    void skipObject() { ++nextObject_; }
    void clearObjects();
    void clearAll();
    // The tables' size in bytes, as the memory metric counts it.
    uint32_t memoryEstimate() const;

private:
    std::deque<std::string> stringStore_;
    std::unordered_map<std::string_view, int> strings_;
    std::unordered_map<const void*, int> traits_;
    std::unordered_map<const void*, int> objects_;
    int nextString_ = 0, nextTraits_ = 0, nextObject_ = 0;
};

class AmfOutput {
public:
    explicit AmfOutput(AmfWriteTables* tables) : tables_(tables) {}
    virtual ~AmfOutput() = default;
    virtual void write(const uint8_t* bytes, size_t length) = 0;
    // After each top-level value that may have registered objects.
    virtual void valueCompleted() {}

    AmfWriteTables* tables() const { return tables_; }
    int topLevelCount() const { return topLevelCount_; }

    void writeBool(bool v);
    void writeInt(int32_t v);
    void writeUint(uint32_t v);
    void writeInt64(int64_t v);
    void writeUint64(uint64_t v);
    void writeDouble(double v);
    // Null: the null marker.
    void writeString(const char* s);
    void writeString(std::string_view s);
    void writeStringBody(std::string_view s);
    void writeNull();
    void writeObject(AmfSerializable* object);
    // A byte array over caller memory: transient, never a reference.
    void writeByteArray(const uint8_t* bytes, size_t length);
    void writeVectorUint(const uint32_t* values, size_t count, bool fixed);
    void writeVectorDouble(const double* values, size_t count, bool fixed);
    void writeValue(const AmfValue& value);

protected:
    void writeU29(uint32_t v);
    void writeByte(uint8_t b) { write(&b, 1); }
    void beginComplex() { ++depth_; }
    void endComplex();
    void scalarDone() {
        if (depth_ == 0)
            ++topLevelCount_;
    }
    void writeComplex(const AmfComplex& c);

    AmfWriteTables* tables_;
    int depth_ = 0;
    int topLevelCount_ = 0;
};

// A growable buffer of encoded bytes (tests, conversions).
class AmfByteOutput : public AmfOutput {
public:
    explicit AmfByteOutput(AmfWriteTables* tables) : AmfOutput(tables) {}
    void write(const uint8_t* bytes, size_t length) override { data.insert(data.end(), bytes, bytes + length); }
    void valueCompleted() override { tables_->clearObjects(); }
    std::vector<uint8_t> data;
};

} // namespace qeldiag
