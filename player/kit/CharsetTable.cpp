/*
 * Maps names to code pages through one shared hash table, and finds a name for a code page by
 * walking its entries. Both lookups go through table(), which builds the table under the lock when
 * there is none; the search itself runs after the lock is released. A table pointer is therefore
 * valid only until destroy.
 */
#include "player/kit/CharsetTable.h"

#include <mutex>

#include "platform/base/CharsetNames.h"
#include "player/kit/HashTable.h"

namespace coreplayer {

namespace {

std::mutex gCharsetLock;
StringHashTable* gCharsetTable = nullptr;

StringHashTable* buildTable() {
    auto* t = new StringHashTable(15, 0);
    size_t count = 0;
    const CharsetName* rows = charsetNames(&count);
    for (size_t i = 0; i < count; i++)
        t->insert(rows[i].name, static_cast<HashTable::Word>(rows[i].codePage));
    return t;
}

struct FindName {
    int32_t codePage;
    const char* name;
};

int matchCodePage(HashTable::Word key, HashTable::Word value, void* user) {
    auto* f = static_cast<FindName*>(user);
    // Returning 1 continues the walk and 0 ends it, so the first match is kept.
    if (static_cast<int32_t>(value) != f->codePage) return 1;
    f->name = StringHashTable::toKey(key);
    return 0;
}

} // namespace

StringHashTable* CharsetTable::table() {
    std::lock_guard<std::mutex> hold(gCharsetLock);
    if (!gCharsetTable) gCharsetTable = buildTable();
    return gCharsetTable;
}

int32_t CharsetTable::codePageForName(const char* name) {
    if (!name) return -1;
    HashTable::Word value = 0;
    if (!table()->lookup(name, &value)) return -1;
    return static_cast<int32_t>(value);
}

const char* CharsetTable::nameForCodePage(int32_t codePage) {
    FindName f{codePage, nullptr};
    table()->forEachEntry(matchCodePage, &f);
    return f.name;
}

void CharsetTable::destroy() {
    std::lock_guard<std::mutex> hold(gCharsetLock);
    delete gCharsetTable;
    // Clearing the pointer makes the next table() call build afresh.
    gCharsetTable = nullptr;
}

} // namespace coreplayer
