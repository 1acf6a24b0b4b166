// The class object of Object.
#pragma once

#include "vm/ClassClosure.h"

namespace skarvel {

class ObjectClass : public ClassClosure {
public:
    explicit ObjectClass(VTable* cvtable);
    ~ObjectClass() override;

    // Run when the Function class object is built: the Object class object
    // delegates to Class's prototype, and the global object of the entry
    // script to Object's prototype.
    void initPrototype();

    // An argument that is neither null nor undefined comes back unchanged;
    // otherwise a new plain object.
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    // ---- Natives of the block's Object class (a null name reads "null") ----
    // Fixed public bindings of the value's type, then an object's own table.
    bool _hasOwnProperty(Atom value, String* name);
    bool _propertyIsEnumerable(Atom value, String* name);
    // ReferenceError 1056 for anything but an object.
    void _setPropertyIsEnumerable(Atom value, String* name, bool enumerable);
    bool _isPrototypeOf(Atom prototype, Atom value);
    String* _toString(Atom value);

private:
    String* nameOrNull(String* name);
};

} // namespace skarvel
