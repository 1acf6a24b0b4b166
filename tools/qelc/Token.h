// Tokens of the script language.
#pragma once

#include "tools/qelc/Diagnostics.h"

#include <string>
#include <vector>

namespace qelc {

enum class Tok {
    Eof,
    Error,
    Identifier,
    Number,
    String,
    RegExp,
    Xml,
    // reserved words
    KwAs, KwBreak, KwCase, KwCatch, KwClass, KwConst, KwContinue, KwDefault, KwDelete,
    KwDo, KwElse, KwExtends, KwFalse, KwFinally, KwFor, KwFunction, KwIf, KwImplements,
    KwImport, KwIn, KwInstanceof, KwInterface, KwInternal, KwIs, KwNew, KwNull, KwPackage,
    KwPrivate, KwProtected, KwPublic, KwReturn, KwSuper, KwSwitch, KwThis, KwThrow, KwTrue,
    KwTry, KwTypeof, KwUse, KwVar, KwVoid, KwWhile, KwWith,
    // punctuators
    LParen, RParen, LBracket, RBracket, LBrace, RBrace, Semicolon, Comma, Colon, ColonColon,
    Question, Dot, DotDot, Ellipsis, DotLt, DotLParen, At,
    Plus, Minus, Star, Slash, Percent, PlusPlus, MinusMinus,
    Lt, Gt, Le, Ge, EqEq, NotEq, EqEqEq, NotEqEq,
    Amp, Pipe, Caret, Tilde, Bang, AmpAmp, PipePipe, Shl, Shr, UShr,
    Assign, PlusAssign, MinusAssign, StarAssign, SlashAssign, PercentAssign,
    ShlAssign, ShrAssign, UShrAssign, AmpAssign, PipeAssign, CaretAssign,
    AmpAmpAssign, PipePipeAssign,
};

const char* tokName(Tok t);

// One piece of an XML literal: literal text, or the source of an embedded
// expression in braces (parsed separately with its own position).
struct XmlPart {
    enum Kind { Text, Content, AttrValue, Name };
    Kind kind = Text;
    std::string text;
    SourceLoc loc;
};

struct Token {
    Tok kind = Tok::Eof;
    SourceLoc loc;
    bool newlineBefore = false;
    bool integral = false;        // Number: written without fraction or exponent
    double number = 0;
    std::string text;             // identifier name, string value, regexp body
    std::string flags;            // regexp flags
    std::vector<XmlPart> xml;     // Xml
};

} // namespace qelc
