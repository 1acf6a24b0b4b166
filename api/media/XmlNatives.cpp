#include "api/media/NetNatives.h"

#include "vm/AvmCore.h"
#include "vm/ClassClosure.h"
#include "vm/CompatibilityFlags.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/XMLParser16.h"

using namespace skarvel;

// Every token of the source in order, each [kind, text, empty, attributes
// or null], then the scanner's last status (-1 at the end, another negative
// code where the source is malformed).
ScriptObject* xml_tokens(MethodEnv* env, String* source, bool ignoreWhite) {
    AvmCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    if (!source)
        toplevel->throwNullArgumentError("source");
    const CompatibilityFlags* flags = core->currentCompatibilityFlags();
    bool cutAtNul = !(flags && flags->has(CompatibilityFlags::kXMLCutAtNul));
    XMLParser16 parser(core, source, cutAtNul);
    parser.setIgnoreWhitespace(ignoreWhite);
    ScriptObject* list = toplevel->newArray();
    uint32_t n = 0;
    int32_t status;
    for (;;) {
        XMLParserToken token(core->gc);
        status = parser.getNext(token);
        if (status != XMLParser16::kOk)
            break;
        Atom attrs = nullObjectAtom;
        uint32_t cursor = 0;
        String *name, *value;
        if (token.nextAttribute(cursor, name, value)) {
            ScriptObject* o = toplevel->objectClass->newObject();
            do {
                o->setAtomProperty(core->internString(name)->toAtom(), value->toAtom());
            } while (token.nextAttribute(cursor, name, value));
            attrs = o->toAtom();
        }
        Atom parts[4] = {core->intToAtom(token.type), token.text ? token.text->toAtom() : core->kEmptyString->toAtom(),
                         token.empty ? trueAtom : falseAtom, attrs};
        list->setUintProperty(n++, toplevel->newArray(4, parts)->toAtom());
    }
    list->setUintProperty(n, core->intToAtom(status));
    return list;
}
