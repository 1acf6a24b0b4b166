// Recursive-descent parser producing the syntax tree of one source file.
#pragma once

#include "tools/qelc/Ast.h"
#include "tools/qelc/Lexer.h"

#include <deque>

namespace qelc {

class Parser {
public:
    // Deeper nesting than this is rejected so that no pass recurses without bound.
    static constexpr int kMaxDepth = 400;

    Parser(AstArena& arena, std::string_view src, const std::string& file, Diagnostics& diags,
           SourceLoc start = {1, 1});

    SourceFile parseFile();
    // A single expression, the whole input (embedded XML expressions).
    Expr* parseStandaloneExpr();

private:
    // tokens
    const Token& cur() { return peekTok(0); }
    const Token& peekTok(size_t k);
    Token take();
    bool is(Tok k) { return cur().kind == k; }
    bool isIdent(const char* s) { return cur().kind == Tok::Identifier && cur().text == s; }
    bool accept(Tok k);
    bool expect(Tok k);
    void expectSemicolon();
    void errorAt(SourceLoc loc, const std::string& msg);
    void syntaxExpecting(const char* what);
    std::string describe(const Token& t);
    bool identLike(const Token& t) const;   // identifier or a keyword usable as a name
    std::string identName();                // after a '.', any word is a name

    // directives and statements
    void parseDirectives(std::vector<Stmt*>& out, bool inPackage, bool inClass);
    Stmt* parseDirective(bool inClass);
    bool atAttributeStart();
    void parseMetadata(Attrs& attrs);
    void parseAttributes(Attrs& attrs);
    Stmt* parseStatement();
    Stmt* parseBlock();
    Stmt* parseVar(Attrs attrs, bool noIn);
    Stmt* parseFunctionStmt(Attrs attrs, bool inClass);
    FunctionNode* parseFunctionRest(SourceLoc loc, Attrs attrs, bool allowAccessor, bool allowNoBody);
    Stmt* parseClass(Attrs attrs, bool isInterface);
    Stmt* parseNamespaceDef(Attrs attrs);
    Stmt* parseIf();
    Stmt* parseFor();
    Stmt* parseSwitch();
    Stmt* parseTry();
    Stmt* parsePackage();
    Stmt* parseImport();
    TypeRef* parseTypeRef();
    std::string parseDottedName();

    // expressions
    Expr* parseExpr(bool noIn = false);
    Expr* parseAssign(bool noIn = false);
    Expr* parseConditional(bool noIn);
    Expr* parseBinary(int prec, bool noIn);
    Expr* parseUnary();
    Expr* parsePostfix();
    Expr* parseLeftHandSide();
    Expr* parseMemberSuffixes(Expr* e, bool allowCall);
    Expr* parsePrimary();
    Expr* parseNew();
    Expr* parseQualifiedRest(Expr* qual, SourceLoc loc, bool attr);
    Expr* parsePropertyName(SourceLoc loc, bool attr);
    Expr* parseArrayLit();
    Expr* parseObjectLit();
    Expr* parseXml(const Token& t);
    void parseArgs(std::vector<Expr*>& args);

    Expr* newExpr(ExprKind k, SourceLoc loc);
    Expr* finish(Expr* e);   // computes depth and checks the limit
    Stmt* newStmt(StmtKind k, SourceLoc loc);

    struct DepthGuard {
        Parser& p;
        bool ok;
        explicit DepthGuard(Parser& parser);
        ~DepthGuard() { --p.depth_; }
    };

    AstArena& arena_;
    std::string file_;
    Diagnostics& diags_;
    Lexer lexer_;
    std::deque<Token> ahead_;
    SourceLoc lastEnd_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

} // namespace qelc
