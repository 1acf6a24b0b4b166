// A Dictionary instance. Its dynamic-property word points at one table
// object, strong (HeapAtomTable) or with weak keys (WeakKeyAtomTable).
// Object keys go straight to that table by identity; every other key takes
// the ordinary name path, which reaches the same table.
#pragma once

#include "vm/ScriptObject.h"

namespace skarvel {

class DictionaryObject : public ScriptObject {
public:
    DictionaryObject(VTable* vtable, ScriptObject* delegate);
    ~DictionaryObject() override;

    // The script constructor's native: a fresh table of capacity 2.
    void init(bool weakKeys);
    // The table; a strong one is made on first use when init has not run.
    HeapAtomTable* getTable();
    bool weakKeys();

    // ---- ScriptObject overrides ----------------------------------------------
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    int32_t nextNameIndex(int32_t index) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;

private:
    HeapAtomTable** tableSlot() const { return static_cast<HeapAtomTable**>(tableAddress()); }
};

} // namespace skarvel
