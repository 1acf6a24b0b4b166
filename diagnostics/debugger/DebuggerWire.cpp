#include "diagnostics/debugger/DebuggerWire.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qeldiag {

namespace {

uint32_t wordAt(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool refusedLength(uint32_t length) { return int32_t(length) < 0 || length > RecordFramer::kMaxPayload; }

} // namespace

uint32_t RecordReader::u8() {
    if (remaining() < 1) {
        failed_ = true;
        p_ = end_;
        return 0;
    }
    return *p_++;
}

uint32_t RecordReader::u16() {
    if (remaining() < 2) {
        failed_ = true;
        p_ = end_;
        return 0;
    }
    uint32_t v = uint32_t(p_[0]) | uint32_t(p_[1]) << 8;
    p_ += 2;
    return v;
}

uint32_t RecordReader::u32() {
    if (remaining() < 4) {
        failed_ = true;
        p_ = end_;
        return 0;
    }
    uint32_t v = wordAt(p_);
    p_ += 4;
    return v;
}

std::string RecordReader::string() {
    const void* nul = remaining() ? std::memchr(p_, 0, remaining()) : nullptr; // p_ may be null when empty
    if (!nul) {
        failed_ = true;
        p_ = end_;
        return std::string();
    }
    std::string s(reinterpret_cast<const char*>(p_), static_cast<const uint8_t*>(nul) - p_);
    p_ = static_cast<const uint8_t*>(nul) + 1;
    return s;
}

void RecordReader::skip(size_t n) {
    if (remaining() < n) {
        failed_ = true;
        p_ = end_;
        return;
    }
    p_ += n;
}

bool RecordFramer::append(const uint8_t* data, size_t n) {
    if (refused_)
        return false;
    buffer_.writeBytes(data, n);
    // A refused length shows as soon as its header is here.
    if (buffer_.length() >= 4 && refusedLength(wordAt(buffer_.bytes()))) {
        refused_ = true;
        buffer_.consume(buffer_.length());
        return false;
    }
    return true;
}

bool RecordFramer::next(Record& out) {
    if (refused_ || buffer_.length() < 8)
        return false;
    const uint8_t* b = buffer_.bytes();
    uint32_t length = wordAt(b);
    if (buffer_.length() < size_t(length) + 8)
        return false;
    out.id = wordAt(b + 4);
    out.payload.assign(b + 8, b + 8 + length);
    buffer_.consume(size_t(length) + 8);
    // The header of the next record may carry a refused length.
    if (buffer_.length() >= 4 && refusedLength(wordAt(buffer_.bytes()))) {
        refused_ = true;
        buffer_.consume(buffer_.length());
    }
    return true;
}

void writeRecord(DataRecorder& out, uint32_t id, const DataRecorder& payload) {
    out.writeU32(uint32_t(payload.length()));
    out.writeU32(id);
    out.writeBytes(payload.bytes(), payload.length());
}

void writeRecord(DataRecorder& out, uint32_t id) {
    out.writeU32(0);
    out.writeU32(id);
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool optionBoolean(const std::string& text) {
    return equalsIgnoringCase(text, "on") || text == "1" || equalsIgnoringCase(text, "true");
}

DebuggerValue parseTypedValue(const std::string& typeName, const std::string& text) {
    DebuggerValue v;
    if (equalsIgnoringCase(typeName, "string")) {
        v.kind = DebuggerValue::kString;
        v.text = text;
    } else if (equalsIgnoringCase(typeName, "number")) {
        v.kind = DebuggerValue::kNumber;
        if (equalsIgnoringCase(text, "Infinity")) {
            v.number = std::numeric_limits<double>::infinity();
        } else if (equalsIgnoringCase(text, "-Infinity")) {
            v.number = -std::numeric_limits<double>::infinity();
        } else {
            // The whole text must be a number (blanks around it allowed).
            const char* s = text.c_str();
            char* end = nullptr;
            double d = std::strtod(s, &end);
            while (end && (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n'))
                end++;
            bool ok = end != s && end && *end == 0 && !text.empty();
            // Hexadecimal and infinity spellings are not number texts here.
            for (char c : text)
                if (c == 'x' || c == 'X' || c == 'n' || c == 'N' || c == 'i' || c == 'I')
                    ok = false;
            v.number = ok ? d : std::numeric_limits<double>::quiet_NaN();
        }
    } else if (equalsIgnoringCase(typeName, "boolean")) {
        v.kind = DebuggerValue::kBoolean;
        v.boolean = equalsIgnoringCase(text, "true");
    } else if (equalsIgnoringCase(typeName, "null")) {
        v.kind = DebuggerValue::kNull;
    }
    return v;
}

} // namespace qeldiag
