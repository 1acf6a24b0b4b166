// Code generator: declares the definitions of the sources (classes,
// interfaces, package functions, variables and namespaces), then emits the
// scripts, classes and method bodies of one ABC block through the emitter.
#pragma once

#include "tools/qelc/AbcEmitter.h"
#include "tools/qelc/ClassIds.h"
#include "tools/qelc/Diagnostics.h"
#include "tools/qelc/Sema.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qelc {

struct CodeGenOptions {
    // Report names that resolve nowhere (on when definitions were imported).
    bool strictNames = false;
    // Class ids of a built-in block: the classes named here go to these
    // indexes, the other ids get reserved classes; empty: source order.
    ClassIdTable classIds;
    // Debug information: the source file, statement lines and register names.
    bool debugInfo = false;
};

class CodeGen {
public:
    CodeGen(SemaModel& sema, abc::AbcFile& out, Diagnostics& diags, CodeGenOptions options);
    ~CodeGen();

    // files must stay alive until generate() returns
    void declare(std::vector<SourceFile>& files);
    void generate();

private:
    // ---- per-file and per-function state
    struct FileCtx {
        int index = 0;
        SourceFile* src = nullptr;
        std::vector<uint32_t> wildcardNs;                  // imported packages
        std::map<std::string, uint32_t> singleImports;     // name -> package namespace
        std::vector<Member*> definitions;                  // package-level members of this file
        std::vector<TypeInfo*> classes;                    // in source order
        std::vector<FunctionNode*> functions;
        std::vector<std::pair<Stmt*, std::string>> code;   // statements of the script body, with package
        std::vector<Stmt*> varStmts;
        std::vector<std::pair<Stmt*, std::string>> uses;    // file-level use namespace
        std::vector<uint32_t> openNs;
        uint32_t privateNs = 0;                            // classes outside the package block
        uint32_t nextSlot = 1;
        std::vector<abc::Trait> scriptTraits;
    };

    struct ClassExtra {
        FileCtx* file = nullptr;
        std::string pkg;
        FunctionNode* ctor = nullptr;
        std::vector<Stmt*> staticCode;                     // static variables and statements, in order
        std::vector<Stmt*> instanceVars;
        std::vector<std::pair<FunctionNode*, Member*>> methods;
        std::vector<std::pair<Stmt*, Member*>> namespaces;
        bool generated = false;
    };

    enum class CtxKind { Script, Cinit, Iinit, Method, StaticMethod, PackageFunction, Closure };

    struct Local {
        uint32_t reg = 0;
        uint32_t slot = 0;            // activation slot (1-based), 0: register
        TypeInfo* type = nullptr;
        bool isConst = false;
        bool isGlobal = false;        // script-level variable (a slot of the global object)
        Member* member = nullptr;
    };

    struct ScopeEntry {
        enum Kind { This, Activation, With, Catch } kind;
        uint32_t reg;
    };

    struct JumpTarget {
        std::vector<std::string> labels;
        abc::Label brk, cont;
        bool isLoop = false;
        bool isSwitchOrBlock = false;
        bool isSwitch = false;
        size_t scopeSize = 0;
        size_t finallyDepth = 0;
    };

    struct FinallyEntry {
        Stmt* body;
        size_t scopeSize;
    };

    struct FnCtx {
        CtxKind kind = CtxKind::Closure;
        FnCtx* parent = nullptr;
        FileCtx* file = nullptr;
        std::string pkg;
        TypeInfo* cls = nullptr;
        FunctionNode* fn = nullptr;
        abc::CodeBuffer* cb = nullptr;
        std::map<std::string, Local> locals;
        int lastDebugLine = 0;                         // line of the last debugline emitted
        bool activation = false;
        uint32_t actReg = 0;
        int actScopeIndex = -1;
        std::vector<abc::Trait> actTraits;
        std::vector<ScopeEntry> scopes;
        std::vector<JumpTarget> jumps;
        std::vector<FinallyEntry> finallies;
        std::vector<uint32_t> openNs;                  // use namespace
        int withDepth = 0;
        // catch variables bound in the handlers being generated, each its own
        // variable: the number of scopes in use where the binding sits, and
        // the scope that holds it (a catch object), or -1 and its register
        struct CatchName {
            std::string name;
            size_t binding;
            int scopeIndex;
            TypeInfo* type;
            uint32_t reg = 0;
        };
        std::vector<CatchName> catchNames;
        // found while scanning the body: the names that filter predicates
        // use and the names of catch variables
        std::set<std::string> filterNames, catchVars;
        std::set<std::string> catchMirrors;            // function variables named only by catch variables
        uint32_t argsReg = 0;                          // arguments or rest array, 0: none
        Signature sig;
        TypeInfo* ret = nullptr;
        bool retVoid = false;
        bool usesArgs = false;
        bool hasRest = false;
        std::vector<FunctionNode*> hoisted;
        bool retDeclared = false;
        bool superCalled = false;
        uint32_t methodIndex = 0;
        std::vector<uint32_t> nsCache;                 // openNamespaces, valid for nsCacheKey
        size_t nsCacheKey = SIZE_MAX;
        std::vector<std::string> pendingLabels;
    };

    // Reference to a storage place, resolved at compile time. Property forms
    // evaluate their object when the base is pushed.
    struct Ref {
        enum Kind {
            None, Register, ActSlot, Global, ThisProp, ScopeProp, Dynamic, Constant,
            Prop, SuperProp, Runtime, RuntimeTemp,
        } kind = None;
        uint32_t reg = 0;
        uint32_t slot = 0;
        int scopeIndex = 0;
        uint32_t mn = 0;              // multiname of property forms
        TypeInfo* type = nullptr;
        Member* member = nullptr;
        bool isConst = false;
        bool lexical = false;         // found in an enclosing function's activation
        bool withScoped = false;      // a variable that a with object may shadow: found through the scopes
        Expr* expr = nullptr;         // the whole target expression
        Expr* obj = nullptr;          // Prop, Runtime: object expression
        Expr* key = nullptr;          // Runtime: key expression
        uint32_t objReg = 0, keyReg = 0;
        uint32_t nsReg = 0;           // runtime namespace of ns::[key] / obj.ns::name
        bool runtimeNs = false;
    };

    // ---- declarations (CodeGen.cpp)
    void declareFile(FileCtx& f);
    void declareItems(FileCtx& f, const std::vector<Stmt*>& items, const std::string& pkg, bool inPackage);
    void declareClass(FileCtx& f, ClassNode* c, const std::string& pkg, bool inPackage);
    void resolveFile(FileCtx& f);
    void resolveClass(FileCtx& f, TypeInfo* t);
    void checkClass(FileCtx& f, TypeInfo* t);
    Member* overriddenMember(TypeInfo* t, const Member* m) const;
    void joinInheritedAccessorHalves(TypeInfo* t, std::set<TypeInfo*>& done);
    Member* declareFunctionMember(FileCtx& f, FunctionNode* fn, TypeInfo* owner, const std::string& pkg);
    uint32_t memberNs(FileCtx& f, const Attrs& a, TypeInfo* owner, const std::string& pkg, bool inPackage);
    void fillSignature(FileCtx& f, FunctionNode* fn, Signature& sig, const std::string& pkg);
    TypeInfo* resolveType(FileCtx& f, TypeRef* t, const std::string& pkg, bool report = true);
    Member* lookupDefinition(FileCtx& f, const std::string& name, const std::string& pkg, SourceLoc loc,
                             bool report, const std::vector<uint32_t>* extraNs = nullptr);
    std::vector<uint32_t> definitionNamespaces(FileCtx& f, const std::string& pkg,
                                               const std::vector<uint32_t>* extraNs) const;

    void placeFixedClasses();
    void fillReservedClasses();
    void generateFile(FileCtx& f);
    void generateClass(FileCtx& f, TypeInfo* t);
    uint32_t methodInfo(FileCtx& f, FunctionNode* fn, const Signature& sig, const std::string& name,
                        const std::string& pkg, bool native);
    void generateBody(FnCtx& ctx, uint32_t method, const std::vector<Stmt*>* stmts);
    std::vector<uint32_t> traitMetadata(const Attrs& a);
    uint32_t definitionName(uint32_t nsId, const std::string& name, const Attrs& a);
    bool constantValue(Expr* e, TypeInfo* type, abc::ConstValue& out, std::string* err);

    // ---- function bodies (CodeGenStmt.cpp)
    void scanFunction(FnCtx& ctx, const std::vector<Stmt*>& stmts);
    bool namedOutside(FnCtx& ctx, const std::string& name);
    bool declareVar(FnCtx& ctx, const std::string& name, TypeRef* type, bool isConst, SourceLoc loc);
    void scanStmt(FnCtx& ctx, Stmt* s, std::vector<FunctionNode*>& fns, bool& nested, bool& usesArgs);
    void scanExpr(FnCtx& ctx, Expr* e, bool& nested, bool& usesArgs);
    static void filterNames(Expr* e, std::set<std::string>& names);
    bool usesArguments(Stmt* body);
    void prologue(FnCtx& ctx);
    void initMemberVars(FnCtx& ctx, Stmt* s);
    void genStmts(FnCtx& ctx, const std::vector<Stmt*>& list);
    void genStmt(FnCtx& ctx, Stmt* s);
    void genVar(FnCtx& ctx, Stmt* s);
    void genIf(FnCtx& ctx, Stmt* s);
    void genLoop(FnCtx& ctx, Stmt* s);
    void genForIn(FnCtx& ctx, Stmt* s);
    void genSwitch(FnCtx& ctx, Stmt* s);
    void genTry(FnCtx& ctx, Stmt* s);
    void genWith(FnCtx& ctx, Stmt* s);
    void genJump(FnCtx& ctx, Stmt* s);
    void genReturn(FnCtx& ctx, Stmt* s);
    void restoreScopes(FnCtx& ctx, size_t count);
    void unwindTo(FnCtx& ctx, size_t scopeSize, size_t finallyDepth);
    uint32_t closure(FnCtx& ctx, FunctionNode* fn);
    const Signature* ctorSignature(TypeInfo* t);
    void storeLocal(FnCtx& ctx, const std::string& name, TypeInfo* valueType, SourceLoc loc, bool declaration = false);

    // ---- expressions (CodeGenExpr.cpp)
    TypeInfo* genExpr(FnCtx& ctx, Expr* e, bool discard = false);
    TypeInfo* genExprTo(FnCtx& ctx, Expr* e, TypeInfo* to, SourceLoc loc);
    void genCond(FnCtx& ctx, Expr* e, abc::Label target, bool jumpIf);
    TypeInfo* genIdent(FnCtx& ctx, Expr* e);
    TypeInfo* genMember(FnCtx& ctx, Expr* e);
    TypeInfo* genCall(FnCtx& ctx, Expr* e, bool discard);
    TypeInfo* genNew(FnCtx& ctx, Expr* e);
    TypeInfo* genAssign(FnCtx& ctx, Expr* e, bool discard);
    TypeInfo* genIncDec(FnCtx& ctx, Expr* e, bool discard);
    TypeInfo* genBinary(FnCtx& ctx, Expr* e);
    TypeInfo* genUnary(FnCtx& ctx, Expr* e);
    TypeInfo* genXml(FnCtx& ctx, Expr* e);
    TypeInfo* genTypeValue(FnCtx& ctx, TypeInfo* t);
    void genArgs(FnCtx& ctx, const std::vector<Expr*>& args, const Signature* sig, const std::string& what,
                 SourceLoc loc);

    // declaration: the declared variable itself, which a with object does
    // not hold (the initializer of a const)
    Ref resolveIdent(FnCtx& ctx, Expr* e, bool forCall, bool declaration = false);
    static bool isVariable(const FnCtx& ctx, const std::string& name);   // of ctx or an enclosing function
    bool withShadows(FnCtx& ctx, FnCtx* owner, const std::string& name);
    static const FnCtx::CatchName* catchBinding(const FnCtx& fn, const std::string& name);
    bool resolvePropertyRef(FnCtx& ctx, Expr* e, Ref& out);   // o.x / o[x] / package.name
    Member* packageQualified(FnCtx& ctx, Expr* e);            // a.b.c naming a definition
    TypeInfo* loadRef(FnCtx& ctx, const Ref& r);
    void prepareStore(FnCtx& ctx, Ref& r);
    void finishStore(FnCtx& ctx, const Ref& r);
    void loadAfterBase(FnCtx& ctx, const Ref& r);
    void toTemps(FnCtx& ctx, Ref& r);
    void releaseTemps(FnCtx& ctx, Ref& r);
    uint32_t memberName(FnCtx& ctx, Expr* nameExpr, TypeInfo* receiver, bool attr, TypeInfo** type,
                        Member** member, bool forCall, bool* runtimeNs);
    void emitBinaryOp(FnCtx& ctx, Tok op);
    TypeInfo* binaryType(Tok op, TypeInfo* a, TypeInfo* b);
    TypeInfo* genFilter(FnCtx& ctx, Expr* e);
    void coerce(FnCtx& ctx, TypeInfo* from, TypeInfo* to);
    void checkAssignable(FnCtx& ctx, TypeInfo* from, TypeInfo* to, SourceLoc loc);
    TypeInfo* staticTypeOfClassRef(FnCtx& ctx, Expr* e);       // expression naming a class

    // ---- names and pools
    uint32_t abcNs(uint32_t nsId);
    uint32_t qname(uint32_t nsId, const std::string& name);
    uint32_t qnameAttr(uint32_t nsId, const std::string& name);
    uint32_t typeName(TypeInfo* t);                            // 0 for *
    uint32_t openNsSet(FnCtx& ctx);
    std::vector<uint32_t> openNamespaces(FnCtx& ctx);          // compile-time ids
    std::vector<uint32_t> memberNamespaces(FnCtx& ctx, TypeInfo* receiver);
    uint32_t dynName(FnCtx& ctx, const std::string& name, bool attr);
    uint32_t lateName(FnCtx& ctx, bool attr);
    Member* findMember(FnCtx& ctx, TypeInfo* t, const std::string& name, bool isStatic);
    uint32_t activationNs();
    uint32_t newTemp(FnCtx& ctx);
    void freeTemp(FnCtx& ctx, uint32_t reg);

    void error(FnCtx& ctx, SourceLoc loc, const std::string& msg);
    void error(FileCtx& f, SourceLoc loc, const std::string& msg);

    SemaModel& sema_;
    abc::AbcFile& out_;
    Diagnostics& diags_;
    CodeGenOptions options_;
    std::vector<std::unique_ptr<FileCtx>> files_;
    std::vector<int64_t> nsMap_;
    std::map<std::vector<uint32_t>, uint32_t> nsSetCache_;
    std::map<FunctionNode*, Member*> fnMembers_;
    std::map<Stmt*, std::vector<Member*>> varMembers_;
    // Script-level declarations that repeat a variable of the same file: they
    // name the first one's slot and their initializers are plain assignments.
    std::set<const VarDecl*> redeclared_;
    // Script-level variables whose constant initializer is stored by the code
    // at its place rather than held as the slot's default: those repeated, and
    // those that code before them could read while they still hold the type's
    // default.
    std::set<const VarDecl*> storedInPlace_;
    std::map<TypeInfo*, ClassExtra> classes_;
    std::map<Stmt*, Member*> nsMembers_;
    std::map<TypeInfo*, std::vector<uint32_t>> classMeta_;
    std::map<Member*, TypeInfo*> typed_;
    std::map<TypeInfo*, Signature> ctorSigs_;
};

} // namespace qelc
