/*
 * Turns named measurements into AMF3 records and runs the commands that come back over the
 * transport. The write methods go through writeRecord(), which takes the lock, checks the session
 * and asks the filter before writer_ encodes. frameTick() drives the rest: the transport's bytes
 * reach reader_ through onData(), tick() dispatches the commands and flushes when due, and the
 * reporter then adds its frame metrics. Writer, reader, tables and filter exist only during a
 * session, so they are used only after a check of active() or of the pointer.
 */
#include "diagnostics/telemetry/Telemetry.h"

#include <cmath>

namespace qeldiag {

namespace {
// The constructor registers these names for this object; a name added here also needs a branch in
// handleCommand(), or it is answered as an invalid method.
const char* const kBuiltinCommands[] = {".metric.enable", ".metric.disable", ".metric.isEnabled",
                                        ".bufferLength.get", ".bufferLength.set", ".spanThreshold.set"};
constexpr uint32_t kSessionBufferLength = 1024;
} // namespace

Telemetry::Telemetry(TelemetryTransport* transport) : transport_(transport) {
    for (const char* name : kBuiltinCommands)
        registerCommandHandler(name, this);
    if (transport_)
        transport_->setListener(this);
}

Telemetry::~Telemetry() {
    stop();
    // The transport can outlive the session and must not call back into a destroyed listener.
    if (transport_)
        transport_->setListener(nullptr);
}

int64_t Telemetry::wallMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Microseconds since the session started, on the steady clock, so that a change of the system time
// doesn't bend spans and deltas. Span starts must come from this same clock.
uint64_t Telemetry::elapsedMicroseconds() const {
    using namespace std::chrono;
    const auto d = steady_clock::now() - sessionStart_;
    const int64_t us = duration_cast<microseconds>(d).count();
    return us > 0 ? uint64_t(us) : 0;
}

// Ends a running session first, whatever `on` says, so turning it on twice gives a new session
// with fresh tables, filter rules and time stamps.
void Telemetry::setActive(bool on) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (active()) {
        // Needs the session still active: flush() returns early otherwise, and the last records
        // would be lost with the writer.
        flush();
        if (transport_) transport_->close();
        active_.store(false, std::memory_order_release);
        // The writer was built on a pointer to the tables, so it goes before them.
        writer_.reset();
        reader_.reset();
        writeTables_.reset();
        filter_.reset();
        reentered_ = false;
    }
    if (!on)
        return;
    writeTables_ = std::make_unique<AmfWriteTables>();
    writer_ = std::make_unique<TelemetryStreamWriter>(writeTables_.get(), this, kSessionBufferLength);
    reader_ = std::make_unique<TelemetryStreamReader>(kSessionBufferLength);
    filter_ = std::make_unique<TelemetryMetricFilter>();
    sessionStart_ = std::chrono::steady_clock::now();
    // Deltas of a new session count from its own start: the old session's
    // last stamp lies on the old clock, and now minus it would wrap.
    lastTimeStamp_ = 0;
    spanThreshold = 5;
    lastFlush_ = wallMillis();
    lastReportedMemory_ = 0;
    // Set once the parts exist, because active() is also read without the lock, and before the two
    // records below, which writeRecord() would otherwise drop.
    active_.store(true, std::memory_order_release);
    if (transport_) transport_->connect();
    writeString(".tlm.version", "3,1");
    writeDouble(".tlm.date", double(wallMillis()));
}

// Generation 0 lets every name pass without a lookup. Otherwise check() is the cached question and
// walk() the uncached one; a null name is asked as the empty string.
bool Telemetry::passes(const char* name, bool uncached) {
    if (filter_->generation() == 0)
        return true;
    return uncached ? filter_->walk(name ? name : "") : filter_->check(name ? name : "");
}

// The one way in for metrics. The lock is recursive, so it would let the same thread start a
// second record inside an unfinished one; reentered_ prevents that, and the inner record is
// dropped rather than mixed into the outer one's bytes. The filter is asked under the same guard,
// and `build` doesn't run for a name it rejects.
template <typename Build>
void Telemetry::writeRecord(const char* name, bool uncachedFilter, Build&& build) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!active() || reentered_)
        return;
    reentered_ = true;
    if (passes(name, uncachedFilter))
        build();
    reentered_ = false;
}

// Makes one writer per scalar type. `payloadKind` and `field` must belong together, since the
// payload tag tells which field of the record holds the value.
#define QEL_VALUE_WRITER(fn, type, payloadKind, field)                          \
    void Telemetry::fn(const char* name, type v) {                              \
        writeRecord(name, false, [&] {                                          \
            TelemetryMetricValue r(TelemetryMetricValue::Kind::Value, name);    \
            r.payload = TelemetryMetricValue::Payload::payloadKind;             \
            r.field = v;                                                        \
            writer_->writeObject(&r);                                           \
        });                                                                     \
    }
QEL_VALUE_WRITER(writeBool, bool, Bool, b)
QEL_VALUE_WRITER(writeUint, uint32_t, Uint, u)
QEL_VALUE_WRITER(writeInt, int32_t, Int, i)
QEL_VALUE_WRITER(writeDouble, double, Double, d)
QEL_VALUE_WRITER(writeString, const char*, String, str)
QEL_VALUE_WRITER(writeUint64, uint64_t, Uint64, u64)
QEL_VALUE_WRITER(writeInt64, int64_t, Int64, i64)
#undef QEL_VALUE_WRITER

void Telemetry::writeBytes(const char* name, const uint8_t* bytes, size_t length) {
    writeRecord(name, false, [&] {
        TelemetryMetricValue r(TelemetryMetricValue::Kind::Value, name);
        r.payload = TelemetryMetricValue::Payload::Bytes;
        r.bytes = bytes;
        r.length = length;
        writer_->writeObject(&r);
    });
}

void Telemetry::writeUintVector(const char* name, const uint32_t* values, size_t count) {
    writeRecord(name, false, [&] {
        TelemetryMetricValue r(TelemetryMetricValue::Kind::Value, name);
        r.payload = TelemetryMetricValue::Payload::UintVector;
        r.words = values;
        r.length = count;
        writer_->writeObject(&r);
    });
}

// Here `uncached` picks the filter's walk() over its check(); the object itself is encoded the
// same way in both cases.
void Telemetry::writeMetric(const char* name, AmfSerializable* object, bool uncached) {
    writeRecord(name, uncached, [&] {
        TelemetryMetricValue r(TelemetryMetricValue::Kind::Value, name);
        r.payload = TelemetryMetricValue::Payload::Object;
        r.object = object;
        writer_->writeObject(&r);
    });
}

namespace {

// A typed record of the player's layers seen as an AMF3 object: the traits
// view shows the record's static description, and the traits table knows
// the class by that description's address.
class RecordTraits final : public AmfTraits {
public:
    explicit RecordTraits(const coreplayer::TelemetryRecordType& type) : type_(type) {}
    const char* className() const override { return type_.className; }
    int memberCount() const override { return type_.count; }
    // An index outside the description gives null instead of reading past its member array.
    const char* memberName(int i) const override { return i >= 0 && i < type_.count ? type_.members[i] : nullptr; }
    const void* identity() const override { return &type_; }

private:
    const coreplayer::TelemetryRecordType& type_;
};

class RecordMembers final : public coreplayer::TelemetryRecordWriter {
public:
    explicit RecordMembers(AmfOutput& out) : out_(out) {}
    void writeBool(bool v) override { out_.writeBool(v); }
    void writeInt(int32_t v) override { out_.writeInt(v); }
    void writeUint(uint32_t v) override { out_.writeUint(v); }
    void writeUint64(uint64_t v) override { out_.writeUint64(v); }
    void writeDouble(double v) override { out_.writeDouble(v); }
    void writeBytes(const uint8_t* bytes, size_t length) override { out_.writeByteArray(bytes, length); }

private:
    AmfOutput& out_;
};

class RecordObject final : public AmfSerializable {
public:
    explicit RecordObject(const coreplayer::TelemetryRecord& record) : record_(record), traits_(record.type()) {}
    const AmfTraits& traits() const override { return traits_; }
    // AMF3 matches sealed values to names by position alone, so the record must write one value
    // per described member, in the description's order.
    void writeSealed(AmfOutput& out) const override {
        RecordMembers members(out);
        record_.writeMembers(members);
    }
    // The object lives on the stack of writeRecordMetric() for one call. A later record can sit at
    // the same address, so the address can't identify it afterwards.
    bool isTransient() const override { return true; }

private:
    const coreplayer::TelemetryRecord& record_;
    RecordTraits traits_;
};

} // namespace

void Telemetry::writeRecordMetric(const char* name, const coreplayer::TelemetryRecord& record) {
    RecordObject object(record);
    writeMetric(name, &object, false);
}

void Telemetry::writeValue(const char* name, const AmfValue& value, bool uncached) {
    writeRecord(name, uncached, [&] {
        TelemetryMetricValue r(TelemetryMetricValue::Kind::Value, name);
        r.payload = TelemetryMetricValue::Payload::Any;
        r.any = &value;
        writer_->writeObject(&r);
    });
}

// Writes how long something took and how far its end lies from the last stamp. With the last stamp
// at 1000, start 1200 and now 1500, the span is 300 and the delta 500. The subtraction is
// unsigned, so `start` must be an earlier stamp of this session.
void Telemetry::writeSpan(const char* name, uint64_t start, bool force, bool uncached) {
    writeRecord(name, uncached, [&] {
        const uint64_t now = elapsedMicroseconds();
        const uint64_t duration = now - start;
        // At the starting threshold of 5, a span of 4 microseconds is dropped and one of 5 is
        // written; `force` skips the test. A dropped span leaves lastTimeStamp_ alone, so the next
        // delta still reaches back to the last record written.
        if (!force && duration < spanThreshold)
            return;
        TelemetryMetricValue r(TelemetryMetricValue::Kind::Span, name);
        r.span = duration;
        r.delta = now - lastTimeStamp_;
        lastTimeStamp_ = now;
        writer_->writeObject(&r);
    });
}

void Telemetry::writeSpanValue(const char* name, uint64_t start, const AmfValue& value, bool force, bool uncached) {
    writeSpanPayload(name, start, force, uncached, [&](TelemetryMetricValue& r) {
        r.payload = TelemetryMetricValue::Payload::Any;
        r.any = &value;
    });
}

void Telemetry::writeSpanObject(const char* name, uint64_t start, AmfSerializable* object, bool force, bool uncached) {
    writeSpanPayload(name, start, force, uncached, [&](TelemetryMetricValue& r) {
        r.payload = TelemetryMetricValue::Payload::Object;
        r.object = object;
    });
}

// Like writeSpan(), but `fill` sets a payload on the record. It runs only after the filter and
// threshold have passed.
template <typename Fill>
void Telemetry::writeSpanPayload(const char* name, uint64_t start, bool force, bool uncached, Fill&& fill) {
    writeRecord(name, uncached, [&] {
        const uint64_t now = elapsedMicroseconds();
        const uint64_t duration = now - start;
        if (!force && duration < spanThreshold)
            return;
        TelemetryMetricValue r(TelemetryMetricValue::Kind::SpanValue, name);
        r.span = duration;
        r.delta = now - lastTimeStamp_;
        lastTimeStamp_ = now;
        fill(r);
        writer_->writeObject(&r);
    });
}

void Telemetry::writeSpanValue(const char* name, uint64_t start, uint32_t value, bool force, bool uncached) {
    AmfValue v;
    // AMF3 integers have 29 bits with sign, so 268435455 is the largest that fits; 268435456 goes
    // out as a double, which holds every uint32_t exactly.
    if (value <= 0x0FFFFFFF) v = AmfValue::fromInt(int32_t(value));
    else v = AmfValue::fromDouble(double(value));
    writeSpanValue(name, start, v, force, uncached);
}

void Telemetry::writeSpanValue(const char* name, uint64_t start, const char* value, bool force, bool uncached) {
    writeSpanValue(name, start, value ? AmfValue::fromString(value) : AmfValue::null(), force, uncached);
}

// Marks a moment without a duration. It moves lastTimeStamp_ too, so spans and times form one
// chain of deltas.
void Telemetry::writeTime(const char* name) {
    writeRecord(name, false, [&] {
        const uint64_t now = elapsedMicroseconds();
        TelemetryMetricValue r(TelemetryMetricValue::Kind::Time, name);
        r.delta = now - lastTimeStamp_;
        lastTimeStamp_ = now;
        writer_->writeObject(&r);
    });
}

void Telemetry::sendRaw(const uint8_t* bytes, size_t length) {
    if (transport_) transport_->send(bytes, length);
}

void Telemetry::flush() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!active())
        return;
    if (writer_->pending()) {
        // A flush can happen inside a record being written, so the guard goes back to its old
        // value rather than to false; otherwise the rest of that record would be unprotected.
        const bool old = reentered_;
        reentered_ = true;
        writer_->flush();
        reentered_ = old;
    }
    // Also done when the writer has nothing pending, as the transport may still hold bytes that
    // the socket didn't take earlier.
    if (transport_) transport_->flush();
    lastFlush_ = wallMillis();
}

void Telemetry::writeIntervalRecords() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!active())
        return;
    // The filter is asked first to spare the sum for a record nobody gets; writeUint() asks it
    // again.
    if (filter_->generation() == 0 || filter_->check(".tlm.memory")) {
        uint64_t total = uint64_t(reader_->capacity()) + writer_->capacity() + filter_->memoryEstimate() +
                         writeTables_->memoryEstimate() + reader_->tables().memoryEstimate() +
                         (transport_ ? transport_->memoryUsed() : 0) + 14 * handlers_.size() + 280;
        const uint32_t kb = uint32_t(total / 1024);
        // Compared in whole kilobytes: a move from 300000 to 300500 bytes stays at 292 or 293 and
        // is written only because that figure changes.
        if (kb != lastReportedMemory_) {
            writeUint(".tlm.memory", kb);
            lastReportedMemory_ = kb;
        }
    }
    // takeSendTime() resets the transport's counter, so it is called only when the record can
    // pass. While the metric is disabled the time adds up and shows in the first record after it
    // is enabled.
    if (filter_->generation() == 0 || filter_->check(".tlm.txtime")) {
        const uint64_t t = transport_ ? transport_->takeSendTime() : 0;
        if (t) writeUint64(".tlm.txtime", t);
    }
}

void Telemetry::tick() {
    if (!active())
        return;
    processCommands();
    // A command's handler may have ended the session.
    if (!active())
        return;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (!active())
            return;
        // Before the interval is over, only a session at the minimum buffer length with records
        // pending goes on to flush; larger buffers wait. Once the interval has passed, the flush
        // happens even with nothing pending, which lets the interval records out.
        if ((writer_->pending() == 0 || writer_->configuredLength() > TelemetryStreamWriter::kMinLength) &&
            wallMillis() - lastFlush_ < kFlushIntervalMs)
            return;
    }
    writeIntervalRecords();
    flush();
}

// The order matters: service() brings in the bytes that tick() then runs as commands, so a metric
// switched on or off by a command already counts for this frame's reporter metrics.
void Telemetry::frameTick() {
    if (transport_) transport_->service(); // may stop the session (peer closed)
    tick();
    if (reporter_ && active()) reporter_->sendFrameMetrics();
}

// Without a reporter or an active session the request is dropped, not kept for later.
void Telemetry::enableTelemetryTag(const uint8_t* digest) {
    if (reporter_ && active()) reporter_->startDetailedMetrics(digest);
}

namespace {
// `made`: the complex values by their number in the conversion, so that a
// reference (also in a cycle) is the same value, which the encoder then
// sends once and refers to afterwards.
AmfValue telemetryValueOf(const coreplayer::TelemetryScriptValue& v, AmfArena& arena, std::vector<AmfComplex*>& made) {
    using Kind = coreplayer::TelemetryScriptValue::Kind;
    // The first switch returns simple values and references at once; complex kinds only choose
    // their marker there and are built below.
    uint8_t marker = kAmfNull;
    switch (v.kind) {
    case Kind::Null: return AmfValue::null();
    case Kind::Bool: return AmfValue::fromBool(v.boolean);
    case Kind::Int: return AmfValue::fromInt(v.integer);
    case Kind::Double: return AmfValue::fromDouble(v.number);
    case Kind::String: return AmfValue::fromString(v.text);
    case Kind::Reference:
        // A reference resolves only to a value converted before it; an unknown number becomes
        // null.
        return v.id < made.size() && made[v.id] ? AmfValue::fromComplex(made[v.id]) : AmfValue::null();
    case Kind::Array: marker = kAmfArray; break;
    case Kind::Object: marker = kAmfObject; break;
    case Kind::XmlDocument: marker = kAmfXmlDocument; break;
    case Kind::Xml: marker = kAmfXml; break;
    case Kind::Date: marker = kAmfDate; break;
    case Kind::ByteArray: marker = kAmfByteArray; break;
    case Kind::VectorInt: marker = kAmfVectorInt; break;
    case Kind::VectorUint: marker = kAmfVectorUint; break;
    case Kind::VectorDouble: marker = kAmfVectorDouble; break;
    case Kind::VectorObject: marker = kAmfVectorObject; break;
    case Kind::Dictionary: marker = kAmfDictionary; break;
    }
    AmfComplex* c = arena.make(marker);
    // Numbers are indexes: number 3 needs four slots, and those not yet made stay null.
    if (made.size() <= v.id) made.resize(size_t(v.id) + 1, nullptr);
    made[v.id] = c; // before the members, which may refer back to it
    switch (v.kind) {
    case Kind::Array:
        // Named members are converted before the dense part, and for objects the elements before
        // the members. The order decides which values exist when a reference is met.
        for (const auto& m : v.members) c->members.emplace_back(m.first, telemetryValueOf(m.second, arena, made));
        for (const auto& e : v.elements) c->dense.push_back(telemetryValueOf(e, arena, made));
        break;
    case Kind::Object:
        c->className = v.typeName;
        c->memberNames = v.sealedNames;
        c->dynamic = v.dynamic;
        for (const auto& e : v.elements) c->dense.push_back(telemetryValueOf(e, arena, made));
        for (const auto& m : v.members) c->members.emplace_back(m.first, telemetryValueOf(m.second, arena, made));
        break;
    case Kind::XmlDocument: case Kind::Xml: case Kind::ByteArray: c->bytes = v.text; break;
    case Kind::Date: c->time = v.number; break;
    case Kind::VectorInt: case Kind::VectorUint: c->words = v.words; c->fixed = v.fixed; break;
    case Kind::VectorDouble: c->doubles = v.doubles; c->fixed = v.fixed; break;
    case Kind::VectorObject:
        c->fixed = v.fixed;
        // "*" is the AMF3 type name for a vector of any type.
        c->className = v.typeNameSet ? v.typeName : std::string("*");
        for (const auto& e : v.elements) c->dense.push_back(telemetryValueOf(e, arena, made));
        break;
    case Kind::Dictionary:
        for (const auto& e : v.entries)
            c->entries.emplace_back(telemetryValueOf(e.first, arena, made), telemetryValueOf(e.second, arena, made));
        break;
    default: break;
    }
    return AmfValue::fromComplex(c);
}
} // namespace

// Starts with an empty number table, so references hold within one value and don't carry over to
// the next.
AmfValue telemetryValueOf(const coreplayer::TelemetryScriptValue& v, AmfArena& arena) {
    std::vector<AmfComplex*> made;
    return telemetryValueOf(v, arena, made);
}

void Telemetry::writeCustomMetric(const char* name, const coreplayer::TelemetryScriptValue& value) {
    // The arena owns the complex values and must live until the record is written.
    AmfArena arena;
    writeValue(name, telemetryValueOf(value, arena), true);
}

void Telemetry::writeCustomSpan(const char* name, int64_t startMicros, const coreplayer::TelemetryScriptValue* value) {
    // No value gives a plain span, while a value of kind Null gives a span that carries null. Both
    // ask the filter uncached and obey the threshold.
    if (!value) {
        writeSpan(name, uint64_t(startMicros), false, true);
        return;
    }
    AmfArena arena;
    writeSpanValue(name, uint64_t(startMicros), telemetryValueOf(*value, arena), false, true);
}

void Telemetry::onData(const uint8_t* bytes, size_t length) {
    // Bytes are only stored here; the commands in them run later, in processCommands(). After the
    // session has ended there is no reader and they are dropped.
    if (reader_) reader_->push(bytes, length);
}

void Telemetry::processCommands() {
    // Nothing received: no command to time (the span would stay under any threshold).
    if (!active() || !reader_ || reader_->closed() || reader_->available() == 0)
        return;
    SessionSpan span(*this, ".tlm.commandtime");
    // Handlers run without the lock; the reader is only used on this thread.
    while (active() && reader_ && !reader_->closed() && reader_->available() > 0) {
        std::unique_ptr<TelemetryRequest> request = reader_->readCommand();
        // Bytes can be left without giving a command; leaving the loop keeps it from spinning on
        // them until the next tick.
        if (!request)
            break;
        TelemetryCommand command{*request, *this};
        dispatchCommand(command);
    }
}

void Telemetry::dispatchCommand(TelemetryCommand& command) {
    const TelemetryRequest& r = command.request;
    if (r.hasMethod) {
        TelemetryCommandHandler* handler = nullptr;
        {
            std::lock_guard<std::recursive_mutex> g(lock_);
            auto it = handlers_.find(r.method);
            if (it != handlers_.end()) handler = it->second;
        }
        // Handlers run without the lock; their answers take it.
        if (handler && handler->handleCommand(command))
            return;
    }
    // A request without an id expects no answer, so an unknown method is then passed over
    // silently.
    if (r.hasId)
        answerInvalid(r, -2, "Invalid method");
}

// Writes an answer past the metric filter, so disabling metrics can't silence commands. Objects
// whose traits are not the response descriptor itself, compared by address, are refused.
void Telemetry::sendResponse(AmfSerializable& response) {
    if (&response.traits() != &TelemetryMetricDescriptor::response())
        return;
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!active() || reentered_)
        return;
    reentered_ = true;
    writer_->writeObject(&response);
    reentered_ = false;
}

void Telemetry::answerBool(const TelemetryRequest& r, bool v) {
    if (!r.hasId) return;
    TelemetryResponse response(r.id);
    response.result = TelemetryResponse::Result::Bool;
    response.boolResult = v;
    sendResponse(response);
}

void Telemetry::answerInvalid(const TelemetryRequest& r, int32_t code, const char* message) {
    if (!r.hasId) return;
    // The response only points to the error, so both must live until sendResponse() is done.
    TelemetryError error(code, message, nullptr);
    TelemetryResponse response(r.id);
    response.result = TelemetryResponse::Result::Text;
    response.error = &error;
    sendResponse(response);
}

// Answers the built-in commands. True means the command was dealt with, including with an error;
// false leaves the answer to dispatchCommand().
bool Telemetry::handleCommand(TelemetryCommand& command) {
    const TelemetryRequest& r = command.request;
    const std::string& m = r.method;
    const bool metricCommand = m == ".metric.enable" || m == ".metric.disable" || m == ".metric.isEnabled";
    if (metricCommand) {
        if (r.params.type != kAmfString) {
            answerInvalid(r, -3, "Invalid parameters");
            return true;
        }
        // Cuts the name at the first NUL; without one, find() gives npos and the whole text stays.
        const std::string text = r.params.text.substr(0, r.params.text.find('\0'));
        if (m == ".metric.isEnabled") {
            answerBool(r, isMetricEnabled(text, false));
        } else {
            setMetricEnabled(text, m == ".metric.enable");
            // Confirms that the rule was handed on, not that it changed anything.
            answerBool(r, true);
        }
        return true;
    }
    if (m == ".bufferLength.get") {
        if (r.hasId) {
            TelemetryResponse response(r.id);
            response.result = TelemetryResponse::Result::Uint;
            response.uintResult = bufferLength();
            sendResponse(response);
        }
        return true;
    }
    if (m == ".bufferLength.set" || m == ".spanThreshold.set") {
        if (r.params.type != kAmfInteger) {
            answerInvalid(r, -3, "Invalid parameters");
            return true;
        }
        // A sent -1 is therefore read as 536870911.
        const uint32_t value = uint32_t(r.params.integer) & 0x1FFFFFFF; // the unsigned 29-bit reading
        if (m == ".bufferLength.set") setBufferLength(value);
        else spanThreshold = value;
        answerBool(r, true);
        return true;
    }
    return false;
}

// Rules live in the session's filter: without a session the call does nothing, and a new session
// starts without them.
void Telemetry::setMetricEnabled(const std::string& pattern, bool enabled) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (active()) filter_->setRule(pattern, enabled);
}

// Without a session nothing is enabled; with a filter still at generation 0 everything is.
bool Telemetry::isMetricEnabled(const std::string& name, bool cached) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!active()) return false;
    if (filter_->generation() == 0) return true;
    return cached ? filter_->check(name) : filter_->walk(name);
}

uint32_t Telemetry::bufferLength() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return active() ? writer_->capacity() : 0;
}

// Sets the writer's length, which also steers tick(): at the minimum, pending records leave on
// every tick.
void Telemetry::setBufferLength(uint32_t length) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (active()) writer_->setLength(length);
}

// The first handler of a name stays: a second registration changes nothing and returns false, so
// the built-in names can't be taken over while registered. The handler isn't owned and must be
// unregistered before it is destroyed.
bool Telemetry::registerCommandHandler(const std::string& name, TelemetryCommandHandler* handler) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return handlers_.emplace(name, handler).second;
}

bool Telemetry::unregisterCommandHandler(const std::string& name) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return handlers_.erase(name) > 0;
}

} // namespace qeldiag
