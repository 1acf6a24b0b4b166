// The class object of Dictionary: its instances keep every entry in one
// separately allocated atom table, so object keys can live beside names.
#pragma once

#include "vm/ClassClosure.h"

namespace skarvel {

class DictionaryClass : public ClassClosure {
public:
    explicit DictionaryClass(VTable* cvtable);
    ~DictionaryClass() override;
};

} // namespace skarvel
