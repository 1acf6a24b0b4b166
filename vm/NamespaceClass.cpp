/*
 * Makes namespace values for script: construct chooses a factory by argument count, and call
 * differs from it only for a lone argument that already is a namespace.
 */
#include "vm/NamespaceClass.h"

#include "vm/AvmCore.h"
#include "vm/Namespace.h"
#include "vm/String.h"
#include "vm/Toplevel.h"

namespace skarvel {

NamespaceClass::NamespaceClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->namespaceClass = this;
    createDefaultPrototype();
}

Atom NamespaceClass::construct(int32_t argc, Atom* argv) {
    AvmCore* c = core();
    if (argc < 1)
        return c->internNamespace(c->newNamespaceForURI(c->kEmptyString, Namespace::kPublic))->toAtom();
    if (argc == 1)
        return c->newNamespace(argv[1])->toAtom();
    // Arguments start at argv[1], so argc 2 reads slots 1 and 2; further ones are ignored.
    Atom prefix = argv[1];
    Atom uri = argv[2];
    Namespace* ns = c->newNamespaceE4X(prefix, uri);
    if (!ns)
        toplevel()->throwTypeError(1098, c->atomToString(prefix));
    return ns->toAtom();
}

Atom NamespaceClass::call(int32_t argc, Atom* argv) {
    if (argc == 1 && isNamespace(argv[1]))
        return argv[1];
    return construct(argc, argv);
}

} // namespace skarvel
