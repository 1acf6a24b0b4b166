#include "vm/builtins/JSONParser.h"

#include "gc/FixedMalloc.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ClassClosure.h"
#include "vm/MathUtils.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"

#include <cstring>
#include <limits>

namespace skarvel {

namespace {

constexpr int32_t kSyntaxError = 1132;

// The units of a string that holds escapes; native memory, freed when the
// token is done (or when an error unwinds past it).
class UnitBuffer {
public:
    UnitBuffer() = default;
    ~UnitBuffer() {
        if (units_ != inline_)
            QzGC::fixedPoolFree(units_);
    }
    UnitBuffer(const UnitBuffer&) = delete;
    UnitBuffer& operator=(const UnitBuffer&) = delete;

    template <typename U>
    void append(const U* src, uint32_t n) {
        reserve(n);
        for (uint32_t i = 0; i < n; i++)
            units_[length_ + i] = uint16_t(src[i]);
        length_ += n;
    }
    void append(uint16_t u) {
        reserve(1);
        units_[length_++] = u;
    }
    void clear() { length_ = 0; }
    const uint16_t* units() const { return units_; }
    uint32_t length() const { return length_; }

private:
    void reserve(uint32_t n) {
        if (uint64_t(length_) + n <= capacity_)
            return;
        // A token never outgrows its source, whose length fits in 31 bits.
        uint64_t cap = uint64_t(capacity_) * 2;
        while (cap < uint64_t(length_) + n)
            cap *= 2;
        auto* p = static_cast<uint16_t*>(QzGC::fixedPoolAlloc(size_t(cap) * 2));
        std::memcpy(p, units_, size_t(length_) * 2);
        if (units_ != inline_)
            QzGC::fixedPoolFree(units_);
        units_ = p;
        capacity_ = uint32_t(cap);
    }

    uint16_t inline_[128];
    uint16_t* units_ = inline_;
    uint32_t length_ = 0;
    uint32_t capacity_ = 128;
};

bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }

} // namespace

template <typename U>
struct JSONParser::Lexer {
    Lexer(JSONParser& p, const U* u, int32_t n) : parser(p), core(p.core_), units(u), end(n) {}

    [[noreturn]] void fail() { parser.toplevel_->throwErrorOfClass(kSyntaxErrorClassId, kSyntaxError); }

    void next() {
        while (pos < end) {
            uint32_t c = units[pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            pos++;
        }
        if (pos >= end) {
            token = 0;
            return;
        }
        uint32_t c = units[pos];
        switch (c) {
        case ',':
        case ':':
        case '[':
        case ']':
        case '{':
        case '}':
            token = c;
            pos++;
            return;
        case '"':
            scanString();
            return;
        case '-':
        case '.':
            scanNumber();
            return;
        case 'n':
            literal("null", 'n');
            return;
        case 't':
            literal("true", 't');
            return;
        case 'f':
            literal("false", 'f');
            return;
        default:
            if (isDigit(c)) {
                scanNumber();
                return;
            }
            fail();
        }
    }

    void literal(const char* text, uint32_t code) {
        int32_t n = int32_t(std::strlen(text));
        if (end - pos < n)
            fail();
        for (int32_t i = 0; i < n; i++)
            if (units[pos + i] != uint8_t(text[i]))
                fail();
        pos += n;
        token = code;
    }

    // Leaves the token's range in [start, stop) (without the quotes); an
    // escaped string's units in `escaped`.
    void scanString() {
        pos++;
        start = pos;
        hasEscapes = false;
        int32_t seg = pos;
        for (;;) {
            if (pos >= end)
                fail();
            uint32_t c = units[pos];
            if (c == '"')
                break;
            if (c < 32)
                fail();
            if (c != '\\') {
                pos++;
                continue;
            }
            if (!hasEscapes) {
                hasEscapes = true;
                escaped.clear();
            }
            escaped.append(units + seg, uint32_t(pos - seg));
            pos++;
            if (pos >= end)
                fail();
            c = units[pos++];
            switch (c) {
            case '"':
            case '/':
            case '\\':
                escaped.append(uint16_t(c));
                break;
            case 'b':
                escaped.append(uint16_t(8));
                break;
            case 'f':
                escaped.append(uint16_t(12));
                break;
            case 'n':
                escaped.append(uint16_t(10));
                break;
            case 'r':
                escaped.append(uint16_t(13));
                break;
            case 't':
                escaped.append(uint16_t(9));
                break;
            case 'u': {
                if (end - pos < 4)
                    fail();
                uint32_t v = 0;
                for (int32_t i = 0; i < 4; i++) {
                    int32_t h = MathUtils::digitValue(units[pos + i]);
                    if (h < 0 || h > 15)
                        fail();
                    v = (v << 4) | uint32_t(h);
                }
                pos += 4;
                escaped.append(uint16_t(v));
                break;
            }
            default:
                fail();
            }
            seg = pos;
        }
        if (hasEscapes)
            escaped.append(units + seg, uint32_t(pos - seg));
        stop = pos;
        pos++;
        token = '"';
    }

    void digits() {
        int32_t from = pos;
        while (pos < end && isDigit(units[pos]))
            pos++;
        if (pos == from)
            fail();
    }

    void scanNumber() {
        start = pos;
        if (units[pos] == '-')
            pos++;
        digits();
        if (pos < end && units[pos] == '.') {
            pos++;
            digits();
        }
        if (pos < end && (units[pos] == 'e' || units[pos] == 'E')) {
            pos++;
            if (pos < end && (units[pos] == '+' || units[pos] == '-'))
                pos++;
            digits();
        }
        stop = pos;
        token = '0';
    }

    String* stringValue() {
        if (hasEscapes)
            return String::createUTF16(core, escaped.units(), int32_t(escaped.length()));
        return String::substringRange(core, parser.source_, start, stop);
    }

    // Member names are interned; an escape-free name straight from the source.
    String* keyValue() {
        if (hasEscapes)
            return core->internStringUTF16(escaped.units(), int32_t(escaped.length()));
        return core->internSubstring(parser.source_, start, stop);
    }

    Atom numberValue() {
        // Short integers without the general conversion; -0 stays a double.
        int32_t i = start;
        bool neg = units[i] == '-';
        if (neg)
            i++;
        if (stop - i <= 9) {
            int32_t v = 0;
            int32_t k = i;
            while (k < stop && isDigit(units[k]))
                v = v * 10 + int32_t(units[k++] - '0');
            if (k == stop && !(neg && v == 0))
                return core->intToAtom(neg ? -v : v);
        }
        double d;
        if (!MathUtils::convertUnitsToDouble(units + start, sizeof(U) == 2, stop - start, d, true))
            d = std::numeric_limits<double>::quiet_NaN();
        return core->doubleToAtom(d);
    }

    JSONParser& parser;
    AvmCore* const core;
    const U* const units;
    const int32_t end;
    int32_t pos = 0;
    uint32_t token = 0;
    int32_t start = 0;
    int32_t stop = 0;
    bool hasEscapes = false;
    UnitBuffer escaped;

    // ---- Values ------------------------------------------------------------------
    // The value starting at the current token.
    Atom value() {
        core->stackCheck(parser.toplevel_);
        switch (token) {
        case '"':
            return stringValue()->toAtom();
        case '0':
            return numberValue();
        case 'n':
            return nullObjectAtom;
        case 't':
            return trueAtom;
        case 'f':
            return falseAtom;
        case '[':
            return arrayValue();
        case '{':
            return objectValue();
        default:
            fail();
        }
    }

    Atom arrayValue() {
        ArrayObject* a = newArray(parser.toplevel_);
        next();
        if (token == ']')
            return a->toAtom();
        for (;;) {
            a->push(value());
            next();
            if (token == ']')
                return a->toAtom();
            if (token != ',')
                fail();
            next();
        }
    }

    Atom objectValue() {
        ScriptObject* o = parser.toplevel_->objectClass->newObject();
        next();
        if (token == '}')
            return o->toAtom();
        for (;;) {
            if (token != '"')
                fail();
            String* key = keyValue();
            next();
            if (token != ':')
                fail();
            next();
            Atom v = value();
            uint32_t index;
            if (String::parseIndex(key, index))
                o->setUintProperty(index, v);
            else
                o->setAtomProperty(key->toAtom(), v);
            next();
            if (token == '}')
                return o->toAtom();
            if (token != ',')
                fail();
            next();
        }
    }
};

JSONParser::JSONParser(Toplevel* toplevel, String* source)
    : toplevel_(toplevel), core_(toplevel->core()), source_(source) {}

template <typename U>
Atom JSONParser::parseWith(const U* units) {
    Lexer<U> lex(*this, units, source_->length());
    lex.next();
    Atom v = lex.value();
    lex.next();
    if (lex.token != 0)
        lex.fail();
    return v;
}

Atom JSONParser::parse() {
    if (source_->is8Bit())
        return parseWith(source_->chars8());
    return parseWith(source_->chars16());
}

} // namespace skarvel
