// The class object of String: construction and calls give ToString of the
// first argument; static natives behind the block's match, replace, search,
// split and fromCharCode.
#pragma once

#include "vm/ClassClosure.h"

namespace skarvel {

class StringClass : public ClassClosure {
public:
    explicit StringClass(VTable* cvtable);
    ~StringClass() override;
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    // ---- Natives ------------------------------------------------------------
    String* fromCharCode(Atom* rest, int32_t restCount);
    ArrayObject* _match(String* subject, Atom pattern);
    String* _replace(String* subject, Atom pattern, Atom replacement);
    int32_t _search(String* subject, Atom pattern);
    ArrayObject* _split(String* subject, Atom delimiter, uint32_t limit);
};

} // namespace skarvel
