/*
 * Builds a script runtime with the basic native classes installed and gives tests short ways to
 * make values, call script members and print results. The constructor does the installing, so a
 * derived fixture can add further classes to the same runtime in its own constructor body. A
 * typical test finds a class with global, runs it with method, and compares the returned atom as
 * text through show or dump. The helpers share the public runtime rt, and the atoms they return
 * belong to it.
 */
#pragma once
// A runtime with the native classes installed, and short forms for calls.

#include <string>
#include <vector>

#include "avm1/ScriptRuntime.h"
#include "avm1/TimerManager.h"

namespace avm1test {

struct Natives {
    avm1::ScriptRuntime rt;
    explicit Natives(int version = 7) : rt(version) {
        avm1::installObjectNatives(rt);
        avm1::installWrapperNatives(rt);
        avm1::installMathNatives(rt);
        avm1::installArrayNatives(rt);
        avm1::installStringNatives(rt);
        avm1::installGlobalNatives(rt);
        avm1::installTimerNatives(rt);
        avm1::installDateNatives(rt);
    }
    // An array made through the constructor's push path.
    avm1::ScriptAtom array(std::vector<avm1::ScriptAtom> items) {
        avm1::ScriptObject* a = rt.newArray();
        for (avm1::ScriptAtom v : items) a->pushElement(v);
        return rt.objectValue(a);
    }
    avm1::ScriptAtom str(const char* s) { return rt.string(std::string_view(s)); }
    avm1::ScriptAtom num(double d) { return rt.number(d); }
    // A result as text: "undefined", "NaN", arrays as [elements].
    std::string show(avm1::ScriptAtom r) {
        if (r.isUndefined()) return "undefined";
        // NaN is the only number unequal to itself, which is what this comparison detects.
        if (r.isNumber() && r.numberValue() != r.numberValue()) return "NaN";
        if (r.isObject() && r.object()->kind() == avm1::ObjectKind::Array) {
            std::string out = "[";
            out += dump(r);
            out += "]";
            return out;
        }
        return rt.toUtf8(r);
    }
    // Elements joined by "|", missing ones shown as "<hole>".
    std::string dump(avm1::ScriptAtom v) {
        avm1::ScriptObject* o = v.object();
        if (!o) return "not an object: " + rt.toUtf8(v);
        std::string out;
        int32_t n = o->arrayLength();
        for (int32_t i = 0; i < n; ++i) {
            if (i) out += "|";
            avm1::ScriptAtom e;
            // A false return means no element exists at that index, so a hole stays distinct from
            // an element holding undefined. With elements 1 and 3 around a gap, the text is
            // 1|<hole>|3.
            out += o->getElement(i, e) ? rt.toUtf8(e) : "<hole>";
        }
        return out;
    }
    // Installs tevix.geom.<name> as a constructor that keeps its arguments
    // as the members named.
    void defineClass(const char* name, std::vector<std::string> members) {
        // An existing package object is reused, so a second defineClass call adds its class beside
        // the first instead of replacing the package.
        avm1::ScriptObject* tevix = rt.toScriptObject(global("tevix"));
        if (!tevix) {
            tevix = rt.newObject();
            rt.setMember(rt.global, "tevix", rt.objectValue(tevix));
        }
        avm1::ScriptObject* geom = rt.toScriptObject(rt.getMember(tevix, "geom"));
        if (!geom) {
            geom = rt.newObject();
            rt.setMember(tevix, "geom", rt.objectValue(geom));
        }
        // The member names are captured by value because the function outlives this call.
        avm1::ScriptObject* ctor = rt.newHostFunction(
            [members](avm1::ScriptRuntime& r, avm1::ScriptAtom self, std::span<const avm1::ScriptAtom> a) {
                // The shorter list ends the loop: with members x and y and one argument, only x is
                // set and y stays absent, while surplus arguments are ignored.
                for (size_t i = 0; i < members.size() && i < a.size(); ++i) r.setMember(self.object(), members[i], a[i]);
                return avm1::ScriptAtom::undefined();
            });
        rt.setMember(geom, name, rt.objectValue(ctor));
    }
    avm1::ScriptAtom global(const char* n) { return rt.getMember(rt.global, n); }
    avm1::ScriptAtom method(avm1::ScriptAtom target, const char* n, std::vector<avm1::ScriptAtom> args = {}) {
        return rt.callMethod(target, rt.intern(n), args);
    }
};

} // namespace avm1test
