// The class object of the script class Namespace. Its instances are the
// namespace values themselves (atoms of kind 3), made by construct and call.
#pragma once

#include "vm/ClassClosure.h"

namespace skarvel {

class NamespaceClass : public ClassClosure {
public:
    explicit NamespaceClass(VTable* cvtable);
    // No argument: the public namespace with the empty URI; one: a namespace
    // from a namespace, a QName or a string; two: prefix and URI (TypeError
    // 1098 for a non-empty prefix with the empty URI).
    Atom construct(int32_t argc, Atom* argv) override;
    // One namespace argument comes back unchanged; otherwise as construct.
    Atom call(int32_t argc, Atom* argv) override;
};

} // namespace skarvel
