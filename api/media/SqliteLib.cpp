/*
 * Binds each listed SQLite function by name into one static table on the first call; later calls
 * get that same table, or the same null after a failure.
 */
#include "api/media/SqliteLib.h"

#include "player/kit/LibraryBinder.h"

#include <cstdio>
#include <cstdlib>

namespace coreplayer {

const SqliteLib* sqliteLibIfPresent() {
    static const SqliteLib* lib = []() -> const SqliteLib* {
        static SqliteLib l;
        LibraryBinder so("libsqlite3.so.0", "databases do not open");
// For `step` this binds the symbol sqlite3_step to the member `step`.
#define QEL_SQLITE_BIND(name) so.bind(l.name, "sqlite3_" #name);
        QEL_SQLITE_FUNCTIONS(QEL_SQLITE_BIND)
#undef QEL_SQLITE_BIND
        return so.ready() ? &l : nullptr;
    }();
    return lib;
}

const SqliteLib& sqlite() {
    const SqliteLib* lib = sqliteLibIfPresent();
    if (!lib) {
        std::fprintf(stderr, "qel: SQLite is needed and cannot be opened\n");
        std::abort();
    }
    return *lib;
}

} // namespace coreplayer
