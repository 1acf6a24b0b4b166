// Lexer of the script language. Whether "/" starts a regular expression and
// "<" an XML literal is decided by the previous token (an operand ends an
// expression; anything else means an operand may follow).
#pragma once

#include "tools/qelc/Token.h"

#include <string>
#include <string_view>

namespace qelc {

class Lexer {
public:
    Lexer(std::string_view src, const std::string& file, Diagnostics& diags, SourceLoc start = {1, 1});

    Token next();

    const std::string& file() const { return file_; }

private:
    char peek(size_t k = 0) const { return pos_ + k < src_.size() ? src_[pos_ + k] : '\0'; }
    bool atEnd() const { return pos_ >= src_.size(); }
    void advance();
    SourceLoc loc() const { return {line_, col_}; }
    void error(SourceLoc at, const std::string& msg);
    bool skipSpaceAndComments();   // returns whether a line break was crossed
    bool operandEnded() const;

    void lexNumber(Token& t);
    void lexString(Token& t, char quote);
    void lexRegExp(Token& t);
    void lexXml(Token& t);
    bool lexXmlExpr(Token& t, XmlPart::Kind kind);
    void xmlText(Token& t, std::string& text, SourceLoc& textLoc);
    void lexPunct(Token& t);

    std::string_view src_;
    std::string file_;
    Diagnostics& diags_;
    size_t pos_ = 0;
    int line_;
    int col_;
    Tok last_ = Tok::Eof;
    bool sawToken_ = false;
};

bool isIdentStart(unsigned char c);
bool isIdentPart(unsigned char c);
void appendUtf8(std::string& out, uint32_t cp);

} // namespace qelc
