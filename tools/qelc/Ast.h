// Syntax tree of the script language. Nodes are owned by an AstArena and
// referenced by plain pointers; the semantic pass annotates them in place.
#pragma once

#include "tools/qelc/Token.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qelc {

struct Expr;
struct Stmt;
struct FunctionNode;
struct ClassNode;
struct TypeInfo;

struct NodeBase {
    virtual ~NodeBase() = default;
};

class AstArena {
public:
    template <class T>
    T* make() {
        auto p = std::make_unique<T>();
        T* raw = p.get();
        nodes_.push_back(std::move(p));
        return raw;
    }

private:
    std::vector<std::unique_ptr<NodeBase>> nodes_;
};

// A written type: "*", "void", a (possibly package-qualified) name, or an
// applied type such as Vector.<T>.
struct TypeRef : NodeBase {
    SourceLoc loc;
    bool any = false;
    bool isVoid = false;
    std::string name;               // dotted text as written
    std::vector<TypeRef*> params;   // type arguments
};

struct Metadata {
    SourceLoc loc;
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;   // key may be empty
};

// Attributes of a definition.
struct Attrs {
    SourceLoc loc;
    bool isPublic = false, isPrivate = false, isProtected = false, isInternal = false;
    bool isStatic = false, isFinal = false, isOverride = false, isDynamic = false, isNative = false;
    std::string userNs;             // user namespace attribute
    SourceLoc userNsLoc;
    std::vector<Metadata> meta;
};

enum class ExprKind {
    Number, String, Bool, Null, Undefined, This, Super, RegExp, Xml, XmlList,
    Ident,          // name, optional qualifier (ns::name), attr
    Member,         // a.name / a.ns::name / a.@name / a..name (descend)
    Index,          // a[b] (attr, descend, qualifier apply)
    Call,           // a(args)
    New,            // new a(args)
    Unary,          // op a
    Prefix,         // ++a / --a
    Postfix,        // a++ / a--
    Binary,         // a op b (including && || and relational keywords)
    Assign,         // a op= b (op is Assign for plain)
    Conditional,    // a ? b : c
    Comma,          // list
    ArrayLit,       // list (null entries are holes)
    ObjectLit,      // keys in names, values in list
    Function,       // fn
    TypeApply,      // a.<types>
    VectorLit,      // new <type>[list]
    Filter,         // a.(b)
    Wildcard,       // * as a name in E4X access
};

struct Expr : NodeBase {
    ExprKind kind = ExprKind::Null;
    SourceLoc loc;
    int depth = 1;                  // tree height, bounded to keep recursion safe
    Tok op = Tok::Eof;
    double number = 0;
    bool integral = false;
    bool boolValue = false;
    bool attr = false;              // @name
    bool descend = false;           // ..name
    bool paren = false;             // written in parentheses
    std::string name;               // identifier / member name / string / regexp body
    std::string flags;              // regexp flags
    Expr* qual = nullptr;           // namespace qualifier of ns::name
    Expr* a = nullptr;
    Expr* b = nullptr;
    Expr* c = nullptr;
    std::vector<Expr*> list;
    std::vector<std::string> names; // object literal keys
    std::vector<TypeRef*> types;    // type arguments
    std::vector<XmlPart> xml;       // XML literal pieces
    std::vector<Expr*> xmlExprs;    // parsed expressions of non-text pieces, in order
    FunctionNode* fn = nullptr;
};

struct VarDecl {
    SourceLoc loc;
    std::string name;
    TypeRef* type = nullptr;
    Expr* init = nullptr;
};

struct Param {
    SourceLoc loc;
    std::string name;
    TypeRef* type = nullptr;
    Expr* def = nullptr;
    bool rest = false;
};

enum class FnKind { Normal, Getter, Setter };

struct FunctionNode : NodeBase {
    SourceLoc loc;
    std::string name;               // empty for anonymous function expressions
    FnKind kind = FnKind::Normal;
    Attrs attrs;
    std::vector<Param> params;
    TypeRef* ret = nullptr;         // null: not declared
    Stmt* body = nullptr;           // null for native and interface methods
    bool isExpr = false;
};

struct Case {
    SourceLoc loc;
    Expr* test = nullptr;           // null: default
    std::vector<Stmt*> body;
};

struct Catch {
    SourceLoc loc;
    std::string name;
    TypeRef* type = nullptr;
    Stmt* body = nullptr;
};

enum class StmtKind {
    Empty, Block, Expr, Var, If, While, DoWhile, For, ForIn, ForEach, Switch, Break, Continue,
    Return, Throw, Try, With, Label, Function, Class, Namespace, UseNamespace, Import, Package,
    DefaultXmlNamespace, Include,
};

struct Stmt : NodeBase {
    StmtKind kind = StmtKind::Empty;
    SourceLoc loc;
    Expr* e1 = nullptr;             // condition / expression / object / namespace value
    Expr* e2 = nullptr;             // for: test
    Expr* e3 = nullptr;             // for: update
    Stmt* init = nullptr;           // for: var initializer; for-in: var declaration
    Stmt* body = nullptr;
    Stmt* elseBody = nullptr;
    Stmt* finallyBody = nullptr;
    std::vector<Stmt*> list;        // block / package contents
    std::vector<VarDecl> vars;
    bool isConst = false;
    std::string name;               // label, namespace name, import/package name
    std::vector<Case> cases;
    std::vector<Catch> catches;
    FunctionNode* fn = nullptr;
    ClassNode* cls = nullptr;
    Attrs attrs;                    // var / namespace definitions
};

struct ClassNode : NodeBase {
    SourceLoc loc;
    std::string name;
    bool isInterface = false;
    Attrs attrs;
    TypeRef* base = nullptr;
    std::vector<TypeRef*> interfaces;
    std::vector<Stmt*> members;     // var, function, namespace and static code
};

struct SourceFile {
    std::string path;
    std::vector<Stmt*> items;       // packages and directives outside them
};

} // namespace qelc
