/*
 * Gives each record class its traits (class name and member names) and writes its members as AMF
 * values. Names and values are tied only by position: writeSealed must write exactly as many
 * values as the traits count, in the order of the name list, so a member added or moved has to
 * change in the list, the count and the writer together. Absent optional members are still
 * written, as null, where the writer tests for them. Records only borrow the pointers they write
 * from, so these must stay valid until the write ends.
 */
#include "diagnostics/telemetry/TelemetryRecords.h"

namespace qeldiag {

namespace {
const char* const kValueMembers[] = {"name", "value"};
const char* const kSpanMembers[] = {"name", "span", "delta"};
const char* const kTimeMembers[] = {"name", "delta"};
const char* const kSpanValueMembers[] = {"name", "span", "delta", "value"};
const char* const kRequestMembers[] = {"method", "params", "id"};
const char* const kResponseMembers[] = {"result", "error", "id"};
const char* const kErrorMembers[] = {"code", "message", "data"};
const char* const kRectMembers[] = {"xmin", "xmax", "ymin", "ymax"};

// Made before the first metric and never destroyed, in the order below.
const TelemetryMetricDescriptor gValue(".value", kValueMembers, 2);
const TelemetryMetricDescriptor gSpan(".span", kSpanMembers, 3);
const TelemetryMetricDescriptor gTime(".time", kTimeMembers, 2);
const TelemetryMetricDescriptor gSpanValue(".spanValue", kSpanValueMembers, 4);
const TelemetryMetricDescriptor gRequest(".request", kRequestMembers, 3);
const TelemetryMetricDescriptor gResponse(".response", kResponseMembers, 3);
const TelemetryMetricDescriptor gError(".error", kErrorMembers, 3);
} // namespace

const TelemetryMetricDescriptor& TelemetryMetricDescriptor::value() { return gValue; }
const TelemetryMetricDescriptor& TelemetryMetricDescriptor::span() { return gSpan; }
const TelemetryMetricDescriptor& TelemetryMetricDescriptor::time() { return gTime; }
const TelemetryMetricDescriptor& TelemetryMetricDescriptor::spanValue() { return gSpanValue; }
const TelemetryMetricDescriptor& TelemetryMetricDescriptor::request() { return gRequest; }
const TelemetryMetricDescriptor& TelemetryMetricDescriptor::response() { return gResponse; }
const TelemetryMetricDescriptor& TelemetryMetricDescriptor::error() { return gError; }
const TelemetryMetricDescriptor& TelemetryMetricDescriptor::rect() {
    static const TelemetryMetricDescriptor d(".rect", kRectMembers, 4); // first use, thread-safe
    return d;
}

// The kind alone picks the traits; the payload has no say, so a Value record has the members name
// and value whether it carries a bool or a byte array. The return after the switch serves a kind
// outside the enumerators.
const AmfTraits& TelemetryMetricValue::traits() const {
    switch (kind_) {
    case Kind::Value: return gValue;
    case Kind::Time: return gTime;
    case Kind::Span: return gSpan;
    case Kind::SpanValue: return gSpanValue;
    }
    return gValue;
}

// Writes exactly one AMF value whatever the payload, which keeps the member count of the traits
// true. A record whose payload was never set writes null.
void TelemetryMetricValue::writePayload(AmfOutput& out) const {
    switch (payload) {
    case Payload::None: out.writeNull(); break;
    case Payload::Bool: out.writeBool(b); break;
    case Payload::Int: out.writeInt(i); break;
    case Payload::Uint: out.writeUint(u); break;
    case Payload::Double: out.writeDouble(d); break;
    case Payload::Uint64: out.writeUint64(u64); break;
    case Payload::Int64: out.writeInt64(i64); break;
    case Payload::String: out.writeString(str); break;
    case Payload::Bytes: out.writeByteArray(bytes, length); break;
    case Payload::UintVector: out.writeVectorUint(words, length, true); break;
    case Payload::Object: out.writeObject(object); break;
    case Payload::Any:
        if (any) out.writeValue(*any);
        else out.writeNull();
        break;
    }
}

// A SpanValue with span 5, delta 2 and an Int payload of 7 writes the name, 5, 2 and 7, matching
// name, span, delta, value. The payload is ignored for Time and Span, and span is ignored for
// Value and Time.
void TelemetryMetricValue::writeSealed(AmfOutput& out) const {
    out.writeString(name_);
    switch (kind_) {
    case Kind::Value: writePayload(out); break;
    case Kind::Time: out.writeUint64(delta); break;
    case Kind::Span:
        out.writeUint64(span);
        out.writeUint64(delta);
        break;
    case Kind::SpanValue:
        out.writeUint64(span);
        out.writeUint64(delta);
        writePayload(out);
        break;
    }
}

void TelemetryRect::writeSealed(AmfOutput& out) const {
    out.writeInt(xmin);
    out.writeInt(xmax);
    out.writeInt(ymin);
    out.writeInt(ymax);
}

namespace {
const char* const kRegionMembers[] = {"xmin", "xmax", "ymin", "ymax", "name", "symbolname", "modified"};
const char* const kBitmapRegionMembers[] = {"xmin", "xmax", "ymin", "ymax", "id"};
} // namespace

const AmfTraits& TelemetryRegion::traits() const {
    static const TelemetryMetricDescriptor d(".region", kRegionMembers, 7); // first use, thread-safe
    return d;
}

void TelemetryRegion::writeSealed(AmfOutput& out) const {
    // Calling writeSealed directly puts the four coordinates inline as the first members of this
    // record; writeObject would nest a separate object there and break the count of seven.
    TelemetryRect(xmin, xmax, ymin, ymax).writeSealed(out);
    if (name) out.writeString(name);
    else out.writeNull();
    if (symbolname) out.writeString(symbolname);
    else out.writeNull();
    out.writeBool(modified);
}

const AmfTraits& TelemetryBitmapDataRegion::traits() const {
    static const TelemetryMetricDescriptor d(".bitmapDataRegion", kBitmapRegionMembers, 5);
    return d;
}

// The coordinates are inlined as in TelemetryRegion, and the id follows as the fifth member.
void TelemetryBitmapDataRegion::writeSealed(AmfOutput& out) const {
    TelemetryRect(xmin, xmax, ymin, ymax).writeSealed(out);
    out.writeUint(id);
}

void TelemetryError::writeSealed(AmfOutput& out) const {
    out.writeInt(code);
    out.writeString(message);
    out.writeString(data);
}

void TelemetryResponse::writeSealed(AmfOutput& out) const {
    // Only the field that result names is read, so setting boolResult without Result::Bool has no
    // effect. The result is written even when an error is set, because all three members must be
    // present.
    switch (result) {
    case Result::Bool: out.writeBool(boolResult); break;
    case Result::Uint: out.writeUint(uintResult); break;
    case Result::Text: out.writeString(textResult); break;
    case Result::Any:
        if (anyResult) out.writeValue(*anyResult);
        else out.writeNull();
        break;
    }
    // The error is an object with traits of its own, so it goes through writeObject and counts as
    // one member here.
    if (error) out.writeObject(error);
    else out.writeNull();
    out.writeInt(id);
}

} // namespace qeldiag
