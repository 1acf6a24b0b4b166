/*
 * Turns source text into an arena-allocated syntax tree by recursive descent, pulling tokens from
 * the lexer on demand through a lookahead queue. parseFile runs the directive loop; parseDirective
 * peels off metadata and attributes, dispatches definitions and hands the rest to parseStatement,
 * which reaches expressions through parseExpr and a ladder of precedence levels ending in
 * parsePrimary. Errors go to the shared Diagnostics while parsing continues on partial nodes, and
 * the directive and block loops compare the error count before and after an item to decide whether
 * to resynchronise. depth_ and tooDeep_ bound nesting, also across the sub-parsers used for XML.
 */
#include "tools/qelc/Parser.h"

#include <algorithm>

namespace qelc {

// Enters one nesting level. Level kMaxDepth itself is still allowed and the next one leaves ok
// false, so the holder must test ok before it recurses. tooDeep_ limits the report to the first
// overflow.
Parser::DepthGuard::DepthGuard(Parser& parser) : p(parser) {
    ok = ++p.depth_ <= kMaxDepth;
    if (!ok && !p.tooDeep_) {
        p.errorAt(p.cur().loc, "Nesting is too deep.");
        p.tooDeep_ = true;
    }
}

// start is the position handed to the lexer, which lets parseXml parse an embedded fragment with
// that fragment's own location.
Parser::Parser(AstArena& arena, std::string_view src, const std::string& file, Diagnostics& diags,
               SourceLoc start)
    : arena_(arena), file_(file), diags_(diags), lexer_(src, file, diags, start) {}

// Lexes just enough tokens for index k to exist. Once Eof is queued the lexer is not called again
// and a farther index yields that Eof: with x and Eof queued, peekTok(5) returns Eof. The
// reference points into the queue and dies when take() pops the token, so code that needs it later
// copies it.
const Token& Parser::peekTok(size_t k) {
    while (ahead_.size() <= k) {
        if (!ahead_.empty() && ahead_.back().kind == Tok::Eof) return ahead_.back();
        ahead_.push_back(lexer_.next());
    }
    return ahead_[k];
}

Token Parser::take() {
    Token t = cur();
    // Eof is never popped, so taking at the end is harmless but makes no progress; loops that skip
    // tokens must test for Eof themselves.
    if (t.kind != Tok::Eof) ahead_.pop_front();
    lastEnd_ = t.loc;
    return t;
}

// A false result consumes nothing, so callers can try one alternative after another.
bool Parser::accept(Tok k) {
    if (!is(k)) return false;
    take();
    return true;
}

// A muted message does not reach diags_, so the error count stays the same. That is why the
// directive and block loops test tooDeep_ as well as the count.
void Parser::errorAt(SourceLoc loc, const std::string& msg) {
    // after the nesting limit only that one report: the rest would be its echoes
    if (tooDeep_ && msg != "Nesting is too deep." && msg != "Expression is too complex.") return;
    diags_.error(file_, loc, msg);
}

std::string Parser::describe(const Token& t) {
    switch (t.kind) {
    case Tok::Identifier: return t.text;
    case Tok::Number: return "number";
    case Tok::String: return "string";
    case Tok::Eof: return "end of program";
    default: return tokName(t.kind);
    }
}

// Moves the position only when it meets an Error token. On any other token it just reports, and
// the caller has to advance or leave the loop.
void Parser::syntaxExpecting(const char* what) {
    if (cur().kind == Tok::Error) {
        take();   // the lexer already reported it
        return;
    }
    errorAt(cur().loc, std::string("Syntax error: expecting ") + what + " before " + describe(cur()) + ".");
}

// On a mismatch the wanted token is reported and then treated as if it had been there, which is
// why many callers ignore the result. Those that test it would otherwise parse a body that has no
// opening brace.
bool Parser::expect(Tok k) {
    if (accept(k)) return true;
    syntaxExpecting(tokName(k));
    return false;
}

// A closing brace, the end of input or a line break before the next token stands in for the
// semicolon. Two statements on one line, as in "a = 1 b = 2", are therefore reported at b.
void Parser::expectSemicolon() {
    if (accept(Tok::Semicolon)) return;
    if (is(Tok::RBrace) || is(Tok::Eof) || cur().newlineBefore) return;
    syntaxExpecting("semicolon");
}

// Relies on the keyword enumerators from KwAs to KwWith being contiguous in Tok; a keyword placed
// outside that range would not be usable as a name.
bool Parser::identLike(const Token& t) const {
    return t.kind == Tok::Identifier || (t.kind >= Tok::KwAs && t.kind <= Tok::KwWith);
}

// Accepts keywords as names and returns their spelling from tokName. On failure it reports and
// returns an empty string, so the caller carries on with an unnamed node.
std::string Parser::identName() {
    if (identLike(cur())) {
        Token t = take();
        return t.kind == Tok::Identifier ? t.text : std::string(tokName(t.kind));
    }
    syntaxExpecting("identifier");
    return std::string();
}

// The arena owns the node, so the pointers in the tree own nothing and can be dropped or
// overwritten freely.
Expr* Parser::newExpr(ExprKind k, SourceLoc loc) {
    Expr* e = arena_.make<Expr>();
    e->kind = k;
    e->loc = loc;
    return e;
}

// Sets depth to one more than the deepest child, so children must be attached before the call.
// With leaves at depth 1, a + b gets 2 and a + b + c gets 3. This catches trees that grow in a
// loop, such as long operator or member chains, which add no recursion for DepthGuard to count.
Expr* Parser::finish(Expr* e) {
    int d = 0;
    for (Expr* x : {e->a, e->b, e->c, e->qual})
        if (x) d = std::max(d, x->depth);
    for (Expr* x : e->list)
        if (x) d = std::max(d, x->depth);
    e->depth = d + 1;
    if (e->depth > kMaxDepth * 2 && !tooDeep_) {
        errorAt(e->loc, "Expression is too complex.");
        tooDeep_ = true;
    }
    // Tested apart from the report because tooDeep_ may already be set, and an oversized node must
    // be cut down even then. Resetting depth to 1 keeps the parents from exceeding the limit in
    // turn.
    if (e->depth > kMaxDepth * 2) {
        // keep the tree shallow after the error
        e->a = e->b = e->c = nullptr;
        e->list.clear();
        e->kind = ExprKind::Null;
        e->depth = 1;
    }
    return e;
}

Stmt* Parser::newStmt(StmtKind k, SourceLoc loc) {
    Stmt* s = arena_.make<Stmt>();
    s->kind = k;
    s->loc = loc;
    return s;
}

// ---------------------------------------------------------------- directives

SourceFile Parser::parseFile() {
    SourceFile f;
    f.path = file_;
    // With both flags false only Eof ends the list, as there is no enclosing brace to return to.
    parseDirectives(f.items, false, false);
    return f;
}

// The whole input must be one expression, so leftover tokens are reported. parseXml uses this for
// the embedded expressions.
Expr* Parser::parseStandaloneExpr() {
    Expr* e = parseExpr();
    if (!is(Tok::Eof)) syntaxExpecting("end of expression");
    return e;
}

// Collects items until Eof or, inside a package or class, the closing brace, which is left for the
// caller to consume. Null results from parseDirective are skipped, so out holds no null entries.
void Parser::parseDirectives(std::vector<Stmt*>& out, bool inPackage, bool inClass) {
    bool nested = inPackage || inClass;
    for (;;) {
        if (is(Tok::Eof)) {
            if (nested) syntaxExpecting("}");
            return;
        }
        if (nested && is(Tok::RBrace)) return;
        // Draining the input leaves the enclosing loops facing Eof, so they end too and do not go
        // on parsing the rest.
        if (diags_.full() || tooDeep_) {
            while (!is(Tok::Eof)) take();
            return;
        }
        // The error count tells whether the item failed; the saved position and kind tell whether
        // it consumed anything. The two are checked separately below.
        size_t before = diags_.count();
        SourceLoc at = cur().loc;
        Token first = cur();
        Stmt* s = parseDirective(inClass);
        if (s) out.push_back(s);
        // In "var 5 = 2; f();" the errors are raised at 5, the tokens up to the semicolon are
        // skipped and f() is parsed normally. A closing brace at top level closes nothing and is
        // dropped, while a nested one must stay to end the enclosing body.
        if (diags_.count() != before) {
            // recover: skip to a likely statement boundary
            while (!is(Tok::Eof) && !is(Tok::Semicolon) && !is(Tok::RBrace) && !cur().newlineBefore) take();
            accept(Tok::Semicolon);
            if (is(Tok::RBrace) && !nested) take();
        }
        // If the item consumed nothing, one token is dropped, or the loop would meet the same
        // token forever. Eof is exempt because take() cannot move past it.
        if (cur().loc.line == at.line && cur().loc.col == at.col && cur().kind == first.kind && !is(Tok::Eof)) {
            if (nested && is(Tok::RBrace)) return;
            take();   // always make progress
        }
    }
}

// An identifier can start either an attribute list or an ordinary expression, so this looks ahead
// without consuming. It answers yes only if at least one attribute word leads up to a definition:
// "static ns1 function f" succeeds at the third token, "foo = 1" fails at the second and a bare
// "var x" at the first.
bool Parser::atAttributeStart() {
    auto isDefKw = [](Tok k) {
        return k == Tok::KwVar || k == Tok::KwConst || k == Tok::KwFunction || k == Tok::KwClass ||
               k == Tok::KwInterface;
    };
    auto isAttrWord = [](const Token& t) {
        if (t.kind == Tok::KwPublic || t.kind == Tok::KwPrivate || t.kind == Tok::KwProtected ||
            t.kind == Tok::KwInternal)
            return true;
        return t.kind == Tok::Identifier;
    };
    // Scan a run of attribute words ending at a definition keyword.
    for (size_t k = 0; k < 16; ++k) {
        const Token& t = peekTok(k);
        if (isDefKw(t.kind)) return k > 0;
        // namespace is a plain identifier to the lexer, so it counts as a definition keyword only
        // when a name follows it.
        if (t.kind == Tok::Identifier && t.text == "namespace" && k > 0 && peekTok(k + 1).kind == Tok::Identifier)
            return true;
        if (!isAttrWord(t)) return false;
        // A line break between two identifiers ends a statement, so foo, bar and "var x" on three
        // lines are not one attribute run. After a keyword such as public the run may continue on
        // the next line.
        if (k > 0 && t.newlineBefore && t.kind == Tok::Identifier && peekTok(k - 1).kind == Tok::Identifier)
            return false;
        // "public::x" is a qualified name, not an attribute
        if (peekTok(k + 1).kind == Tok::ColonColon) return false;
    }
    return false;
}

// The three-token lookahead separates metadata from a statement that starts with an array literal
// such as [1, 2], which is left untouched.
void Parser::parseMetadata(Attrs& attrs) {
    // [Name] or [Name(key="v", "v2", key=ident)]
    while (is(Tok::LBracket) && peekTok(1).kind == Tok::Identifier &&
           (peekTok(2).kind == Tok::RBracket || peekTok(2).kind == Tok::LParen)) {
        take();
        qelc::Metadata m;
        m.loc = cur().loc;
        m.name = take().text;
        if (accept(Tok::LParen)) {
            while (!is(Tok::RParen) && !is(Tok::Eof)) {
                // A value without a key keeps an empty key. [Name(key="v", "v2")] stores the pairs
                // (key, v) and (empty, v2) in source order.
                std::string key, value;
                if (identLike(cur()) && peekTok(1).kind == Tok::Assign) {
                    key = identName();
                    take();
                }
                if (is(Tok::String)) value = take().text;
                else if (identLike(cur())) value = identName();
                else if (is(Tok::Number)) {
                    Token n = take();
                    char buf[64];
                    // 17 significant digits are enough to get the same double back from the text,
                    // at the price of forms like 0.10000000000000001 for 0.1.
                    std::snprintf(buf, sizeof buf, "%.17g", n.number);
                    value = buf;
                } else {
                    syntaxExpecting("metadata value");
                    break;
                }
                m.values.emplace_back(std::move(key), std::move(value));
                if (!accept(Tok::Comma)) break;
            }
            expect(Tok::RParen);
        }
        expect(Tok::RBracket);
        attrs.meta.push_back(std::move(m));
    }
}

// Call only after atAttributeStart has said yes, because any unknown identifier is taken as a user
// namespace. Flags are only collected here: repeating one has no effect, and public with private
// sets both. A second user namespace is reported and replaces the first.
void Parser::parseAttributes(Attrs& attrs) {
    attrs.loc = cur().loc;
    while (!is(Tok::Eof)) {
        Tok k = cur().kind;
        if (k == Tok::KwPublic) attrs.isPublic = true;
        else if (k == Tok::KwPrivate) attrs.isPrivate = true;
        else if (k == Tok::KwProtected) attrs.isProtected = true;
        else if (k == Tok::KwInternal) attrs.isInternal = true;
        else if (k == Tok::Identifier) {
            // w refers into the queued token, so it must not be used after the take() at the end
            // of the loop.
            const std::string& w = cur().text;
            // Must come before the fallback below, which would otherwise record the word namespace
            // as a user namespace.
            if (w == "namespace" && peekTok(1).kind == Tok::Identifier) return;
            if (w == "static") attrs.isStatic = true;
            else if (w == "final") attrs.isFinal = true;
            else if (w == "override") attrs.isOverride = true;
            else if (w == "dynamic") attrs.isDynamic = true;
            else if (w == "native") attrs.isNative = true;
            else {
                if (!attrs.userNs.empty()) errorAt(cur().loc, "Only one namespace attribute may be used per definition.");
                attrs.userNs = w;
                attrs.userNsLoc = cur().loc;
            }
        } else {
            return;
        }
        take();
    }
}

// Parses one definition or statement with its leading metadata and attributes. Null means that
// nothing usable was built, for instance past the nesting limit or when attributes have no
// definition after them, so callers must check before storing the result.
Stmt* Parser::parseDirective(bool inClass) {
    DepthGuard g(*this);
    if (!g.ok) return nullptr;
    Attrs attrs;
    bool hasMeta = false;
    if (is(Tok::LBracket)) {
        parseMetadata(attrs);
        hasMeta = !attrs.meta.empty();
    }
    // The lookahead has to come first: parseAttributes would swallow foo in "foo = 1" as a user
    // namespace.
    if (atAttributeStart()) parseAttributes(attrs);
    else if (hasMeta) attrs.loc = cur().loc;
    // Once this is true only a definition may follow. The cases below that parse something else
    // are skipped or fall through to the report after the switch.
    bool hasAttrs = hasMeta || attrs.isPublic || attrs.isPrivate || attrs.isProtected || attrs.isInternal ||
                    attrs.isStatic || attrs.isFinal || attrs.isOverride || attrs.isDynamic || attrs.isNative ||
                    !attrs.userNs.empty();
    switch (cur().kind) {
    case Tok::KwVar:
    case Tok::KwConst: {
        Stmt* s = parseVar(attrs, false);
        expectSemicolon();
        return s;
    }
    case Tok::KwFunction:
        // Without a name, attributes or a surrounding class, "function (" starts an expression,
        // and parseStatement takes it down that path. In a class it goes on to parseFunctionStmt,
        // which reports the missing name.
        if (!hasAttrs && !inClass && peekTok(1).kind == Tok::LParen) break;   // function expression statement
        return parseFunctionStmt(attrs, inClass);
    case Tok::KwClass: return parseClass(attrs, false);
    case Tok::KwInterface: return parseClass(attrs, true);
    case Tok::KwPackage:
        if (hasAttrs) errorAt(cur().loc, "Attributes are not allowed on package definitions.");
        return parsePackage();
    case Tok::KwImport: return parseImport();
    case Tok::KwUse:
        if (peekTok(1).kind == Tok::Identifier && peekTok(1).text == "namespace") {
            Stmt* s = newStmt(StmtKind::UseNamespace, take().loc);
            take();
            s->e1 = parseExpr();
            while (accept(Tok::Comma)) {
                Stmt* more = newStmt(StmtKind::UseNamespace, s->loc);
                more->e1 = parseAssign();
                s->list.push_back(more);
            }
            expectSemicolon();
            return s;
        }
        break;
    // namespace and include are ordinary identifiers unless the next token fits. In "namespace =
    // 3" the next token is an assignment, so the line falls through and is parsed as an
    // expression.
    case Tok::Identifier:
        if (cur().text == "namespace" && peekTok(1).kind == Tok::Identifier) return parseNamespaceDef(attrs);
        if (cur().text == "include" && peekTok(1).kind == Tok::String && !hasAttrs) {
            Stmt* s = newStmt(StmtKind::Include, take().loc);
            s->name = take().text;
            expectSemicolon();
            return s;
        }
        break;
    default: break;
    }
    if (hasAttrs) {
        syntaxExpecting("a definition");
        return nullptr;
    }
    if (inClass && is(Tok::RBrace)) return nullptr;
    return parseStatement();
}

// The package name is optional and stays empty when absent. Without an opening brace the node is
// returned with no contents.
Stmt* Parser::parsePackage() {
    Stmt* s = newStmt(StmtKind::Package, take().loc);
    if (identLike(cur())) s->name = parseDottedName();
    if (!expect(Tok::LBrace)) return s;
    parseDirectives(s->list, true, false);
    expect(Tok::RBrace);
    return s;
}

Stmt* Parser::parseImport() {
    Stmt* s = newStmt(StmtKind::Import, take().loc);
    std::string name = identName();
    while (accept(Tok::Dot)) {
        // The star ends the name, so "import a.b.*" yields the name a.b.* and a further dot is
        // left for expectSemicolon to report.
        if (accept(Tok::Star)) {
            name += ".*";
            break;
        }
        name += "." + identName();
    }
    s->name = name;
    expectSemicolon();
    return s;
}

// Consumes a dot only when a name follows, so a trailing dot stays queued for the caller.
// parseImport does not use it because it must also accept a star after the dot.
std::string Parser::parseDottedName() {
    std::string name = identName();
    while (is(Tok::Dot) && identLike(peekTok(1))) {
        take();
        name += "." + identName();
    }
    return name;
}

// Never returns null. Past the nesting limit or on a syntax error the result is marked any, the
// same as an explicit star, so callers can store it unchecked.
TypeRef* Parser::parseTypeRef() {
    DepthGuard g(*this);
    TypeRef* t = arena_.make<TypeRef>();
    t->loc = cur().loc;
    if (!g.ok) {
        t->any = true;
        return t;
    }
    if (accept(Tok::Star)) {
        t->any = true;
        return t;
    }
    if (accept(Tok::KwVoid)) {
        t->isVoid = true;
        return t;
    }
    if (!identLike(cur())) {
        syntaxExpecting("a type");
        t->any = true;
        return t;
    }
    t->name = parseDottedName();
    if (accept(Tok::DotLt)) {
        t->params.push_back(parseTypeRef());
        // split ">>" and ">>>" closing nested type arguments
        if (is(Tok::Shr) || is(Tok::UShr) || is(Tok::Ge) || is(Tok::ShrAssign) || is(Tok::UShrAssign)) {
            // The lexer joins closing brackets into one operator token, so one ">" is cut off in
            // place and the rest stays queued. In Vector.<Vector.<int>> the inner call turns ">>"
            // into ">", which the outer call then finds as its own bracket. In "var
            // v:Vector.<int>= x" the ">=" becomes "=", which parseVar reads as the start of the
            // initialiser. The column moves by one to match the remaining text.
            Token& f = ahead_.front();
            f.kind = f.kind == Tok::Shr ? Tok::Gt : f.kind == Tok::UShr ? Tok::Shr
                   : f.kind == Tok::Ge ? Tok::Assign : f.kind == Tok::ShrAssign ? Tok::Ge : Tok::ShrAssign;
            f.loc.col += 1;
        } else {
            expect(Tok::Gt);
        }
    }
    return t;
}

// The current token must be var or const, as its kind decides isConst. The terminator is left to
// the caller because for-loops use this too; they pass noIn so that an initialiser does not
// swallow the in of the loop header. On a bad name the variables read so far are kept.
Stmt* Parser::parseVar(Attrs attrs, bool noIn) {
    Stmt* s = newStmt(StmtKind::Var, cur().loc);
    s->isConst = take().kind == Tok::KwConst;
    s->attrs = std::move(attrs);
    do {
        VarDecl d;
        d.loc = cur().loc;
        if (cur().kind != Tok::Identifier) {
            syntaxExpecting("identifier");
            return s;
        }
        d.name = take().text;
        if (accept(Tok::Colon)) d.type = parseTypeRef();
        if (accept(Tok::Assign)) d.init = parseAssign(noIn);
        s->vars.push_back(d);
    } while (accept(Tok::Comma));
    return s;
}

Stmt* Parser::parseFunctionStmt(Attrs attrs, bool inClass) {
    SourceLoc loc = take().loc;
    FunctionNode* fn = parseFunctionRest(loc, std::move(attrs), true, inClass);
    Stmt* s = newStmt(StmtKind::Function, loc);
    s->fn = fn;
    return s;
}

// Parses what follows the function keyword, for definitions and function expressions alike.
// allowAccessor enables get and set and also makes a name mandatory. On a broken signature the
// partly filled node is returned, never null.
FunctionNode* Parser::parseFunctionRest(SourceLoc loc, Attrs attrs, bool allowAccessor, bool allowNoBody) {
    FunctionNode* fn = arena_.make<FunctionNode>();
    fn->loc = loc;
    fn->attrs = std::move(attrs);
    // get and set are accessors only when another name follows: "function get x()" is a getter,
    // while "function get()" defines a function named get.
    if (allowAccessor && is(Tok::Identifier) && (cur().text == "get" || cur().text == "set") &&
        identLike(peekTok(1))) {
        fn->kind = cur().text == "get" ? FnKind::Getter : FnKind::Setter;
        take();
    }
    if (identLike(cur())) {
        fn->loc = cur().loc;
        fn->name = identName();
    } else if (allowAccessor) {
        syntaxExpecting("identifier");
    }
    if (!expect(Tok::LParen)) return fn;
    while (!is(Tok::RParen) && !is(Tok::Eof)) {
        Param p;
        p.loc = cur().loc;
        if (accept(Tok::Ellipsis)) {
            p.rest = true;
            p.loc = cur().loc;
        }
        if (cur().kind != Tok::Identifier) {
            syntaxExpecting("identifier");
            return fn;
        }
        p.name = take().text;
        if (accept(Tok::Colon)) p.type = parseTypeRef();
        // A rest parameter takes no default value and must be last. The loop ends after it, so a
        // following "=" or comma is reported by the check for the closing parenthesis.
        if (!p.rest && accept(Tok::Assign)) p.def = parseAssign();
        fn->params.push_back(p);
        if (p.rest) break;
        if (!accept(Tok::Comma)) break;
    }
    expect(Tok::RParen);
    if (accept(Tok::Colon)) fn->ret = parseTypeRef();
    // A missing body is accepted for class and interface members and for native functions. This
    // code does not tell a class member from an interface member here.
    if (is(Tok::LBrace)) {
        fn->body = parseBlock();
    } else if (allowNoBody || fn->attrs.isNative) {
        expectSemicolon();
    } else {
        syntaxExpecting("{");
    }
    return fn;
}

// Handles classes and interfaces, with the keyword as the current token. A missing name or opening
// brace returns the node as far as it was filled.
Stmt* Parser::parseClass(Attrs attrs, bool isInterface) {
    Stmt* s = newStmt(StmtKind::Class, take().loc);
    ClassNode* c = arena_.make<ClassNode>();
    s->cls = c;
    c->isInterface = isInterface;
    c->attrs = std::move(attrs);
    c->loc = cur().loc;
    if (cur().kind != Tok::Identifier) {
        syntaxExpecting("identifier");
        return s;
    }
    c->name = take().text;
    // An interface may extend several others, and these go into interfaces with base left unset. A
    // class takes a single base and names its interfaces after implements, which is not accepted
    // on an interface.
    if (accept(Tok::KwExtends)) {
        if (isInterface) {
            do c->interfaces.push_back(parseTypeRef());
            while (accept(Tok::Comma));
        } else {
            c->base = parseTypeRef();
        }
    }
    if (!isInterface && accept(Tok::KwImplements)) {
        do c->interfaces.push_back(parseTypeRef());
        while (accept(Tok::Comma));
    }
    if (!expect(Tok::LBrace)) return s;
    parseDirectives(c->members, false, true);
    expect(Tok::RBrace);
    return s;
}

// The statement's location is moved from the keyword to the name. The value is optional and e1
// stays unset without it.
Stmt* Parser::parseNamespaceDef(Attrs attrs) {
    Stmt* s = newStmt(StmtKind::Namespace, take().loc);
    s->attrs = std::move(attrs);
    s->loc = cur().loc;
    s->name = take().text;
    if (accept(Tok::Assign)) s->e1 = parseAssign();
    expectSemicolon();
    return s;
}

// ---------------------------------------------------------------- statements

Stmt* Parser::parseBlock() {
    // Items go through parseDirective rather than parseStatement, so definitions with attributes
    // can also appear inside a block.
    Stmt* s = newStmt(StmtKind::Block, cur().loc);
    if (!expect(Tok::LBrace)) return s;
    DepthGuard g(*this);
    if (!g.ok) return s;
    while (!is(Tok::RBrace) && !is(Tok::Eof)) {
        // Leaves through the check for the closing brace below, whose message is muted when the
        // cause was the nesting limit.
        if (diags_.full() || tooDeep_) break;
        size_t before = diags_.count();
        // Has to be a copy, since the queued token is gone once the statement has been consumed.
        const Token start = cur();
        Stmt* st = parseDirective(false);
        if (st) s->list.push_back(st);
        // Same recovery as in parseDirectives, except that a closing brace is left alone because
        // it ends this block.
        if (diags_.count() != before) {
            while (!is(Tok::Eof) && !is(Tok::Semicolon) && !is(Tok::RBrace) && !cur().newlineBefore) take();
            accept(Tok::Semicolon);
        }
        if (cur().loc.line == start.loc.line && cur().loc.col == start.loc.col && !is(Tok::Eof) &&
            !is(Tok::RBrace))
            take();
    }
    expect(Tok::RBrace);
    return s;
}

// Can return null, but only after an error has been reported. Loop, if, with and label bodies
// store the result directly, so code that walks a tree with errors must expect a null body.
Stmt* Parser::parseStatement() {
    DepthGuard g(*this);
    if (!g.ok) return nullptr;
    SourceLoc loc = cur().loc;
    switch (cur().kind) {
    case Tok::LBrace: return parseBlock();
    case Tok::Semicolon: take(); return newStmt(StmtKind::Empty, loc);
    case Tok::KwVar:
    case Tok::KwConst: {
        Stmt* s = parseVar(Attrs{}, false);
        expectSemicolon();
        return s;
    }
    case Tok::KwIf: return parseIf();
    case Tok::KwWhile: {
        take();
        Stmt* s = newStmt(StmtKind::While, loc);
        expect(Tok::LParen);
        s->e1 = parseExpr();
        expect(Tok::RParen);
        s->body = parseStatement();
        return s;
    }
    case Tok::KwDo: {
        take();
        Stmt* s = newStmt(StmtKind::DoWhile, loc);
        s->body = parseStatement();
        expect(Tok::KwWhile);
        expect(Tok::LParen);
        s->e1 = parseExpr();
        expect(Tok::RParen);
        // The semicolon after a do-while is optional even on the same line, so "do f(); while (x)
        // g();" parses as two statements. expectSemicolon would report g here.
        accept(Tok::Semicolon);
        return s;
    }
    case Tok::KwFor: return parseFor();
    case Tok::KwSwitch: return parseSwitch();
    case Tok::KwTry: return parseTry();
    case Tok::KwBreak:
    case Tok::KwContinue: {
        bool isBreak = take().kind == Tok::KwBreak;
        Stmt* s = newStmt(isBreak ? StmtKind::Break : StmtKind::Continue, loc);
        // The label must be on the same line. With a line break after break, the name on the next
        // line starts a new statement.
        if (is(Tok::Identifier) && !cur().newlineBefore) s->name = take().text;
        expectSemicolon();
        return s;
    }
    case Tok::KwReturn: {
        take();
        Stmt* s = newStmt(StmtKind::Return, loc);
        // A line break ends the return, so an expression on the next line becomes a statement of
        // its own and e1 stays unset.
        if (!is(Tok::Semicolon) && !is(Tok::RBrace) && !is(Tok::Eof) && !cur().newlineBefore) s->e1 = parseExpr();
        expectSemicolon();
        return s;
    }
    case Tok::KwThrow: {
        take();
        Stmt* s = newStmt(StmtKind::Throw, loc);
        // throw needs an operand, so a line break cannot end it as it ends return. The operand is
        // still parsed after the report to keep the node filled.
        if (cur().newlineBefore) errorAt(cur().loc, "Syntax error: line break after throw.");
        s->e1 = parseExpr();
        expectSemicolon();
        return s;
    }
    case Tok::KwWith: {
        take();
        Stmt* s = newStmt(StmtKind::With, loc);
        expect(Tok::LParen);
        s->e1 = parseExpr();
        expect(Tok::RParen);
        s->body = parseStatement();
        return s;
    }
    case Tok::KwFunction:
        // With a parenthesis right after the keyword this is a function expression and is left to
        // the expression path at the end.
        if (peekTok(1).kind != Tok::LParen) return parseFunctionStmt(Attrs{}, false);
        break;
    case Tok::KwDefault:
        // xml and namespace are plain identifiers, so they are matched by text. A default not
        // followed by xml falls through to the expression parser, which reports it.
        if (peekTok(1).kind == Tok::Identifier && peekTok(1).text == "xml") {
            take();
            take();
            if (!(is(Tok::Identifier) && cur().text == "namespace")) {
                syntaxExpecting("namespace");
                return nullptr;
            }
            take();
            expect(Tok::Assign);
            Stmt* s = newStmt(StmtKind::DefaultXmlNamespace, loc);
            s->e1 = parseAssign();
            expectSemicolon();
            return s;
        }
        break;
    case Tok::Identifier:
        // Must be tested before the expression path, which would read the name as an expression
        // and then report the colon.
        if (peekTok(1).kind == Tok::Colon) {
            Stmt* s = newStmt(StmtKind::Label, loc);
            s->name = take().text;
            take();
            s->body = parseStatement();
            return s;
        }
        break;
    // Reached when a definition is the body of an if, a loop or a label. parseDirective handles
    // these four kinds itself without coming back here, so the two methods cannot call each other
    // endlessly.
    case Tok::KwClass:
    case Tok::KwInterface:
    case Tok::KwPackage:
    case Tok::KwImport:
        return parseDirective(false);
    default: break;
    }
    Stmt* s = newStmt(StmtKind::Expr, loc);
    s->e1 = parseExpr();
    expectSemicolon();
    return s;
}

Stmt* Parser::parseIf() {
    Stmt* s = newStmt(StmtKind::If, take().loc);
    expect(Tok::LParen);
    s->e1 = parseExpr();
    expect(Tok::RParen);
    s->body = parseStatement();
    // The inner call sees the else first, so in "if (a) if (b) x(); else y();" the else belongs to
    // the test of b.
    if (accept(Tok::KwElse)) s->elseBody = parseStatement();
    return s;
}

// The three loop forms share a header start, so the choice is made only after the first clause, by
// whether in follows. That clause is parsed with noIn, otherwise "x in o" would be consumed as one
// binary expression and the loop form would be lost.
Stmt* Parser::parseFor() {
    SourceLoc loc = take().loc;
    bool each = false;
    if (is(Tok::Identifier) && cur().text == "each") {
        take();
        each = true;
    }
    expect(Tok::LParen);
    Stmt* init = nullptr;
    Expr* initExpr = nullptr;
    if (is(Tok::KwVar) || is(Tok::KwConst)) {
        init = parseVar(Attrs{}, true);
    } else if (!is(Tok::Semicolon)) {
        initExpr = parseExpr(true);
    }
    if (accept(Tok::KwIn)) {
        // The loop target is in init when it is declared and in e2 when it is an existing
        // expression; e1 is the object being walked.
        Stmt* s = newStmt(each ? StmtKind::ForEach : StmtKind::ForIn, loc);
        s->init = init;
        s->e2 = initExpr;
        if (init && (init->vars.size() != 1 || init->vars[0].init))
            errorAt(init->loc, "Syntax error: a for-in loop declares exactly one variable.");
        s->e1 = parseExpr();
        expect(Tok::RParen);
        s->body = parseStatement();
        return s;
    }
    // After the report the header is read as an ordinary for loop.
    if (each) syntaxExpecting("in");
    Stmt* s = newStmt(StmtKind::For, loc);
    s->init = init;
    // A bare expression is wrapped in a statement so that init has one type for both forms and is
    // null only when the clause is empty.
    if (initExpr) {
        Stmt* es = newStmt(StmtKind::Expr, initExpr->loc);
        es->e1 = initExpr;
        s->init = es;
    }
    expect(Tok::Semicolon);
    // Either clause may be missing, so "for (;;)" leaves e2 and e3 unset.
    if (!is(Tok::Semicolon)) s->e2 = parseExpr();
    expect(Tok::Semicolon);
    if (!is(Tok::RParen)) s->e3 = parseExpr();
    expect(Tok::RParen);
    s->body = parseStatement();
    return s;
}

Stmt* Parser::parseSwitch() {
    Stmt* s = newStmt(StmtKind::Switch, take().loc);
    expect(Tok::LParen);
    s->e1 = parseExpr();
    expect(Tok::RParen);
    if (!expect(Tok::LBrace)) return s;
    bool sawDefault = false;
    while (!is(Tok::RBrace) && !is(Tok::Eof)) {
        Case c;
        c.loc = cur().loc;
        if (accept(Tok::KwCase)) {
            c.test = parseExpr();
        } else if (accept(Tok::KwDefault)) {
            if (sawDefault) errorAt(c.loc, "A switch statement may have only one default case.");
            sawDefault = true;
        } else {
            syntaxExpecting("case");
            return s;
        }
        expect(Tok::Colon);
        // The body may be empty: "case 1: case 2: f();" gives two cases, the first with no
        // statements. Fall-through is thus visible from the list order.
        while (!is(Tok::KwCase) && !is(Tok::KwDefault) && !is(Tok::RBrace) && !is(Tok::Eof)) {
            size_t before = diags_.count();
            const Token start = cur();
            Stmt* st = parseDirective(false);
            if (st) c.body.push_back(st);
            // An error gives up the rest of the switch. The case being read has not been stored
            // yet and is left out, and the changed error count makes the enclosing loop
            // resynchronise.
            if (diags_.count() != before || diags_.full()) return s;
            if (cur().loc.line == start.loc.line && cur().loc.col == start.loc.col) take();
        }
        s->cases.push_back(std::move(c));
    }
    expect(Tok::RBrace);
    return s;
}

// Any number of catch clauses may follow, each with a name and an optional type. The check that at
// least one catch or finally exists has to wait until both have been looked for.
Stmt* Parser::parseTry() {
    Stmt* s = newStmt(StmtKind::Try, take().loc);
    s->body = parseBlock();
    while (is(Tok::KwCatch)) {
        Catch c;
        c.loc = take().loc;
        expect(Tok::LParen);
        if (cur().kind == Tok::Identifier) c.name = take().text;
        else syntaxExpecting("identifier");
        if (accept(Tok::Colon)) c.type = parseTypeRef();
        expect(Tok::RParen);
        c.body = parseBlock();
        s->catches.push_back(c);
    }
    if (accept(Tok::KwFinally)) s->finallyBody = parseBlock();
    if (s->catches.empty() && !s->finallyBody) syntaxExpecting("catch or finally");
    return s;
}

// ---------------------------------------------------------------- expressions

Expr* Parser::parseExpr(bool noIn) {
    // A Comma node is made only once a comma is seen, and it holds all operands flat: "a, b, c" is
    // one node with three entries. Where commas separate items, as in arguments and literals, the
    // callers use parseAssign instead.
    Expr* e = parseAssign(noIn);
    if (!is(Tok::Comma)) return e;
    Expr* c = newExpr(ExprKind::Comma, e->loc);
    c->list.push_back(e);
    while (accept(Tok::Comma)) c->list.push_back(parseAssign(noIn));
    return finish(c);
}

static bool isAssignOp(Tok k) {
    switch (k) {
    case Tok::Assign: case Tok::PlusAssign: case Tok::MinusAssign: case Tok::StarAssign:
    case Tok::SlashAssign: case Tok::PercentAssign: case Tok::ShlAssign: case Tok::ShrAssign:
    case Tok::UShrAssign: case Tok::AmpAssign: case Tok::PipeAssign: case Tok::CaretAssign:
    case Tok::AmpAmpAssign: case Tok::PipePipeAssign:
        return true;
    default:
        return false;
    }
}

// Assignment groups to the right by recursion, so "a = b = c" becomes a = (b = c). The left side
// is parsed as a general expression first and checked as a target only when an operator follows.
Expr* Parser::parseAssign(bool noIn) {
    DepthGuard g(*this);
    // A Null node instead of a null pointer lets callers attach and inspect the result without a
    // test.
    if (!g.ok) return newExpr(ExprKind::Null, cur().loc);
    Expr* left = parseConditional(noIn);
    if (!isAssignOp(cur().kind)) return left;
    Token op = take();
    switch (left->kind) {
    case ExprKind::Ident: case ExprKind::Member: case ExprKind::Index: break;
    default:
        // After an earlier error a Null node is probably the placeholder of a failed operand, and
        // a second message would only echo the first. In a program without errors so far, "null =
        // 1" is still reported.
        if (!(left->kind == ExprKind::Null && left->depth == 1 && diags_.hasErrors()))
            errorAt(left->loc, "Invalid assignment target.");
    }
    Expr* e = newExpr(ExprKind::Assign, op.loc);
    e->op = op.kind;
    e->a = left;
    e->b = parseAssign(noIn);
    return finish(e);
}

Expr* Parser::parseConditional(bool noIn) {
    Expr* c = parseBinary(1, noIn);
    if (!is(Tok::Question)) return c;
    Expr* e = newExpr(ExprKind::Conditional, take().loc);
    e->a = c;
    // The middle operand is enclosed by "?" and ":", so in is allowed there even in a for header.
    // The last operand is open-ended and must keep noIn.
    e->b = parseAssign(false);
    expect(Tok::Colon);
    e->c = parseAssign(noIn);
    return finish(e);
}

// Higher numbers bind tighter and 0 means that the token ends a binary expression. noIn gives in
// the value 0, so a for header stops in front of it.
static int binaryPrec(Tok k, bool noIn) {
    switch (k) {
    case Tok::PipePipe: return 1;
    case Tok::AmpAmp: return 2;
    case Tok::Pipe: return 3;
    case Tok::Caret: return 4;
    case Tok::Amp: return 5;
    case Tok::EqEq: case Tok::NotEq: case Tok::EqEqEq: case Tok::NotEqEq: return 6;
    case Tok::Lt: case Tok::Gt: case Tok::Le: case Tok::Ge: case Tok::KwInstanceof: case Tok::KwIs:
    case Tok::KwAs:
        return 7;
    case Tok::KwIn: return noIn ? 0 : 7;
    case Tok::Shl: case Tok::Shr: case Tok::UShr: return 8;
    case Tok::Plus: case Tok::Minus: return 9;
    case Tok::Star: case Tok::Slash: case Tok::Percent: return 10;
    default: return 0;
    }
}

// Precedence climbing: consumes operators of level prec or higher, and asks for p + 1 on the right
// so that equal levels group to the left. In "1 + 2 * 3" the plus (9) requests level 10 and the
// star is taken into the right operand. In "8 - 3 - 2" the second minus (9) is below 10, so 8 - 3
// is built first.
Expr* Parser::parseBinary(int prec, bool noIn) {
    Expr* left = parseUnary();
    for (;;) {
        int p = binaryPrec(cur().kind, noIn);
        if (p == 0 || p < prec) return left;
        Token op = take();
        Expr* right;
        {
            // The inner scope keeps the extra level for the right operand only. A long flat chain
            // therefore does not use up nesting levels, and finish limits its depth instead.
            DepthGuard g(*this);
            if (!g.ok) return left;
            right = parseBinary(p + 1, noIn);
        }
        Expr* e = newExpr(ExprKind::Binary, op.loc);
        e->op = op.kind;
        e->a = left;
        e->b = right;
        left = finish(e);
    }
}

// Operands recurse into this method, so prefix operators stack from right to left and bind tighter
// than the binary ones: "-a * b" is (-a) * b.
Expr* Parser::parseUnary() {
    DepthGuard g(*this);
    if (!g.ok) return newExpr(ExprKind::Null, cur().loc);
    switch (cur().kind) {
    case Tok::KwDelete: case Tok::KwVoid: case Tok::KwTypeof: case Tok::Plus: case Tok::Minus:
    case Tok::Tilde: case Tok::Bang: {
        Token op = take();
        Expr* e = newExpr(ExprKind::Unary, op.loc);
        e->op = op.kind;
        e->a = parseUnary();
        return finish(e);
    }
    case Tok::PlusPlus: case Tok::MinusMinus: {
        Token op = take();
        Expr* e = newExpr(ExprKind::Prefix, op.loc);
        e->op = op.kind;
        e->a = parseUnary();
        // Only a name, a member or an index can be written back to. The node is still built after
        // the report so that parsing goes on.
        if (e->a->kind != ExprKind::Ident && e->a->kind != ExprKind::Member && e->a->kind != ExprKind::Index)
            errorAt(e->a->loc, "Invalid increment or decrement target.");
        return finish(e);
    }
    default: return parsePostfix();
    }
}

Expr* Parser::parsePostfix() {
    Expr* e = parseLeftHandSide();
    // An operator on a new line belongs to what follows: "a" and then "++b" on the next line are
    // two statements.
    if ((is(Tok::PlusPlus) || is(Tok::MinusMinus)) && !cur().newlineBefore) {
        Token op = take();
        if (e->kind != ExprKind::Ident && e->kind != ExprKind::Member && e->kind != ExprKind::Index)
            errorAt(e->loc, "Invalid increment or decrement target.");
        Expr* p = newExpr(ExprKind::Postfix, op.loc);
        p->op = op.kind;
        p->a = e;
        return finish(p);
    }
    return e;
}

// A new expression comes back with its own arguments already taken, so the suffixes read here
// apply to the created object, as in "new Foo().bar()".
Expr* Parser::parseLeftHandSide() {
    Expr* e = is(Tok::KwNew) ? parseNew() : parsePrimary();
    return parseMemberSuffixes(e, true);
}

Expr* Parser::parseNew() {
    SourceLoc loc = take().loc;
    DepthGuard g(*this);
    if (!g.ok) return newExpr(ExprKind::Null, loc);
    if (is(Tok::Lt)) {
        // new <T>[elements]
        take();
        // The element type may itself end in ">>": parseTypeRef splits it and leaves the last
        // bracket for the check here. The elements are taken from a temporary array node, so a
        // vector literal follows the same rules for holes and trailing commas.
        Expr* v = newExpr(ExprKind::VectorLit, loc);
        v->types.push_back(parseTypeRef());
        expect(Tok::Gt);
        Expr* arr = parseArrayLit();
        v->list = arr->list;
        return finish(v);
    }
    Expr* callee = is(Tok::KwNew) ? parseNew() : parsePrimary();
    // Calls are switched off so that the first parenthesis supplies the constructor arguments.
    // "new a.b(1).c" thus creates a.b with 1 and then reads c; with calls allowed, a.b(1) would
    // become the callee. Without a parenthesis the argument list stays empty.
    callee = parseMemberSuffixes(callee, false);
    Expr* e = newExpr(ExprKind::New, loc);
    e->a = callee;
    if (is(Tok::LParen)) parseArgs(e->list);
    return finish(e);
}

// Uses parseAssign so that commas separate arguments. A comma right before the closing parenthesis
// is accepted and adds nothing.
void Parser::parseArgs(std::vector<Expr*>& args) {
    expect(Tok::LParen);
    while (!is(Tok::RParen) && !is(Tok::Eof)) {
        args.push_back(parseAssign());
        if (!accept(Tok::Comma)) break;
    }
    expect(Tok::RParen);
}

// attr says that an "@" came before, and only then is a bracketed expression accepted. That form
// returns an Index node with its object a still unset, which parseMemberSuffixes fills in when
// there is one.
Expr* Parser::parsePropertyName(SourceLoc loc, bool attr) {
    // after '.', '..', '@' or '::': a name, '*', a qualified name or [expr]
    Expr* e;
    if (is(Tok::Star)) {
        take();
        e = newExpr(ExprKind::Wildcard, loc);
        e->attr = attr;
    } else if (is(Tok::LBracket) && attr) {
        take();
        e = newExpr(ExprKind::Index, loc);
        e->attr = true;
        e->b = parseExpr();
        expect(Tok::RBracket);
        return finish(e);
    } else {
        e = newExpr(ExprKind::Ident, loc);
        e->attr = attr;
        e->name = identName();
    }
    // The name just read turns out to be a qualifier, so it is moved into the qual field of the
    // node for the name after "::".
    if (is(Tok::ColonColon)) {
        take();
        return parseQualifiedRest(e, loc, attr);
    }
    return e;
}

// The caller has already consumed "::". The attribute flag goes on the resulting node, since
// "@ns::x" marks x and not only its qualifier.
Expr* Parser::parseQualifiedRest(Expr* qual, SourceLoc loc, bool attr) {
    if (is(Tok::LBracket)) {
        take();
        Expr* e = newExpr(ExprKind::Index, loc);
        e->qual = qual;
        e->attr = attr;
        e->b = parseExpr();
        expect(Tok::RBracket);
        return finish(e);
    }
    Expr* e;
    if (accept(Tok::Star)) {
        e = newExpr(ExprKind::Wildcard, loc);
    } else {
        e = newExpr(ExprKind::Ident, loc);
        e->name = identName();
    }
    e->qual = qual;
    e->attr = attr;
    return finish(e);
}

// Wraps the expression in one node per suffix, so the last suffix is the outermost: a.b(c)[d] is
// an Index over a Call over a Member. allowCall false makes it stop at a parenthesis.
Expr* Parser::parseMemberSuffixes(Expr* e, bool allowCall) {
    for (;;) {
        if (diags_.full()) return e;
        SourceLoc loc = cur().loc;
        if (is(Tok::Dot) || is(Tok::DotDot)) {
            bool descend = take().kind == Tok::DotDot;
            bool attr = accept(Tok::At);
            Expr* name = parsePropertyName(cur().loc, attr);
            Expr* m;
            // A bracketed name already is an Index node, so it receives the object directly
            // instead of being wrapped in a Member. finish then runs on it a second time because
            // its depth was computed before a was set.
            if (name->kind == ExprKind::Index) {
                m = name;
                m->a = e;
            } else {
                m = newExpr(ExprKind::Member, loc);
                m->a = e;
                m->b = name;
                m->attr = attr;
            }
            m->descend = descend;
            e = finish(m);
        } else if (is(Tok::LBracket)) {
            take();
            Expr* m = newExpr(ExprKind::Index, loc);
            m->a = e;
            m->b = parseExpr();
            expect(Tok::RBracket);
            e = finish(m);
        } else if (is(Tok::DotLParen)) {
            take();
            Expr* m = newExpr(ExprKind::Filter, loc);
            m->a = e;
            m->b = parseExpr();
            expect(Tok::RParen);
            e = finish(m);
        } else if (is(Tok::DotLt)) {
            take();
            Expr* m = newExpr(ExprKind::TypeApply, loc);
            m->a = e;
            m->types.push_back(parseTypeRef());
            // As in parseTypeRef, one ">" closes the type and the rest stays queued: ">>" leaves
            // ">" and ">>>" leaves ">>", which parseBinary can then read as an operator.
            if (is(Tok::Shr) || is(Tok::UShr)) {
                Token& f = ahead_.front();
                f.kind = f.kind == Tok::Shr ? Tok::Gt : Tok::Shr;
                f.loc.col += 1;
            } else {
                expect(Tok::Gt);
            }
            e = finish(m);
        } else if (is(Tok::LParen) && allowCall) {
            Expr* c = newExpr(ExprKind::Call, loc);
            c->a = e;
            parseArgs(c->list);
            e = finish(c);
        } else {
            return e;
        }
    }
}

// Parses an operand without suffixes. It returns a node even on failure, so callers never test for
// null.
Expr* Parser::parsePrimary() {
    DepthGuard g(*this);
    SourceLoc loc = cur().loc;
    if (!g.ok) return newExpr(ExprKind::Null, loc);
    switch (cur().kind) {
    case Tok::Number: {
        Token t = take();
        Expr* e = newExpr(ExprKind::Number, loc);
        e->number = t.number;
        e->integral = t.integral;
        return e;
    }
    case Tok::String: {
        Expr* e = newExpr(ExprKind::String, loc);
        e->name = take().text;
        return e;
    }
    case Tok::RegExp: {
        Token t = take();
        Expr* e = newExpr(ExprKind::RegExp, loc);
        e->name = t.text;
        e->flags = t.flags;
        return e;
    }
    case Tok::Xml: {
        Token t = take();
        return parseXml(t);
    }
    case Tok::KwTrue:
    case Tok::KwFalse: {
        Expr* e = newExpr(ExprKind::Bool, loc);
        e->boolValue = take().kind == Tok::KwTrue;
        return e;
    }
    case Tok::KwNull: take(); return newExpr(ExprKind::Null, loc);
    case Tok::KwThis: take(); return newExpr(ExprKind::This, loc);
    case Tok::KwSuper: {
        take();
        Expr* e = newExpr(ExprKind::Super, loc);
        // The call is built here, so parseMemberSuffixes continues from its result. Otherwise
        // super must be followed by a dot or a bracket, as it is not a value on its own.
        if (is(Tok::LParen)) {
            // super(args) as a call; super(expr).x is rare and not supported
            Expr* c = newExpr(ExprKind::Call, loc);
            c->a = e;
            parseArgs(c->list);
            return finish(c);
        }
        if (!is(Tok::Dot) && !is(Tok::LBracket)) syntaxExpecting(".");
        return e;
    }
    case Tok::LParen: {
        take();
        Expr* e = parseExpr();
        expect(Tok::RParen);
        // No wrapper node is made: (a) stays an Ident with paren set, so parseAssign still accepts
        // it as a target.
        e->paren = true;
        return e;
    }
    case Tok::LBracket: return parseArrayLit();
    case Tok::LBrace: return parseObjectLit();
    case Tok::KwFunction: {
        take();
        Expr* e = newExpr(ExprKind::Function, loc);
        // With both flags false the name is optional, get and set have no special meaning and a
        // body is required.
        e->fn = parseFunctionRest(loc, Attrs{}, false, false);
        e->fn->isExpr = true;
        return e;
    }
    case Tok::At: {
        take();
        return parsePropertyName(cur().loc, true);
    }
    case Tok::Star: {
        // A star is an operand only as the qualifier in "*::x"; a lone one falls through to the
        // error below.
        if (peekTok(1).kind != Tok::ColonColon) break;
        take();
        take();
        Expr* e = newExpr(ExprKind::Wildcard, loc);
        return parseQualifiedRest(e, loc, false);
    }
    case Tok::Identifier:
    case Tok::KwPublic:
    case Tok::KwPrivate:
    case Tok::KwProtected:
    case Tok::KwInternal: {
        Token t = take();
        Expr* e = newExpr(ExprKind::Ident, loc);
        e->name = t.kind == Tok::Identifier ? t.text : std::string(tokName(t.kind));
        // Access keywords are operands only as namespace qualifiers, as in public::x. Alone they
        // are reported but still give a named node.
        if (t.kind != Tok::Identifier && !is(Tok::ColonColon)) {
            syntaxExpecting("::");
            return e;
        }
        if (is(Tok::ColonColon)) {
            take();
            return parseQualifiedRest(e, loc, false);
        }
        return e;
    }
    default:
        break;
    }
    syntaxExpecting("an expression");
    // Dropping the bad token guarantees progress, but closers and semicolons stay because an
    // enclosing rule waits for them. In "f(a + )" the missing operand is reported and the
    // parenthesis still closes the argument list.
    if (!is(Tok::Eof) && !is(Tok::RBrace) && !is(Tok::RParen) && !is(Tok::RBracket) && !is(Tok::Semicolon))
        take();
    return newExpr(ExprKind::Null, loc);
}

Expr* Parser::parseArrayLit() {
    Expr* e = newExpr(ExprKind::ArrayLit, cur().loc);
    expect(Tok::LBracket);
    while (!is(Tok::RBracket) && !is(Tok::Eof)) {
        if (is(Tok::Comma)) {
            take();
            // Holes are stored as null, so users of the list must check its entries. "[1,,2]"
            // gives three entries with the middle one null, while "[1,]" gives just one because
            // the comma after an element is consumed with it.
            e->list.push_back(nullptr);   // hole
            continue;
        }
        e->list.push_back(parseAssign());
        if (!accept(Tok::Comma)) break;
    }
    expect(Tok::RBracket);
    return finish(e);
}

// names and list grow together, so names[i] is the key of list[i]. Duplicate keys are both kept,
// in source order.
Expr* Parser::parseObjectLit() {
    Expr* e = newExpr(ExprKind::ObjectLit, cur().loc);
    expect(Tok::LBrace);
    while (!is(Tok::RBrace) && !is(Tok::Eof)) {
        std::string key;
        if (is(Tok::String)) {
            key = take().text;
        } else if (is(Tok::Number)) {
            Token t = take();
            char buf[64];
            // Integral keys are written out without an exponent, so 1e3 would read 1000 if flagged
            // integral. Below 1e21 that is at most 21 digits, well within the buffer; other values
            // use the general format, where 0.5 stays 0.5.
            if (t.integral && t.number < 1e21) std::snprintf(buf, sizeof buf, "%.0f", t.number);
            else std::snprintf(buf, sizeof buf, "%.17g", t.number);
            key = buf;
        } else if (identLike(cur())) {
            key = identName();
        } else {
            syntaxExpecting("a property name");
            break;
        }
        expect(Tok::Colon);
        e->names.push_back(key);
        e->list.push_back(parseAssign());
        if (!accept(Tok::Comma)) break;
    }
    expect(Tok::RBrace);
    return finish(e);
}

// The token holds text parts and embedded expression sources in order, and a leading "<>" marks a
// list. xmlExprs gets one entry per non-text part, in the same order, so the two can be matched
// up. The expressions also go into list, where finish counts their depth.
Expr* Parser::parseXml(const Token& t) {
    bool isList = t.xml.size() > 0 && t.xml[0].kind == XmlPart::Text && t.xml[0].text.rfind("<>", 0) == 0;
    Expr* e = newExpr(isList ? ExprKind::XmlList : ExprKind::Xml, t.loc);
    e->xml = t.xml;
    for (const XmlPart& p : t.xml) {
        if (p.kind == XmlPart::Text) continue;
        // The nodes come from the shared arena and therefore outlive this temporary parser.
        Parser sub(arena_, p.text, file_, diags_, p.loc);
        // Starts at the current depth so that XML inside expressions inside XML cannot begin a
        // fresh count at each level.
        sub.depth_ = depth_;
        Expr* x = sub.parseStandaloneExpr();
        // Carried back so that this parser also stops and mutes follow-up messages.
        if (sub.tooDeep_) tooDeep_ = true;
        e->xmlExprs.push_back(x);
        e->list.push_back(x);
    }
    return finish(e);
}

} // namespace qelc
