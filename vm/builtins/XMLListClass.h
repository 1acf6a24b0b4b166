// The class object of XMLList: ToXMLList and new lists for the E4X code.
#pragma once

#include "vm/ClassClosure.h"

namespace skarvel {

class Multiname;
class XMLListObject;

class XMLListClass : public ClassClosure {
public:
    explicit XMLListClass(VTable* cvtable);
    ~XMLListClass() override;
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    XMLListObject* newList(ScriptObject* targetObject = nullptr, const Multiname* targetProperty = nullptr);
    // ToXMLList (TypeError 1009 / 1010).
    Atom toXMLList(Atom value);
};

XMLListClass* xmlListClassOf(Toplevel* toplevel);

} // namespace skarvel
