// Small hand-built ABC models shared by the back-end tests.
#pragma once

#include "tools/qelc/AbcEmitter.h"
#include "tools/qelc/AbcModel.h"

namespace qelc::abc::testing {

// A script whose init method returns void, plus one class "demo::Thing"
// extending Object with a slot, a const, a method, a getter and a setter, and
// a class trait in the script. Every pool holds at least one entry.
inline AbcFile sampleBlock() {
    AbcFile abc;
    uint32_t pub = abc.addNamespace(NsKind::PackageNamespace, "");
    uint32_t pkg = abc.addNamespace(NsKind::PackageNamespace, "demo");
    uint32_t priv = abc.newPrivateNamespace("demo:Thing");
    uint32_t prot = abc.addNamespace(NsKind::Protected, "demo:Thing");
    uint32_t objectName = abc.addQName(pub, "Object");
    uint32_t intName = abc.addQName(pub, "int");
    uint32_t strName = abc.addQName(pub, "String");
    uint32_t thingName = abc.addQName(pkg, "Thing");
    uint32_t vecName = abc.addQName(abc.addNamespace(NsKind::PackageNamespace, "__AS3__.vec"), "Vector");
    // The result is dropped: the entry is there to put a parameterized name, Vector of int, into
    // the pool.
    abc.addTypeName(vecName, intName);
    uint32_t set = abc.addNsSet({pub, pkg});
    // Nothing below refers to these five names. They add the remaining multiname kinds, with the
    // name, the namespace or both supplied at run time, so code that walks the pool meets them.
    abc.addMultiname(Multiname::multiname(abc.addString("trace"), set));
    abc.addMultiname(Multiname::multinameL(set));
    abc.addMultiname({MnKind::RTQName, 0, abc.addString("x"), 0, 0, {}});
    abc.addMultiname({MnKind::RTQNameL, 0, 0, 0, 0, {}});
    abc.addMultiname({MnKind::QNameA, pub, abc.addString("attr"), 0, 0, {}});

    auto voidMethod = [&](std::vector<uint32_t> params = {}) {
        MethodInfo m;
        m.paramTypes = std::move(params);
        return abc.addMethod(m);
    };
    uint32_t iinit = voidMethod();
    uint32_t cinit = voidMethod();
    MethodInfo withDefaults;
    // Type 0 is the any type, so the third parameter is untyped.
    withDefaults.paramTypes = {intName, strName, 0};
    withDefaults.returnType = intName;
    withDefaults.name = abc.addString("compute");
    withDefaults.flags = kNeedRest | kHasOptional | kHasParamNames;
    // Options belong to the last parameters: two values for three parameters make "dflt" the
    // default of b and null that of c, while a stays required.
    withDefaults.options = {{abc.addString("dflt"), ConstKind::Utf8}, ConstValue::null()};
    // With kHasParamNames set, there must be one name per parameter, three here.
    withDefaults.paramNames = {abc.addString("a"), abc.addString("b"), abc.addString("c")};
    uint32_t compute = abc.addMethod(withDefaults);
    uint32_t getter = voidMethod();
    uint32_t setter = voidMethod({intName});
    uint32_t scriptInit = voidMethod();

    // The second item has key 0, which marks a value without a key.
    uint32_t md = abc.addMetadata({abc.addString("native"),
                                   {{abc.addString("cls"), abc.addString("ThingClass")},
                                    {0, abc.addString("keyless")}}});

    InstanceInfo inst;
    inst.name = thingName;
    inst.superName = objectName;
    inst.flags = kClassSealed;
    inst.protectedNs = prot;
    inst.iinit = iinit;
    // The five slots differ in the kind of their initial value: int, double, uint, boolean and
    // namespace. 4000000000 is above the signed 32-bit range, so passing it through an int would
    // change it.
    inst.traits.push_back(Trait::makeSlot(abc.addQName(priv, "count"), 1, intName,
                                          {abc.addInt(-5), ConstKind::Int}));
    inst.traits.push_back(Trait::makeConst(abc.addQName(pkg, "LIMIT"), 2, 0, {abc.addDouble(2.5), ConstKind::Double}));
    inst.traits.push_back(Trait::makeSlot(abc.addQName(pkg, "big"), 3, 0, {abc.addUInt(4000000000u), ConstKind::UInt}));
    inst.traits.push_back(Trait::makeSlot(abc.addQName(pkg, "flag"), 4, 0, ConstValue::boolean(true)));
    inst.traits.push_back(Trait::makeSlot(abc.addQName(pkg, "ns"), 5, 0, {pkg, ConstKind::PackageNamespace}));
    Trait m = Trait::makeMethod(abc.addQName(pkg, "compute"), TraitKind::Method, compute, kTraitFinal, 1);
    m.metadata = {md};
    inst.traits.push_back(m);
    // Getter and setter share one name and are told apart by trait kind; here the getter alone
    // carries the override attribute.
    inst.traits.push_back(Trait::makeMethod(abc.addQName(pkg, "value"), TraitKind::Getter, getter, kTraitOverride));
    inst.traits.push_back(Trait::makeMethod(abc.addQName(pkg, "value"), TraitKind::Setter, setter));
    ClassInfo cls;
    cls.cinit = cinit;
    cls.traits.push_back(Trait::makeConst(abc.addQName(pkg, "NAME"), 1, strName, {abc.addString("thing"), ConstKind::Utf8}));
    abc.addClass(inst, cls);

    ScriptInfo script;
    script.init = scriptInit;
    // Class index 0 is the class just added, the first in this block.
    script.traits.push_back(Trait::makeClass(thingName, 1, 0));
    abc.addScript(script);

    for (uint32_t meth : {iinit, cinit, compute, getter, setter, scriptInit}) {
        MethodBody b;
        b.method = meth;
        uint32_t params = static_cast<uint32_t>(abc.methods[meth].paramTypes.size());
        bool rest = (abc.methods[meth].flags & kNeedRest) != 0;
        // Locals start with the receiver, then the parameters, then the rest array if the method
        // takes one. For compute that is 3 + 1 + 1 = 5, for the setter 1 + 1 = 2.
        CodeBuffer cb(abc, params + 1 + (rest ? 1 : 0));
        cb.getLocal(0);
        cb.emit(Op::pushscope);
        // The instance initializer has to construct its base; with no arguments, constructsuper
        // takes just the receiver off the stack.
        if (meth == iinit) {
            cb.getLocal(0);
            cb.emit(Op::constructsuper, {0});
        }
        // compute is declared to return int, so it needs a value on the stack where the others
        // return void.
        if (meth == compute) {
            cb.pushInt(1);
            cb.returnValue();
        } else {
            cb.returnVoid();
        }
        // Set before finish, which adds the scopes pushed in the code to this starting depth: 1 +
        // 1 gives a maximum of 2.
        b.initScopeDepth = 1;
        cb.finish(b);
        abc.addBody(b);
    }
    return abc;
}

}  // namespace qelc::abc::testing
