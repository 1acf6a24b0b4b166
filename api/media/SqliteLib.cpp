#include "api/media/SqliteLib.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace coreplayer {

const SqliteLib* sqliteLibIfPresent() {
    static const SqliteLib* lib = []() -> const SqliteLib* {
        // A program that links the library itself (a test, a fuzz target)
        // gets the copy already loaded: one set of registered VFSes.
        void* so = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!so) {
            std::fprintf(stderr, "qel: cannot open libsqlite3.so.0 (%s): databases do not open\n", dlerror());
            return nullptr;
        }
        static SqliteLib l;
        bool all = true;
#define QEL_SQLITE_BIND(name)                                                                                           \
    l.name = reinterpret_cast<std::remove_reference_t<decltype(l.name)>>(dlsym(so, "sqlite3_" #name));                 \
    all = all && l.name;
        QEL_SQLITE_FUNCTIONS(QEL_SQLITE_BIND)
#undef QEL_SQLITE_BIND
        if (!all) {
            std::fprintf(stderr, "qel: libsqlite3.so.0 lacks a function this program needs: databases do not open\n");
            return nullptr;
        }
        return &l;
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
