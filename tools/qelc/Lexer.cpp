/*
 * Turns source text into tokens, one per call of Lexer::next, which skips blanks and comments,
 * looks at the first characters and hands the rest to a routine for numbers, strings, regular
 * expressions, XML literals or punctuation. A '/' or '<' can mean different things, so next keeps
 * the kind of the previous token in last_ and decides from it; tokens therefore have to be read in
 * order. Position, line and column move together in advance, and what the routines read goes
 * through it. Errors are reported to the Diagnostics object and lexing carries on, so a caller
 * still gets a token for defective input.
 */
#include "tools/qelc/Lexer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace qelc {

namespace {

// The table is built on the first call and kept for the rest of the run. Its keys are views of
// string literals, which tokName relies on. Words not listed here, such as "static", "get" or
// "each", come out as Tok::Identifier, and it is up to the consumer to recognise them by their
// text.
const std::unordered_map<std::string_view, Tok>& keywords() {
    static const std::unordered_map<std::string_view, Tok> table = {
        {"as", Tok::KwAs}, {"break", Tok::KwBreak}, {"case", Tok::KwCase}, {"catch", Tok::KwCatch},
        {"class", Tok::KwClass}, {"const", Tok::KwConst}, {"continue", Tok::KwContinue},
        {"default", Tok::KwDefault}, {"delete", Tok::KwDelete}, {"do", Tok::KwDo}, {"else", Tok::KwElse},
        {"extends", Tok::KwExtends}, {"false", Tok::KwFalse}, {"finally", Tok::KwFinally},
        {"for", Tok::KwFor}, {"function", Tok::KwFunction}, {"if", Tok::KwIf},
        {"implements", Tok::KwImplements}, {"import", Tok::KwImport}, {"in", Tok::KwIn},
        {"instanceof", Tok::KwInstanceof}, {"interface", Tok::KwInterface}, {"internal", Tok::KwInternal},
        {"is", Tok::KwIs}, {"new", Tok::KwNew}, {"null", Tok::KwNull}, {"package", Tok::KwPackage},
        {"private", Tok::KwPrivate}, {"protected", Tok::KwProtected}, {"public", Tok::KwPublic},
        {"return", Tok::KwReturn}, {"super", Tok::KwSuper}, {"switch", Tok::KwSwitch},
        {"this", Tok::KwThis}, {"throw", Tok::KwThrow}, {"true", Tok::KwTrue}, {"try", Tok::KwTry},
        {"typeof", Tok::KwTypeof}, {"use", Tok::KwUse}, {"var", Tok::KwVar}, {"void", Tok::KwVoid},
        {"while", Tok::KwWhile}, {"with", Tok::KwWith},
    };
    return table;
}

// Returns the value of one hex digit, or -1 for any other character. Callers use the negative
// result as their stop condition, so it must stay outside 0 to 15.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Gives the text for a token kind in messages. Punctuation and token classes are answered by the
// switch; keyword kinds fall through to a search of the keyword table by value, so a new keyword
// needs no case here, while a new punctuation kind does, or it is reported as just "token".
const char* tokName(Tok t) {
    switch (t) {
    case Tok::Eof: return "end of input";
    case Tok::Error: return "invalid token";
    case Tok::Identifier: return "identifier";
    case Tok::Number: return "number";
    case Tok::String: return "string";
    case Tok::RegExp: return "regular expression";
    case Tok::Xml: return "XML literal";
    case Tok::LParen: return "(";
    case Tok::RParen: return ")";
    case Tok::LBracket: return "[";
    case Tok::RBracket: return "]";
    case Tok::LBrace: return "{";
    case Tok::RBrace: return "}";
    case Tok::Semicolon: return ";";
    case Tok::Comma: return ",";
    case Tok::Colon: return ":";
    case Tok::ColonColon: return "::";
    case Tok::Question: return "?";
    case Tok::Dot: return ".";
    case Tok::DotDot: return "..";
    case Tok::Ellipsis: return "...";
    case Tok::DotLt: return ".<";
    case Tok::DotLParen: return ".(";
    case Tok::At: return "@";
    case Tok::Plus: return "+";
    case Tok::Minus: return "-";
    case Tok::Star: return "*";
    case Tok::Slash: return "/";
    case Tok::Percent: return "%";
    case Tok::PlusPlus: return "++";
    case Tok::MinusMinus: return "--";
    case Tok::Lt: return "<";
    case Tok::Gt: return ">";
    case Tok::Le: return "<=";
    case Tok::Ge: return ">=";
    case Tok::EqEq: return "==";
    case Tok::NotEq: return "!=";
    case Tok::EqEqEq: return "===";
    case Tok::NotEqEq: return "!==";
    case Tok::Amp: return "&";
    case Tok::Pipe: return "|";
    case Tok::Caret: return "^";
    case Tok::Tilde: return "~";
    case Tok::Bang: return "!";
    case Tok::AmpAmp: return "&&";
    case Tok::PipePipe: return "||";
    case Tok::Shl: return "<<";
    case Tok::Shr: return ">>";
    case Tok::UShr: return ">>>";
    case Tok::Assign: return "=";
    case Tok::PlusAssign: return "+=";
    case Tok::MinusAssign: return "-=";
    case Tok::StarAssign: return "*=";
    case Tok::SlashAssign: return "/=";
    case Tok::PercentAssign: return "%=";
    case Tok::ShlAssign: return "<<=";
    case Tok::ShrAssign: return ">>=";
    case Tok::UShrAssign: return ">>>=";
    case Tok::AmpAssign: return "&=";
    case Tok::PipeAssign: return "|=";
    case Tok::CaretAssign: return "^=";
    case Tok::AmpAmpAssign: return "&&=";
    case Tok::PipePipeAssign: return "||=";
    default: break;
    }
    for (const auto& [name, kind] : keywords())
        if (kind == t) return name.data();
    return "token";
}

// Bytes from 0x80 up are accepted without decoding, so the lead and continuation bytes of a UTF-8
// sequence pass through an identifier unchanged. The parameter has to be unsigned for that
// comparison to work.
bool isIdentStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

bool isIdentPart(unsigned char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

// Appends one code point as one to four UTF-8 bytes. U+00E9 takes the second branch: 0xC0 | 3
// gives C3 and 0x80 | 0x29 gives A9. There is no range check here; the callers in this file pass
// at most 0x10FFFF.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The start location seeds line and column, so text cut from a larger source, such as an XmlPart
// with its loc, can be lexed with positions that refer to the larger source.
Lexer::Lexer(std::string_view src, const std::string& file, Diagnostics& diags, SourceLoc start)
    : src_(src), file_(file), diags_(diags), line_(start.line), col_(start.col) {}

// Steps over one byte and keeps line and column in step. At the end of input it does nothing, so
// runs of several calls cannot push pos_ past the source. Only '\n' starts a new line, which makes
// CRLF count once, and columns count bytes: a two-byte UTF-8 character moves col_ by two.
void Lexer::advance() {
    if (pos_ >= src_.size()) return;
    if (src_[pos_] == '\n') {
        ++line_;
        col_ = 1;
    } else {
        ++col_;
    }
    ++pos_;
}

void Lexer::error(SourceLoc at, const std::string& msg) { diags_.error(file_, at, msg); }

// Skips blanks, both comment forms and byte order marks, and tells whether a line break was among
// them. A line comment stops in front of its '\n', so the next round of the loop sees the break
// and records it.
bool Lexer::skipSpaceAndComments() {
    bool newline = false;
    while (!atEnd()) {
        char c = peek();
        if (c == '\n' || c == '\r') {
            newline = true;
            advance();
        } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            advance();
        } else if (c == '/' && peek(1) == '/') {
            while (!atEnd() && peek() != '\n') advance();
        } else if (c == '/' && peek(1) == '*') {
            SourceLoc at = loc();
            advance();
            advance();
            bool closed = false;
            while (!atEnd()) {
                if (peek() == '*' && peek(1) == '/') {
                    advance();
                    advance();
                    closed = true;
                    break;
                }
                // A block comment that spans lines counts as a line break between its neighbouring
                // tokens.
                if (peek() == '\n') newline = true;
                advance();
            }
            if (!closed) error(at, "Unterminated comment.");
        } else if ((unsigned char)c == 0xEF && (unsigned char)peek(1) == 0xBB && (unsigned char)peek(2) == 0xBF) {
            // These three bytes are the UTF-8 byte order mark. Without this branch they would
            // start an identifier, since isIdentStart accepts bytes from 0x80 up.
            advance();
            advance();
            advance();
        } else {
            break;
        }
    }
    return newline;
}

// Tells whether the previous token can end an operand. If so, a following '/' is division and a
// following '<' is a comparison: in "a / b" the slash is punctuation, in "= /b/" it opens a
// regular expression. The choice rests on that single token, so ')' , '}' and '*' count as an end
// whatever construct they belong to. Before the first token the answer is false.
bool Lexer::operandEnded() const {
    if (!sawToken_) return false;
    switch (last_) {
    case Tok::Identifier: case Tok::Number: case Tok::String: case Tok::RegExp: case Tok::Xml:
    case Tok::RParen: case Tok::RBracket: case Tok::RBrace: case Tok::KwThis: case Tok::KwSuper:
    case Tok::KwTrue: case Tok::KwFalse: case Tok::KwNull: case Tok::PlusPlus: case Tok::MinusMinus:
    case Tok::Star:
        return true;
    default:
        return false;
    }
}

// Reads the next token and records its kind for the following call. At the end of input it returns
// Tok::Eof, and does so again on further calls, because nothing is consumed.
Token Lexer::next() {
    Token t;
    t.newlineBefore = skipSpaceAndComments();
    t.loc = loc();
    if (atEnd()) {
        t.kind = Tok::Eof;
        return t;
    }
    unsigned char c = (unsigned char)peek();
    if (isIdentStart(c) || (c == '\\' && peek(1) == 'u')) {
        std::string name;
        while (!atEnd()) {
            unsigned char d = (unsigned char)peek();
            if (d == '\\' && peek(1) == 'u') {
                // \uXXXX escape inside an identifier
                uint32_t cp = 0;
                bool ok = true;
                for (int k = 0; k < 4; ++k) {
                    // The offset 2 skips the backslash and the 'u', which are still unread;
                    // nothing is consumed until the four digits have proved valid.
                    int h = hexValue(peek(2 + k));
                    if (h < 0) { ok = false; break; }
                    cp = cp * 16 + uint32_t(h);
                }
                // A malformed escape ends the identifier in front of its backslash. If nothing was
                // collected before it, the empty name is handled after the loop.
                if (!ok) break;
                // Six characters make up the escape: backslash, 'u' and four digits.
                for (int k = 0; k < 6; ++k) advance();
                appendUtf8(name, cp);
                continue;
            }
            if (!isIdentPart(d)) break;
            name += char(d);
            advance();
        }
        if (name.empty()) {
            // The backslash has to be consumed here, or the next call would meet the same
            // character and never get any further. The 'u' after it then starts an ordinary
            // identifier.
            advance();
            t.kind = Tok::Error;
            error(t.loc, "Unexpected character '\\'.");
            last_ = t.kind;
            sawToken_ = true;
            return t;
        }
        auto it = keywords().find(name);
        t.kind = it != keywords().end() ? it->second : Tok::Identifier;
        t.text = std::move(name);
    } else if ((c >= '0' && c <= '9') || (c == '.' && peek(1) >= '0' && peek(1) <= '9')) {
        lexNumber(t);
    } else if (c == '"' || c == '\'') {
        lexString(t, char(c));
    } else if (c == '/' && !operandEnded()) {
        lexRegExp(t);
    } else if (c == '<' && !operandEnded() && last_ != Tok::KwNew &&
               (isIdentStart((unsigned char)peek(1)) || peek(1) == '{' || peek(1) == '>' ||
                (peek(1) == '!' && (peek(2) == '-' || peek(2) == '[')) || peek(1) == '?')) {
        // XML needs a '<' where an operand may start, directly followed by a name, '{', '>', '?',
        // "!-" or "![", so "a < b" stays a comparison. The test for KwNew leaves the bracket in
        // "new <T>[...]" to lexPunct.
        lexXml(t);
    } else {
        lexPunct(t);
    }
    // Set only after the token has been read, since the choices above depend on the kind of the
    // one before it.
    last_ = t.kind;
    sawToken_ = true;
    return t;
}

// Reads a hex or decimal number into a double. The integral flag describes the spelling, not the
// value: 1000 sets it, while 1.0 and 1e3 do not. A sign is never part of the number.
void Lexer::lexNumber(Token& t) {
    t.kind = Tok::Number;
    size_t start = pos_;
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
        advance();
        advance();
        double v = 0;
        int digits = 0;
        while (hexValue(peek()) >= 0) {
            // Accumulating in a double avoids integer overflow on long literals; digits beyond its
            // 53-bit precision are rounded. 0x1F gives 1 * 16 + 15 = 31.
            v = v * 16 + hexValue(peek());
            advance();
            ++digits;
        }
        if (digits == 0) error(t.loc, "Hexadecimal number needs at least one digit.");
        t.number = v;
        t.integral = true;
    } else {
        bool integral = true;
        while (peek() >= '0' && peek() <= '9') advance();
        // A second dot means the ".." operator follows, so "1..x" yields the number 1 and leaves
        // both dots unread. For ".5" the digit loop above reads nothing and the fraction starts
        // here.
        if (peek() == '.' && !(peek(1) == '.')) {
            integral = false;
            advance();
            while (peek() >= '0' && peek() <= '9') advance();
        }
        if ((peek() == 'e' || peek() == 'E') &&
            ((peek(1) >= '0' && peek(1) <= '9') ||
             ((peek(1) == '+' || peek(1) == '-') && peek(2) >= '0' && peek(2) <= '9'))) {
            // The exponent is taken only when a digit really follows the 'e' and its optional
            // sign. In "1e" the letter stays unread and is reported by the check at the end.
            integral = false;
            advance();
            if (peek() == '+' || peek() == '-') advance();
            while (peek() >= '0' && peek() <= '9') advance();
        }
        // strtod needs a null-terminated string, which a slice of the source is not, hence the
        // copy.
        std::string text(src_.substr(start, pos_ - start));
        t.number = std::strtod(text.c_str(), nullptr);
        t.integral = integral;
    }
    // The token remains a number; the offending letter is not consumed and begins the next token.
    if (isIdentStart((unsigned char)peek())) error(loc(), "Unexpected character after number.");
}

// Decodes a quoted literal into UTF-8 text without its quotes. On a missing end quote the token
// keeps its kind and the text read so far, and the line break stays unread, so the next token
// still gets newlineBefore.
void Lexer::lexString(Token& t, char quote) {
    t.kind = Tok::String;
    advance();
    std::string out;
    for (;;) {
        if (atEnd() || peek() == '\n' || peek() == '\r') {
            error(t.loc, "A string literal must be terminated before the line break.");
            break;
        }
        char c = peek();
        if (c == quote) {
            advance();
            break;
        }
        if (c != '\\') {
            out += c;
            advance();
            continue;
        }
        advance();
        char e = peek();
        // A backslash as the last character goes back to the top of the loop, where the missing
        // end quote is reported.
        if (atEnd()) continue;
        advance();
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case '0':
            // \0 is a null character only when no digit follows. "\012" becomes the three
            // characters 012, as octal escapes are not decoded.
            if (peek() >= '0' && peek() <= '9') out += '0';
            else out += '\0';
            break;
        case '\r':
            // A backslash before a line break continues the string and adds nothing to it. CRLF
            // has to be taken as a pair, or the remaining '\n' would end the literal with an
            // error.
            if (peek() == '\n') advance();
            break;
        case '\n': break;
        case 'x':
        case 'u': {
            int n = e == 'x' ? 2 : 4;
            uint32_t cp = 0;
            bool ok = true;
            if (e == 'u' && peek() == '{') {
                // \u{XXXXX}
                size_t k = 1;
                cp = 0;
                while (hexValue(peek(k)) >= 0 && k < 8) cp = cp * 16 + uint32_t(hexValue(peek(k++)));
                if (peek(k) != '}' || k == 1 || cp > 0x10FFFF) ok = false;
                if (ok) {
                    for (size_t i = 0; i <= k; ++i) advance();
                    appendUtf8(out, cp);
                    break;
                }
            }
            for (int k = 0; k < n; ++k) {
                int h = hexValue(peek(k));
                if (h < 0) { ok = false; break; }
                cp = cp * 16 + uint32_t(h);
            }
            if (!ok) {
                out += e;   // not an escape: the letter itself
                break;
            }
            // The digits are consumed only now that they are known to be valid; after a failed
            // escape they are read again as ordinary characters.
            for (int k = 0; k < n; ++k) advance();
            // A surrogate pair written as two escapes becomes one code point.
            if (cp >= 0xD800 && cp < 0xDC00 && peek() == '\\' && peek(1) == 'u') {
                uint32_t lo = 0;
                bool okLo = true;
                for (int k = 0; k < 4; ++k) {
                    int h = hexValue(peek(2 + k));
                    if (h < 0) { okLo = false; break; }
                    lo = lo * 16 + uint32_t(h);
                }
                // Only a low surrogate is joined with the high one; any other escape is left for
                // the next round of the loop. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                if (okLo && lo >= 0xDC00 && lo < 0xE000) {
                    for (int k = 0; k < 6; ++k) advance();
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
            }
            // \x names a code point too, not a raw byte: \xE9 adds the two bytes C3 A9.
            appendUtf8(out, cp);
            break;
        }
        default: out += e; break;
        }
    }
    t.text = std::move(out);
}

// Stores the pattern with its escapes undecoded, and the letters after the closing slash as flags,
// which are not checked here. A slash inside square brackets does not end the pattern: /[/]+/g
// gives the text [/]+ and the flags g.
void Lexer::lexRegExp(Token& t) {
    t.kind = Tok::RegExp;
    advance();
    std::string body;
    bool inClass = false;
    for (;;) {
        if (atEnd() || peek() == '\n' || peek() == '\r') {
            error(t.loc, "A regular expression must be terminated before the line break.");
            t.text = body;
            return;
        }
        char c = peek();
        if (c == '\\') {
            body += c;
            advance();
            // The escaped character is copied without inspection, so \/ does not close the pattern
            // and \[ does not open a class. A line feed is left in place for the unterminated
            // check.
            if (!atEnd() && peek() != '\n') {
                body += peek();
                advance();
            }
            continue;
        }
        if (c == '[') inClass = true;
        else if (c == ']') inClass = false;
        else if (c == '/' && !inClass) {
            advance();
            break;
        }
        body += c;
        advance();
    }
    while (isIdentPart((unsigned char)peek())) {
        t.flags += peek();
        advance();
    }
    t.text = std::move(body);
}

// Captures the source of an embedded expression as raw text; it is not tokenised here. Returns
// false, with the error reported and no part added, if the input ends first.
bool Lexer::lexXmlExpr(Token& t, XmlPart::Kind kind) {
    // at '{': capture the balanced source up to the matching '}'
    SourceLoc open = loc();
    advance();
    XmlPart part;
    part.kind = kind;
    part.loc = loc();
    int depth = 1;
    size_t start = pos_;
    while (!atEnd()) {
        char c = peek();
        if (c == '"' || c == '\'') {
            char q = c;
            advance();
            while (!atEnd() && peek() != q && peek() != '\n') {
                // Quoted text is skipped so that a brace inside it does not change the depth; the
                // extra step keeps an escaped quote from ending it.
                if (peek() == '\\') advance();
                advance();
            }
            advance();
            continue;
        }
        if (c == '{') ++depth;
        // The opening brace already counts as depth 1. In {a{b}c} the inner pair goes to 2 and
        // back to 1, and the last brace reaches 0 and stops the loop before it is consumed, which
        // keeps it out of the part's text.
        if (c == '}' && --depth == 0) break;
        advance();
    }
    if (atEnd()) {
        error(open, "Unterminated expression in XML literal.");
        return false;
    }
    part.text = std::string(src_.substr(start, pos_ - start));
    advance();
    t.xml.push_back(std::move(part));
    return true;
}

// Splits an XML literal into parts in source order: raw markup as Text, and each {expression} as a
// part of its own. <a b={x}/> becomes Text "<a b=", AttrValue "x" and Text "/>". The literal ends
// when the element depth is back at zero.
void Lexer::lexXml(Token& t) {
    t.kind = Tok::Xml;
    std::string text;
    SourceLoc textLoc = loc();
    // Must run before an expression part is added, or the markup in front of it would end up
    // behind it. Empty text yields no part.
    auto flush = [&] {
        if (!text.empty()) {
            XmlPart p;
            p.kind = XmlPart::Text;
            p.text = std::move(text);
            p.loc = textLoc;
            t.xml.push_back(std::move(p));
            text.clear();
        }
    };
    auto take = [&] {
        if (text.empty()) textLoc = loc();
        text += peek();
        advance();
    };
    auto takeUntil = [&](const char* end) {
        size_t n = std::strlen(end);
        while (!atEnd() && src_.compare(pos_, n, end) != 0) take();
        for (size_t i = 0; i < n && !atEnd(); ++i) take();
    };
    int depth = 0;
    bool failed = false;
    do {
        if (atEnd()) {
            error(t.loc, "Unterminated XML literal.");
            failed = true;
            break;
        }
        char c = peek();
        if (c == '<') {
            if (src_.compare(pos_, 4, "<!--") == 0) {
                takeUntil("-->");
                // In a do loop, continue goes to the depth test. A comment, CDATA section or
                // processing instruction met at depth 0 is therefore a complete literal by itself,
                // while inside an element the scan goes on.
                continue;
            }
            if (src_.compare(pos_, 9, "<![CDATA[") == 0) {
                takeUntil("]]>");
                continue;
            }
            if (peek(1) == '?') {
                takeUntil("?>");
                continue;
            }
            bool closing = peek(1) == '/';
            take();
            if (closing) take();
            // tag: names, attributes, embedded expressions, quoted values
            bool selfClosed = false;
            for (;;) {
                if (atEnd()) break;
                char d = peek();
                if (d == '{') {
                    // an expression right after '=' is an attribute value
                    size_t k = text.size();
                    while (k > 0 && (text[k - 1] == ' ' || text[k - 1] == '\t' || text[k - 1] == '\n')) --k;
                    // This has to be worked out before flush, which empties the text being looked
                    // at. Expressions elsewhere in a tag, as in <{n}>, become Name parts.
                    bool value = k > 0 && text[k - 1] == '=';
                    flush();
                    if (!lexXmlExpr(t, value ? XmlPart::AttrValue : XmlPart::Name)) {
                        failed = true;
                        break;
                    }
                    continue;
                }
                if (d == '"' || d == '\'') {
                    // Inside a quoted value '>', "/>" and '{' are plain characters.
                    take();
                    while (!atEnd() && peek() != d) take();
                    if (!atEnd()) take();
                    continue;
                }
                if (d == '/' && peek(1) == '>') {
                    take();
                    take();
                    selfClosed = true;
                    break;
                }
                if (d == '>') {
                    take();
                    break;
                }
                take();
            }
            if (failed) break;
            // The input may end right behind a complete tag, so the end alone is no error here;
            // the last character taken has to be something other than '>'.
            if (atEnd() && !selfClosed && (text.empty() || text.back() != '>')) {
                error(t.loc, "Unterminated XML literal.");
                failed = true;
                break;
            }
            // <a><b/></a> runs through the depths 1, 1, 0. Tag names are not compared, so the
            // count alone decides where the literal ends.
            if (closing) --depth;
            else if (!selfClosed) ++depth;
            continue;
        }
        if (c == '{') {
            flush();
            if (!lexXmlExpr(t, XmlPart::Content)) {
                failed = true;
                break;
            }
            continue;
        }
        // Character data between tags; quotes have no special meaning here, so the apostrophe in
        // <a>it's</a> is harmless.
        take();
    } while (depth > 0);
    flush();
    // The parts collected before the failure stay in the token.
    if (failed) t.kind = Tok::Error;
}

// Takes the first table entry that matches at the current position, so an entry must stand before
// any shorter one that is its prefix: with ">" ahead of ">>=", the longer operator would never be
// found. The match ignores context, and the ">>" closing a.<b.<c>> comes out as a single Tok::Shr.
void Lexer::lexPunct(Token& t) {
    struct P {
        const char* text;
        Tok kind;
    };
    // longest first
    static const P table[] = {
        {">>>=", Tok::UShrAssign}, {"...", Tok::Ellipsis}, {"===", Tok::EqEqEq}, {"!==", Tok::NotEqEq},
        {">>>", Tok::UShr}, {"<<=", Tok::ShlAssign}, {">>=", Tok::ShrAssign}, {"&&=", Tok::AmpAmpAssign},
        {"||=", Tok::PipePipeAssign}, {"::", Tok::ColonColon}, {"..", Tok::DotDot}, {".<", Tok::DotLt},
        {".(", Tok::DotLParen}, {"++", Tok::PlusPlus}, {"--", Tok::MinusMinus}, {"<=", Tok::Le},
        {">=", Tok::Ge}, {"==", Tok::EqEq}, {"!=", Tok::NotEq}, {"&&", Tok::AmpAmp}, {"||", Tok::PipePipe},
        {"<<", Tok::Shl}, {">>", Tok::Shr}, {"+=", Tok::PlusAssign}, {"-=", Tok::MinusAssign},
        {"*=", Tok::StarAssign}, {"/=", Tok::SlashAssign}, {"%=", Tok::PercentAssign}, {"&=", Tok::AmpAssign},
        {"|=", Tok::PipeAssign}, {"^=", Tok::CaretAssign}, {"(", Tok::LParen}, {")", Tok::RParen},
        {"[", Tok::LBracket}, {"]", Tok::RBracket}, {"{", Tok::LBrace}, {"}", Tok::RBrace},
        {";", Tok::Semicolon}, {",", Tok::Comma}, {":", Tok::Colon}, {"?", Tok::Question}, {".", Tok::Dot},
        {"@", Tok::At}, {"+", Tok::Plus}, {"-", Tok::Minus}, {"*", Tok::Star}, {"/", Tok::Slash},
        {"%", Tok::Percent}, {"<", Tok::Lt}, {">", Tok::Gt}, {"&", Tok::Amp}, {"|", Tok::Pipe},
        {"^", Tok::Caret}, {"~", Tok::Tilde}, {"!", Tok::Bang}, {"=", Tok::Assign},
    };
    for (const auto& p : table) {
        size_t n = std::strlen(p.text);
        if (src_.compare(pos_, n, p.text) == 0) {
            for (size_t i = 0; i < n; ++i) advance();
            t.kind = p.kind;
            return;
        }
    }
    unsigned char c = (unsigned char)peek();
    // Consuming the unknown character guarantees progress. Bytes from 0x80 up do not get here, as
    // next treats them as identifier starts, so the hex form serves control characters and 0x7F.
    advance();
    t.kind = Tok::Error;
    char buf[32];
    if (c >= 0x20 && c < 0x7F) std::snprintf(buf, sizeof buf, "Unexpected character '%c'.", c);
    else std::snprintf(buf, sizeof buf, "Unexpected character 0x%02X.", c);
    error(t.loc, buf);
}

} // namespace qelc
