// A small built-in block with native metadata, for the native table generator.
#pragma once

#include "tools/qelc/AbcEmitter.h"
#include "tools/qelc/AbcModel.h"

namespace qelc::abc::testing {

// demo.Thing: [native(cls="ThingClass", instance="ThingObject", construct="abstract-restricted")]
//   instance slots count:int, label:String, ratio:Number, flag:Boolean
//   native function compute(a:int, b:String = "dflt", ...rest):int
//   native function get value():Number / set value(v:Number):void
//   static const NAME:String; static native function make(n:uint = 7, f:Boolean = true):Thing
// package function [native("demoTrace")] trace(x:*):void
inline AbcFile nativeSampleBlock() {
    AbcFile abc;
    uint32_t pub = abc.addNamespace(NsKind::PackageNamespace, "");
    uint32_t demo = abc.addNamespace(NsKind::PackageNamespace, "demo");
    uint32_t intT = abc.addQName(pub, "int"), uintT = abc.addQName(pub, "uint"), numT = abc.addQName(pub, "Number");
    uint32_t strT = abc.addQName(pub, "String"), boolT = abc.addQName(pub, "Boolean");
    uint32_t voidT = abc.addQName(pub, "void"), objT = abc.addQName(pub, "Object");
    uint32_t thingT = abc.addQName(demo, "Thing");

    // Gives a method the smallest body that will do, a bare return. The local count is the
    // receiver plus the declared parameters, so the method must be in the block before this is
    // called.
    auto body = [&](uint32_t method) {
        MethodBody b;
        b.method = method;
        CodeBuffer cb(abc, static_cast<uint32_t>(abc.methods[method].paramTypes.size()) + 1);
        cb.returnVoid();
        cb.finish(b);
        abc.addBody(b);
    };
    auto native = [&](std::vector<uint32_t> params, uint32_t ret, std::string_view name, uint8_t flags = 0,
                      std::vector<ConstValue> options = {}) {
        MethodInfo m;
        m.paramTypes = std::move(params);
        m.returnType = ret;
        m.name = abc.addString(name);
        // kHasOptional follows from whether options were passed, so flag and list can't disagree.
        // This must run before the next line moves the list away, or the test for empty would no
        // longer see the caller's values.
        m.flags = static_cast<uint8_t>(kNative | flags | (options.empty() ? 0 : kHasOptional));
        m.options = std::move(options);
        return abc.addMethod(m);
    };
    uint32_t iinit = abc.addMethod({});
    uint32_t cinit = abc.addMethod({});
    // One option for two parameters makes b optional and leaves a required; the rest array is
    // requested by flag and has no entry among the parameter types.
    uint32_t compute = native({intT, strT}, intT, "compute", kNeedRest, {{abc.addString("dflt"), ConstKind::Utf8}});
    // The getter and the setter carry the same method name, so the name alone doesn't identify a
    // method; the indices returned here do.
    uint32_t getValue = native({}, numT, "value");
    uint32_t setValue = native({numT}, voidT, "value");
    // Both parameters have defaults, in parameter order: 7 for the uint and true for the Boolean.
    uint32_t make = native({uintT, boolT}, thingT, "make", 0, {{abc.addUInt(7), ConstKind::UInt}, ConstValue::boolean(true)});
    // Parameter type 0 is the any type, the * in the signature above.
    uint32_t traceFn = native({0}, voidT, "trace");
    uint32_t scriptInit = abc.addMethod({});

    InstanceInfo inst;
    inst.name = thingT;
    inst.superName = objT;
    inst.iinit = iinit;
    // These slots are given a type but no initial value, unlike NAME on the class side. Slot
    // numbers run from 1 here and start from 1 again for the class.
    inst.traits = {
        Trait::makeSlot(abc.addQName(demo, "count"), 1, intT),
        Trait::makeSlot(abc.addQName(demo, "label"), 2, strT),
        Trait::makeSlot(abc.addQName(demo, "ratio"), 3, numT),
        Trait::makeSlot(abc.addQName(demo, "flag"), 4, boolT),
        Trait::makeMethod(abc.addQName(demo, "compute"), TraitKind::Method, compute),
        Trait::makeMethod(abc.addQName(demo, "value"), TraitKind::Getter, getValue),
        Trait::makeMethod(abc.addQName(demo, "value"), TraitKind::Setter, setValue),
    };
    ClassInfo cls;
    cls.cinit = cinit;
    uint32_t nameSlot = abc.addQName(demo, "NAME");
    uint32_t nameValue = abc.addString("thing");
    cls.traits = {
        Trait::makeConst(nameSlot, 1, strT, {nameValue, ConstKind::Utf8}),
        Trait::makeMethod(abc.addQName(demo, "make"), TraitKind::Method, make),
    };
    abc.addClass(inst, cls);

    uint32_t nativeName = abc.addString("native");
    // Items are pairs of string indices, key first. The methods item is present in the block
    // though the summary above the function leaves it out.
    uint32_t classMeta = abc.addMetadata({nativeName,
                                          {{abc.addString("cls"), abc.addString("ThingClass")},
                                           {abc.addString("instance"), abc.addString("ThingObject")},
                                           {abc.addString("methods"), abc.addString("auto")},
                                           {abc.addString("construct"), abc.addString("abstract-restricted")}}});
    // Key 0 stands for no key, which is how the bare form native("demoTrace") is stored.
    uint32_t fnMeta = abc.addMetadata({nativeName, {{0, abc.addString("demoTrace")}}});
    ScriptInfo script;
    script.init = scriptInit;
    // Native metadata for the class hangs on the script's class trait, not on InstanceInfo or
    // ClassInfo, so a reader has to go through the script to find the native class names. Index 0
    // is the class added above.
    Trait classTrait = Trait::makeClass(thingT, 1, 0);
    classTrait.metadata = {classMeta};
    // A method trait on a script is a package-level function; its name lies in the unnamed public
    // package, not in demo.
    Trait fnTrait = Trait::makeMethod(abc.addQName(pub, "trace"), TraitKind::Method, traceFn);
    fnTrait.metadata = {fnMeta};
    // The list copies both traits, so their metadata has to be set before this line.
    script.traits = {classTrait, fnTrait};
    abc.addScript(script);
    // Just the two initializers and the script's init get bodies. compute, both value accessors,
    // make and trace are flagged native, and a native method must not have a body in the block.
    body(iinit);
    body(cinit);
    body(scriptInit);
    return abc;
}

}  // namespace qelc::abc::testing
