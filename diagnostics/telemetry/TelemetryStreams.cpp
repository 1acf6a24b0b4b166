/*
 * Buffers encoded telemetry on its way out and decodes profiler commands on their way in. The
 * writer collects small blocks and passes them to its sink when the next one does not fit or
 * flush() is called. The reader appends received bytes in push(), and readCommand() decodes
 * top-level values from the read position until one yields a request. Malformed input or too many
 * unread bytes close the reader for good: later pushes are ignored and no more commands come out.
 */
#include "diagnostics/telemetry/TelemetryStreams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qeldiag {

TelemetryStreamWriter::TelemetryStreamWriter(AmfWriteTables* tables, TelemetryByteSink* sink, uint32_t length)
    : AmfOutput(tables), buffer_(length), configured_(length), sink_(sink) {}

void TelemetryStreamWriter::write(const uint8_t* bytes, size_t n) {
    // Subtracting avoids an overflowing sum, as pending_ does not exceed the size. With 256 bytes
    // of room and 200 pending, 56 more fit, while 57 cause a flush first.
    if (n <= buffer_.size() - pending_) {
        std::memcpy(buffer_.data() + pending_, bytes, n);
        pending_ += uint32_t(n);
        return;
    }
    flush();
    // A block larger than the whole buffer goes straight to the sink, after the flush above so
    // that the byte order holds.
    if (n > buffer_.size()) {
        if (sink_) sink_->sendRaw(bytes, n);
        return;
    }
    std::memcpy(buffer_.data(), bytes, n);
    pending_ = uint32_t(n);
}

void TelemetryStreamWriter::flush() {
    if (pending_ && sink_)
        sink_->sendRaw(buffer_.data(), pending_);
    // Without a sink the pending bytes are dropped.
    pending_ = 0;
}

void TelemetryStreamWriter::setLength(uint32_t length) {
    configured_ = length;
    const uint32_t capacity = std::clamp(length, kMinLength, kMaxLength);
    if (capacity == buffer_.size())
        return;
    // Pending bytes must fit the smaller buffer before they are copied: with 300 pending, a change
    // to 256 flushes first.
    if (capacity < buffer_.size() && pending_ >= capacity)
        flush();
    std::vector<uint8_t> next(capacity);
    std::memcpy(next.data(), buffer_.data(), pending_);
    buffer_.swap(next);
}

TelemetryStreamReader::TelemetryStreamReader(uint32_t capacity) { buffer_.reserve(capacity); }

void TelemetryStreamReader::push(const uint8_t* bytes, size_t n) {
    if (closed_ || n == 0)
        return;
    // Only unread bytes count toward the limit.
    if (available() + n > kMaxHeld) {
        closed_ = true;
        buffer_.clear();
        readPos_ = 0;
        return;
    }
    if (readPos_ && readPos_ == buffer_.size()) {
        buffer_.clear();
        readPos_ = 0;
    } else if (readPos_ > 4096 && readPos_ * 2 > buffer_.size()) {
        // Dropping the read part moves fewer bytes than it frees: at position 6000 of 10000, 4000
        // are moved.
        buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(readPos_));
        readPos_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + n);
    grown_ = true;
}

bool TelemetryStreamReader::makeRequest(const AmfComplex& object, std::unique_ptr<AmfArena> arena,
                                        std::unique_ptr<TelemetryRequest>& out) {
    auto request = std::make_unique<TelemetryRequest>();
    // Members are found by name, so their order does not matter; a name sent
    // twice keeps the value read last.
    auto find = [&](const char* name) -> const AmfValue* {
        const AmfValue* found = nullptr;
        for (size_t i = 0; i < object.memberNames.size() && i < object.dense.size(); ++i)
            if (object.memberNames[i] == name) found = &object.dense[i];
        return found;
    };
    if (const AmfValue* m = find("method")) {
        if (m->type == kAmfString) {
            request->hasMethod = true;
            // The name ends at its first zero character, if there is one.
            request->method = m->text.substr(0, m->text.find('\0'));
        } else if (m->type != kAmfNull && m->type != kAmfUndefined) {
            return false;
        }
    }
    if (const AmfValue* p = find("params")) {
        if (!p->isNullish()) request->params = *p;
    }
    if (const AmfValue* id = find("id")) {
        if (id->type == kAmfInteger) {
            request->id = id->integer;
            request->hasId = true;
        } else if (id->type == kAmfDouble) {
            // Converted toward zero; values outside int32 are not an id.
            if (!std::isfinite(id->number) || id->number <= -2147483649.0 || id->number >= 2147483648.0)
                return false;
            request->id = int32_t(id->number);
            request->hasId = true;
        } else if (id->type != kAmfNull) {
            return false;
        }
    }
    // The values were decoded with this arena, so it has to live as long as the request.
    request->arena = std::move(arena);
    out = std::move(request);
    return true;
}

std::unique_ptr<TelemetryRequest> TelemetryStreamReader::readCommand() {
    std::unique_ptr<TelemetryRequest> result;
    if (cutOff_ && !grown_)
        return result;
    cutOff_ = grown_ = false;
    while (!closed_ && !result && available() > 0) {
        // Remembers the table state, so that a value cut off halfway can be undone and decoded
        // again without entering its table entries twice.
        tables_.mark();
        auto arena = std::make_unique<AmfArena>();
        AmfInput in(buffer_.data() + readPos_, available(), &tables_, arena.get());
        AmfValue value;
        const bool ok = in.readValue(value);
        if (!ok) {
            if (in.error() == AmfInput::kShort) {
                tables_.rollBack(); // read again from its first byte when more arrives
                cutOff_ = true;
                break;
            }
            closed_ = true;
            break;
        }
        // Advances only past a complete value; a cut-off one stays held from its first byte.
        readPos_ += in.position();
        tables_.clearObjects();
        if (value.type == kAmfObject && value.complex &&
            value.complex->className == TelemetryMetricDescriptor::request().className()) {
            if (!makeRequest(*value.complex, std::move(arena), result)) {
                closed_ = true;
                result.reset();
            }
        }
    }
    if (closed_) {
        buffer_.clear();
        buffer_.shrink_to_fit();
        readPos_ = 0;
    }
    return result;
}

} // namespace qeldiag
