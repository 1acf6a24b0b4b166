// Arbitrary bytes compiled as script source: the compiler reports errors and
// never crashes; whatever it accepts passes the structural validator.

#include "tools/qelc/Compiler.h"
#include "tools/qelc/Validator.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

namespace {

// A program that reaches most of the code generator; the fuzz input is
// spliced into it so that mutations start from valid syntax.
const char kSeed[] =
    "package p { public class A { public var x:int = 1; public function A(v:int = 2) { x = v; }\n"
    "  public function get y():Number { return x * 2; } static public function s(...r):int { return r.length; } } }\n"
    "import p.*;\n"
    "var a:A = new A(3); var o = {k: [1, 2, 3]}; var t:String = <x a={a.x}>{o.k[0]}</x>.toString();\n"
    "function f(n:int):int { var g = function():int { return n + a.x; }; try { return g(); } catch (e:Error) { return -1; } finally { n++; } return 0; }\n"
    "for (var i:int = 0; i < 3; i++) { switch (i) { case 1: continue; default: break; } }\n"
    "for each (var v in o.k) { with (o) { trace(k, v); } }\n"
    "lab: while (i-- > 0) { if (i == 1) break lab; }\n";

void compile(const std::string& text) {
    qelc::Compiler c;
    c.addSource("fuzz.as", text);
    if (!c.compile()) return;
    auto issues = qelc::abc::validateAbc(c.model());
    if (!issues.empty()) {
        std::fprintf(stderr, "%s\n%s\n", text.c_str(), qelc::abc::formatIssues(c.model(), issues).c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    compile(input);
    if (size == 0 || (data[0] & 1)) return 0;   // half of the inputs also run inside the seed program
    std::string seed(kSeed);
    size_t at = size ? (data[0] * 131u + (size > 1 ? data[1] : 0u)) % seed.size() : 0;
    compile(seed.substr(0, at) + input + seed.substr(at));
    return 0;
}
