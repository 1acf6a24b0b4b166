#include "api/media/AppSqlNatives.h"

#include "api/display/ScriptText.h"
#include "api/media/AppSqlCodec.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ByteArrayObject.h"

#include <cctype>
#include <cstring>
#include <map>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include "api/media/SqliteLib.h"
#include <string>
#include <vector>

using namespace skarvel;

namespace {

std::string text(String* s) { return coreplayer::scriptText(s); }
Atom str(MethodEnv* env, const std::string& s) { return coreplayer::scriptString(env, s); }

struct Connection {
    sqlite3* db = nullptr;
    std::string keyedPath; // the file the codec holds a key for
    int flags = 0;
    std::vector<std::string> attachedKeyed; // attached files the codec holds keys for
    // Changes seen by the update hook while someone listens: kind, table, row id.
    struct Change {
        int kind;
        std::string table;
        sqlite3_int64 row;
    };
    std::vector<Change> changes;
};

void noteChange(void* context, int kind, const char*, const char* table, sqlite3_int64 row) {
    auto* c = static_cast<Connection*>(context);
    if (c->changes.size() < 100000) c->changes.push_back({kind, table ? table : "", row});
}

struct Statement {
    int32_t connection = 0;
    sqlite3_stmt* stmt = nullptr;
};

std::map<int32_t, Connection>& connections() {
    static std::map<int32_t, Connection> table;
    return table;
}
std::map<int32_t, Statement>& statements() {
    static std::map<int32_t, Statement> table;
    return table;
}
int32_t nextId() {
    static int32_t last = 0;
    if (++last >= 0x3FFFFFFF) last = 1;
    return last;
}

sqlite3* dbOf(int32_t id) {
    auto it = connections().find(id);
    return it == connections().end() ? nullptr : it->second.db;
}

ScriptObject* failure(MethodEnv* env, int code, const std::string& details, int detailId = -1,
                      const std::vector<std::string>& args = {}) {
    AvmCore* core = env->core();
    ScriptObject* list = env->toplevel()->newArray();
    for (uint32_t i = 0; i < args.size(); i++) list->setUintProperty(i, str(env, args[i]));
    Atom parts[4] = {core->intToAtom(code), str(env, details), core->intToAtom(detailId), list->toAtom()};
    return env->toplevel()->newArray(4, parts);
}

// The detail id and arguments of the engine's common messages, read back
// from the message the engine formatted.
int engineDetail(const std::string& message, std::vector<std::string>& args) {
    struct Pattern {
        const char* prefix;
        const char* suffix;
        int id;
    };
    static const Pattern patterns[] = {
        {"no such table: ", "", 2013},          {"near \"", "\": syntax error", 2003},
        {"no such column: ", "", 2036},         {"table ", " already exists", 2061},
        {"index ", " already exists", 2062},    {"no such index: ", "", 2081},
        {"no such function: ", "", 2094},       {"no such savepoint: ", "", 2508},
        {"unrecognized token: \"", "\"", 2209}, {"no such collation sequence: ", "", 2067},
        {"no such database: ", "", 2408},
    };
    for (const Pattern& p : patterns) {
        size_t a = std::strlen(p.prefix), b = std::strlen(p.suffix);
        if (message.size() >= a + b && message.compare(0, a, p.prefix) == 0 &&
            message.compare(message.size() - b, b, p.suffix) == 0) {
            args.push_back(message.substr(a, message.size() - a - b));
            return p.id;
        }
    }
    const std::string notNull = "NOT NULL constraint failed: ";
    if (message.compare(0, notNull.size(), notNull) == 0) {
        std::string rest = message.substr(notNull.size());
        size_t dot = rest.find('.');
        args.push_back(rest.substr(0, dot));
        if (dot != std::string::npos) args.push_back(rest.substr(dot + 1));
        return 2411;
    }
    return -1;
}

ScriptObject* failureOf(MethodEnv* env, sqlite3* db, int code) {
    if (!db) return failure(env, code, "Database must be open to perform this operation.", 1002);
    std::string message = coreplayer::sqlite().errmsg(db);
    std::vector<std::string> args;
    int detail = engineDetail(message, args);
    return failure(env, code, message, detail, args);
}

// Statements the API keeps for itself, refused in script text: what the
// authorizer saw while preparing.
struct Refusal {
    const char* message = nullptr;
    int detail = -1;
    std::string argument;
};

int refuseReserved(void* context, int action, const char* a, const char*, const char*, const char*) {
    Refusal& r = *static_cast<Refusal*>(context);
    auto refuse = [&](const char* message, int detail, const char* argument = nullptr) {
        if (!r.message) {
            r.message = message;
            r.detail = detail;
            if (argument) r.argument = argument;
        }
        return SQLITE_DENY;
    };
    switch (action) {
    case SQLITE_TRANSACTION:
        if (a && std::strcmp(a, "BEGIN") == 0) return refuse("BEGIN is not allowed in SQL.", 2083);
        if (a && std::strcmp(a, "COMMIT") == 0) return refuse("COMMIT is not allowed in SQL.", 2084);
        return refuse("ROLLBACK is not allowed in SQL.", 2085);
    case SQLITE_SAVEPOINT:
        if (a && std::strcmp(a, "BEGIN") == 0) return refuse("SAVEPOINT is not allowed in SQL.", 2506, "SAVEPOINT");
        if (a && std::strcmp(a, "RELEASE") == 0) return refuse("RELEASE is not allowed in SQL.", 2507, "RELEASE");
        return refuse("ROLLBACK is not allowed in SQL.", 2085, "ROLLBACK");
    case SQLITE_PRAGMA: return refuse("PRAGMA is not allowed in SQL.", 2005);
    case SQLITE_ATTACH: return refuse("ATTACH is not allowed from SQL.", 2053);
    case SQLITE_ANALYZE: return refuse("ANALYZE is not allowed in SQL.", 2051);
    case SQLITE_CREATE_VTABLE: return refuse("CREATE VIRTUAL TABLE is not allowed in SQL.", 2038);
    default: return SQLITE_OK;
    }
}

// VACUUM has no authorizer action: its leading keyword is looked at.
bool startsWithVacuum(const std::string& text) {
    size_t i = 0;
    for (;;) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) i++;
        if (text.compare(i, 2, "--") == 0) {
            size_t nl = text.find('\n', i);
            if (nl == std::string::npos) return false;
            i = nl + 1;
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) return false;
            i = end + 2;
        } else {
            break;
        }
    }
    return text.size() - i >= 6 && strncasecmp(text.c_str() + i, "vacuum", 6) == 0 &&
           (text.size() - i == 6 || !(std::isalnum(static_cast<unsigned char>(text[i + 6])) || text[i + 6] == '_'));
}

int pragmaInt(sqlite3* db, const char* name) {
    std::string sql = std::string("PRAGMA ") + name + ";";
    sqlite3_stmt* s = nullptr;
    int value = 0;
    if (coreplayer::sqlite().prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && coreplayer::sqlite().step(s) == SQLITE_ROW)
        value = coreplayer::sqlite().column_int(s, 0);
    coreplayer::sqlite().finalize(s);
    return value;
}

// The affinity the layer reads a column with, from its declared type: the
// stock rules and the added DATE, BOOLEAN, OBJECT, BYTEARRAY, XML, XMLLIST.
char affinityOf(const char* declared) {
    if (!declared) return 'b';
    char affinity = 'c';
    uint32_t h = 0;
    for (const char* p = declared; *p; p++) {
        h = (h << 8) + uint32_t(std::tolower(static_cast<unsigned char>(*p)));
        auto last4 = [&](const char* w) {
            return h == (uint32_t(w[0]) << 24 | uint32_t(w[1]) << 16 | uint32_t(w[2]) << 8 | uint32_t(w[3]));
        };
        auto last3 = [&](const char* w) {
            return (h & 0xFFFFFF) == (uint32_t(w[0]) << 16 | uint32_t(w[1]) << 8 | uint32_t(w[2]));
        };
        if (last4("char") || last4("clob") || last4("text")) affinity = 'a';
        else if (last4("blob") && (affinity == 'c' || affinity == 'e')) affinity = 'b';
        else if ((last4("real") || last4("floa") || last4("doub")) && affinity == 'c') affinity = 'e';
        else if (last4("bool") && affinity == 'c') affinity = 'g';
        else if (last4("date") && affinity == 'c') affinity = 'f';
        else if (last3("xml")) affinity = 'A';
        else if (last4("byte")) affinity = 'i';
        else if (last4("none")) affinity = 'b';
        else if (last4("obje")) affinity = 'h';
        else if (last4("stri")) affinity = 'a';
        else if (last4("xmll")) affinity = 'B';
        else if (last3("int")) return 'd';
    }
    return affinity;
}

// The affinity of a result column: that of the table column it comes
// straight from, else NONE.
char columnAffinity(sqlite3_stmt* s, int column) {
    if (!coreplayer::sqlite().column_table_name(s, column)) return 'b';
    return affinityOf(coreplayer::sqlite().column_decltype(s, column));
}

} // namespace

ScriptObject* sql_open(MethodEnv* env, String* path, int32_t flags, int32_t pageSize, bool autoCompact,
                       bool existed, ScriptObject* key) {
    std::string p = path ? text(path) : ":memory:";
    ByteArray* keyBytes = key ? &static_cast<ByteArrayObject*>(key)->getByteArray() : nullptr;
    bool keyed = keyBytes && keyBytes->getLength() > 0 && path;
    if (keyed) {
        if (existed && !coreplayer::sqlCodecFileIsEncrypted(p))
            return failure(env, 14, "An encryption key cannot be specified when the database is not encrypted.", 1011);
        coreplayer::sqlCodecSetKey(p, keyBytes->getArray(), keyBytes->getLength());
    }
    if (!coreplayer::sqliteLibIfPresent()) {
        if (keyed) coreplayer::sqlCodecSetKey(p, nullptr, 0);
        return failure(env, 14, "Connection closed.", 1001);
    }
    sqlite3* db = nullptr;
    int rc = coreplayer::sqlite().open_v2(p.c_str(), &db, flags, keyed ? coreplayer::sqlCodecVfsName() : nullptr);
    if (rc != SQLITE_OK) {
        coreplayer::sqlite().close(db);
        if (keyed) coreplayer::sqlCodecSetKey(p, nullptr, 0);
        return failure(env, 14, "Connection closed.", 1001);
    }
    auto fail = [&](int code, const std::string& details, int detailId) {
        coreplayer::sqlite().close(db);
        if (keyed) coreplayer::sqlCodecSetKey(p, nullptr, 0);
        return failure(env, code, details, detailId);
    };
    if (keyed) {
        // Room for the check value and the counter block in every page of a
        // new file; the statement journals stay in memory, as they hold pages.
        int reserve = 32;
        coreplayer::sqlite().file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
        coreplayer::sqlite().exec(db, "PRAGMA temp_store = MEMORY;", nullptr, nullptr, nullptr);
    }
    if (coreplayer::sqlite().exec(db, "PRAGMA encoding = 'UTF-16';", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(14, coreplayer::sqlite().errmsg(db), -1);
    if (autoCompact && coreplayer::sqlite().exec(db, "PRAGMA auto_vacuum = 1;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(14, "Auto compact could not be turned on.", 1005);
    // The page size is always set: the system's default is not the layer's.
    std::string pragma = "PRAGMA page_size = " + std::to_string(pageSize) + ";";
    if (coreplayer::sqlite().exec(db, pragma.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(14, "The pageSize value could not be set.", 1006);
    // Reading the first page finds a file that is no database.
    sqlite3_stmt* probe = nullptr;
    rc = coreplayer::sqlite().prepare_v2(db, "select * from sqlite_master;", 28, &probe, nullptr);
    coreplayer::sqlite().finalize(probe);
    if (rc != SQLITE_OK) return fail(rc, coreplayer::sqlite().errmsg(db), -1);
    if (!existed && (flags & SQLITE_OPEN_CREATE))
        coreplayer::sqlite().exec(db, "PRAGMA main.user_version = 300400;", nullptr, nullptr, nullptr);
    int32_t id = nextId();
    connections()[id].db = db;
    if (keyed) connections()[id].keyedPath = p;
    connections()[id].flags = flags;
    AvmCore* core = env->core();
    Atom parts[2] = {core->intToAtom(0), core->intToAtom(id)};
    return env->toplevel()->newArray(2, parts);
}

ScriptObject* sql_close(MethodEnv* env, int32_t id) {
    auto it = connections().find(id);
    if (it == connections().end()) return nullptr;
    sqlite3* db = it->second.db;
    std::string keyedPath = it->second.keyedPath;
    std::vector<std::string> attachedKeyed = it->second.attachedKeyed;
    connections().erase(it);
    for (auto s = statements().begin(); s != statements().end();) {
        if (s->second.connection == id) {
            coreplayer::sqlite().finalize(s->second.stmt);
            s = statements().erase(s);
        } else {
            ++s;
        }
    }
    // An open transaction is rolled back.
    if (!coreplayer::sqlite().get_autocommit(db)) coreplayer::sqlite().exec(db, "rollback;", nullptr, nullptr, nullptr);
    int rc = coreplayer::sqlite().close(db);
    ScriptObject* f = nullptr;
    if (rc != SQLITE_OK) {
        f = failureOf(env, db, rc);
        coreplayer::sqlite().close_v2(db);
    }
    if (!keyedPath.empty()) coreplayer::sqlCodecSetKey(keyedPath, nullptr, 0);
    for (const std::string& attached : attachedKeyed) coreplayer::sqlCodecSetKey(attached, nullptr, 0);
    return f;
}

ScriptObject* sql_exec(MethodEnv* env, int32_t id, String* sqlText) {
    sqlite3* db = dbOf(id);
    if (!db) return failure(env, 1, "Database must be open to perform this operation.", 1002);
    std::string t = text(sqlText);
    int rc = coreplayer::sqlite().exec(db, t.c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? nullptr : failureOf(env, db, rc);
}

double sql_info(MethodEnv*, int32_t id, int32_t what) {
    sqlite3* db = dbOf(id);
    if (!db) return 0;
    switch (what) {
    case 0: return coreplayer::sqlite().get_autocommit(db) ? 0 : 1;
    case 1: return double(coreplayer::sqlite().total_changes(db));
    case 2: return double(coreplayer::sqlite().last_insert_rowid(db));
    case 3: return pragmaInt(db, "page_size");
    case 4: return pragmaInt(db, "cache_size");
    case 5: return pragmaInt(db, "auto_vacuum") == 1 ? 1 : 0;
    default: return 0;
    }
}

ScriptObject* sql_execute(MethodEnv* env, int32_t id, int32_t statement, String* sqlText, ScriptObject* names,
                          ScriptObject* indexes, ScriptObject* kinds, ScriptObject* values, int32_t prefetch,
                          ScriptObject* blobs) {
    ByteArray* store = blobs ? &static_cast<ByteArrayObject*>(blobs)->getByteArray() : nullptr;
    sqlite3* db = dbOf(id);
    AvmCore* core = env->core();
    if (!db) return failure(env, 4, "Database must be open to perform this operation.", 1002);
    sqlite3_stmt* s = nullptr;
    bool continuing = statement != 0;
    if (continuing) {
        auto it = statements().find(statement);
        if (it == statements().end()) return failure(env, 21, "The statement is not running.", -1);
        s = it->second.stmt;
    } else {
        std::string t = text(sqlText);
        if (startsWithVacuum(t)) return failure(env, 1, "VACUUM is not allowed from SQL.", 2037);
        Refusal refusal;
        coreplayer::sqlite().set_authorizer(db, refuseReserved, &refusal);
        int rc = coreplayer::sqlite().prepare_v2(db, t.c_str(), int(t.size()), &s, nullptr);
        coreplayer::sqlite().set_authorizer(db, nullptr, nullptr);
        if (refusal.message) {
            coreplayer::sqlite().finalize(s);
            std::vector<std::string> args;
            if (!refusal.argument.empty()) args.push_back(refusal.argument);
            return failure(env, 1, refusal.message, refusal.detail, args);
        }
        if (rc != SQLITE_OK) return failureOf(env, db, rc);
        if (!s) return failure(env, 1, "The SQL text holds no statement.", -1);
        uint32_t m = kinds ? kinds->getLengthProperty() : 0;
        int n = coreplayer::sqlite().bind_parameter_count(s);
        if (n != 0 && int(m) != n) {
            std::string details = "Mismatch in parameter count. Found " + std::to_string(n) +
                                  " in SQL specified and " + std::to_string(m) + " value(s) set in parameters property.\n";
            std::vector<std::string> named;
            for (int i = 1; i <= n; i++)
                if (const char* nm = coreplayer::sqlite().bind_parameter_name(s, i)) named.push_back(nm);
            for (size_t i = 0; i < named.size(); i++) {
                if (i == 0) details += "Expecting values for '" + named[i] + "'";
                else if (i + 1 < named.size()) details += ", '" + named[i] + "'";
                else details += " and '" + named[i] + "'";
            }
            coreplayer::sqlite().finalize(s);
            return failure(env, 1, details, 1004);
        }
        std::vector<std::string> unmatched;
        std::vector<int> where(m, 0);
        for (uint32_t i = 0; i < m; i++) {
            Atom nameAtom = names->getUintProperty(i);
            if (isNull(nameAtom) || nameAtom == undefinedAtom) {
                where[i] = int(core->integer(indexes->getUintProperty(i))) + 1;
            } else {
                std::string nm = text(core->string(nameAtom));
                where[i] = coreplayer::sqlite().bind_parameter_index(s, nm.c_str());
                if (where[i] == 0) unmatched.push_back(nm);
            }
        }
        if (!unmatched.empty()) {
            std::string details;
            for (size_t i = 0; i < unmatched.size(); i++) {
                if (i == 0) details += "'" + unmatched[i] + "'";
                else if (i + 1 < unmatched.size()) details += ", '" + unmatched[i] + "'";
                else details += " and '" + unmatched[i] + "'";
            }
            details += " parameter name(s) found in parameters property but not in the SQL specified.";
            coreplayer::sqlite().finalize(s);
            return failure(env, 1, details, 1003);
        }
        for (uint32_t i = 0; i < m; i++) {
            int kind = int(core->integer(kinds->getUintProperty(i)));
            Atom v = values->getUintProperty(i);
            int rc2 = SQLITE_OK;
            switch (kind) {
            case 0: rc2 = coreplayer::sqlite().bind_int(s, where[i], int(core->integer(v))); break;
            case 1: rc2 = coreplayer::sqlite().bind_double(s, where[i], core->number(v)); break;
            case 2: {
                std::string t2 = text(core->string(v));
                rc2 = coreplayer::sqlite().bind_text(s, where[i], t2.data(), int(t2.size()), SQLITE_TRANSIENT);
                break;
            }
            case 3: {
                ByteArray& b = static_cast<ByteArrayObject*>(AvmCore::atomToScriptObject(v))->getByteArray();
                rc2 = coreplayer::sqlite().bind_blob(s, where[i], b.getArray(), int(b.getLength()), SQLITE_TRANSIENT);
                break;
            }
            default: rc2 = coreplayer::sqlite().bind_null(s, where[i]); break;
            }
            if (rc2 != SQLITE_OK) {
                ScriptObject* f = failureOf(env, db, rc2);
                coreplayer::sqlite().finalize(s);
                return f;
            }
        }
    }

    Toplevel* top = env->toplevel();
    ScriptObject* rows = nullptr;
    int columns = coreplayer::sqlite().column_count(s);
    ScriptObject* columnNames = top->newArray();
    ScriptObject* affinities = top->newArray();
    for (int c = 0; c < columns; c++) {
        std::string nm = coreplayer::sqlite().column_name(s, c) ? coreplayer::sqlite().column_name(s, c) : "";
        for (char& ch : nm)
            if (ch == '.') ch = '_';
        columnNames->setUintProperty(uint32_t(c), str(env, nm));
        char a = columnAffinity(s, c);
        affinities->setUintProperty(uint32_t(c), core->intToAtom(a));
    }
    int rc = SQLITE_DONE;
    int stepped = 0;
    while (prefetch < 0 || stepped < prefetch) {
        rc = coreplayer::sqlite().step(s);
        if (rc != SQLITE_ROW) break;
        stepped++;
        if (!rows) rows = top->newArray();
        ScriptObject* row = top->newArray();
        for (int c = 0; c < columns; c++) {
            Atom v = nullObjectAtom;
            switch (coreplayer::sqlite().column_type(s, c)) {
            case SQLITE_INTEGER:
            case SQLITE_FLOAT: v = core->doubleToAtom(coreplayer::sqlite().column_double(s, c)); break;
            case SQLITE_TEXT: {
                const char* t3 = reinterpret_cast<const char*>(coreplayer::sqlite().column_text(s, c));
                v = str(env, std::string(t3 ? t3 : "", size_t(coreplayer::sqlite().column_bytes(s, c))));
                break;
            }
            case SQLITE_BLOB: {
                // [offset, length] in the blob store.
                const void* data = coreplayer::sqlite().column_blob(s, c);
                int len = coreplayer::sqlite().column_bytes(s, c);
                uint32_t at = store ? store->getLength() : 0;
                if (store && data && len > 0) {
                    store->setPosition(at);
                    store->write(data, uint32_t(len));
                }
                Atom span[2] = {core->uintToAtom(at), core->intToAtom(store ? len : 0)};
                v = top->newArray(2, span)->toAtom();
                break;
            }
            default: break;
            }
            row->setUintProperty(uint32_t(c), v);
        }
        rows->setUintProperty(rows->getLengthProperty(), row->toAtom());
    }
    bool paging = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        ScriptObject* f = failureOf(env, db, rc);
        coreplayer::sqlite().finalize(s);
        if (continuing) statements().erase(statement);
        return f;
    }
    double changes = 0, rowId = 0;
    if (!paging) {
        bool readOnly = coreplayer::sqlite().stmt_readonly(s);
        if (!readOnly && coreplayer::sqlite().changes(db) > 0) changes = coreplayer::sqlite().changes(db);
        // The row id of an insert, not of whatever ran last.
        std::string lead = coreplayer::sqlite().sql(s) ? coreplayer::sqlite().sql(s) : "";
        size_t k = lead.find_first_not_of(" \t\r\n(");
        if (k != std::string::npos && lead.size() - k >= 6 && strncasecmp(lead.c_str() + k, "insert", 6) == 0)
            rowId = double(coreplayer::sqlite().last_insert_rowid(db));
        if (!readOnly && lead.size() - (k == std::string::npos ? lead.size() : k) >= 6 &&
            strncasecmp(lead.c_str() + k, "select", 6) == 0)
            changes = 0;
        coreplayer::sqlite().finalize(s);
        if (continuing) statements().erase(statement);
        statement = 0;
    } else if (!continuing) {
        statement = nextId();
        statements()[statement] = Statement{id, s};
    }
    Atom parts[8] = {core->intToAtom(0),           core->intToAtom(statement),
                     rows ? rows->toAtom() : nullObjectAtom, core->doubleToAtom(changes),
                     core->doubleToAtom(rowId),    paging ? falseAtom : trueAtom,
                     columnNames->toAtom(),          affinities->toAtom()};
    return top->newArray(8, parts);
}

void sql_finalize(MethodEnv*, int32_t statement) {
    auto it = statements().find(statement);
    if (it == statements().end()) return;
    coreplayer::sqlite().finalize(it->second.stmt);
    statements().erase(it);
}

bool sql_complete(MethodEnv*, String* sqlText) {
    std::string t = text(sqlText);
    return coreplayer::sqlite().complete(t.c_str()) != 0;
}

ScriptObject* sql_attach(MethodEnv* env, int32_t id, String* name, String* path, ScriptObject* key) {
    auto it = connections().find(id);
    if (it == connections().end()) return failure(env, 1, "Database must be open to perform this operation.", 1002);
    sqlite3* db = it->second.db;
    std::string p = path ? text(path) : ":memory:";
    ByteArray* keyBytes = key ? &static_cast<ByteArrayObject*>(key)->getByteArray() : nullptr;
    bool keyed = keyBytes && keyBytes->getLength() > 0 && path;
    if (keyed) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0 && st.st_size > 0 && !coreplayer::sqlCodecFileIsEncrypted(p))
            return failure(env, 14, "An encryption key cannot be specified when the database is not encrypted.", 1011);
        // The attached file goes through the codec only when the main one does.
        if (it->second.keyedPath.empty()) return failure(env, 14, "The requested database configuration is not supported.", -1);
        coreplayer::sqlCodecSetKey(p, keyBytes->getArray(), keyBytes->getLength());
    }
    std::string quotedPath, quotedName;
    for (char c : p) quotedPath += c == '\'' ? std::string("''") : std::string(1, c);
    for (char c : text(name)) quotedName += c == '"' ? std::string("\"\"") : std::string(1, c);
    std::string sql = "attach database '" + quotedPath + "' as \"" + quotedName + "\";";
    int rc = coreplayer::sqlite().exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (keyed) coreplayer::sqlCodecSetKey(p, nullptr, 0);
        return failureOf(env, db, rc);
    }
    if (keyed) {
        // A new attached file gets the codec's room in every page too.
        int reserve = 32;
        coreplayer::sqlite().file_control(db, text(name).c_str(), SQLITE_FCNTL_RESERVE_BYTES, &reserve);
        it->second.attachedKeyed.push_back(p);
    }
    return nullptr;
}

ScriptObject* sql_reencrypt(MethodEnv* env, int32_t id, ScriptObject* key) {
    auto it = connections().find(id);
    if (it == connections().end()) return failure(env, 1, "Database must be open to perform this operation.", 1002);
    Connection& c = it->second;
    if (c.keyedPath.empty() || !coreplayer::sqlCodecFileIsEncrypted(c.keyedPath))
        return failure(env, 102, "Unencrypted databases may not be reencrypted.", -1);
    if (!coreplayer::sqlite().get_autocommit(c.db)) return failure(env, 5, "database is locked", -1);
    ByteArray& keyBytes = static_cast<ByteArrayObject*>(key)->getByteArray();
    // Every page written again under the new key into a new file, which
    // then takes the old one's place; the old file stays whole until then.
    std::string fresh = c.keyedPath + ".rekey";
    ::unlink(fresh.c_str());
    coreplayer::sqlCodecSetKey(fresh, keyBytes.getArray(), keyBytes.getLength());
    std::string quoted;
    for (char ch : fresh) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    int rc = coreplayer::sqlite().exec(c.db, ("vacuum into '" + quoted + "';").c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        ScriptObject* f = failureOf(env, c.db, rc);
        coreplayer::sqlCodecSetKey(fresh, nullptr, 0);
        ::unlink(fresh.c_str());
        return f;
    }
    for (auto s = statements().begin(); s != statements().end();) {
        if (s->second.connection == id) {
            coreplayer::sqlite().finalize(s->second.stmt);
            s = statements().erase(s);
        } else {
            ++s;
        }
    }
    coreplayer::sqlite().close_v2(c.db);
    c.db = nullptr;
    coreplayer::sqlCodecSetKey(fresh, nullptr, 0);
    bool moved = ::rename(fresh.c_str(), c.keyedPath.c_str()) == 0;
    if (moved) coreplayer::sqlCodecSetKey(c.keyedPath, keyBytes.getArray(), keyBytes.getLength());
    else ::unlink(fresh.c_str());
    rc = coreplayer::sqlite().open_v2(c.keyedPath.c_str(), &c.db, c.flags, coreplayer::sqlCodecVfsName());
    if (rc == SQLITE_OK) coreplayer::sqlite().exec(c.db, "PRAGMA temp_store = MEMORY;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK || !moved) {
        ScriptObject* f = failure(env, moved ? rc : 10, moved ? coreplayer::sqlite().errmsg(c.db) : "disk I/O error", -1);
        if (rc != SQLITE_OK) {
            coreplayer::sqlite().close(c.db);
            std::string path = c.keyedPath;
            connections().erase(it);
            coreplayer::sqlCodecSetKey(path, nullptr, 0);
        }
        return f;
    }
    return nullptr;
}

void sql_watchUpdates(MethodEnv*, int32_t id, bool on) {
    auto it = connections().find(id);
    if (it == connections().end()) return;
    // std::map keeps the element where it is: the hook may hold its address.
    coreplayer::sqlite().update_hook(it->second.db, on ? noteChange : nullptr, on ? &it->second : nullptr);
    if (!on) it->second.changes.clear();
}

ScriptObject* sql_takeUpdates(MethodEnv* env, int32_t id) {
    auto it = connections().find(id);
    if (it == connections().end() || it->second.changes.empty()) return nullptr;
    AvmCore* core = env->core();
    ScriptObject* list = env->toplevel()->newArray();
    uint32_t i = 0;
    for (const Connection::Change& c : it->second.changes) {
        list->setUintProperty(i++, core->intToAtom(c.kind));
        list->setUintProperty(i++, str(env, c.table));
        list->setUintProperty(i++, core->doubleToAtom(double(c.row)));
    }
    it->second.changes.clear();
    return list;
}

ScriptObject* sql_columns(MethodEnv* env, int32_t id, String* database, String* table, bool view) {
    sqlite3* db = dbOf(id);
    if (!db) return nullptr;
    AvmCore* core = env->core();
    std::string dbName = text(database), tableName = text(table);
    bool full = pragmaInt(db, "full_column_names") == 1;
    if (full) coreplayer::sqlite().exec(db, "PRAGMA short_column_names = 1; PRAGMA full_column_names = 0;", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    std::string sql = "select * from " + tableName + ";";
    int rc = coreplayer::sqlite().prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    if (full) coreplayer::sqlite().exec(db, "PRAGMA short_column_names = 0; PRAGMA full_column_names = 1;", nullptr, nullptr, nullptr);
    ScriptObject* list = env->toplevel()->newArray();
    if (rc != SQLITE_OK) return list;
    uint32_t at = 0;
    for (int c = 0; c < coreplayer::sqlite().column_count(s); c++) {
        const char* name = coreplayer::sqlite().column_name(s, c);
        if (!name) continue;
        const char* type = nullptr;
        const char* collation = nullptr;
        int notNull = 0, primaryKey = 0, autoIncrement = 0;
        if (!view && coreplayer::sqlite().table_column_metadata(db, dbName.c_str(), tableName.c_str(), name, &type, &collation,
                                                   &notNull, &primaryKey, &autoIncrement) != SQLITE_OK)
            continue;
        list->setUintProperty(at++, str(env, name));
        list->setUintProperty(at++, type && *type ? str(env, type) : nullObjectAtom);
        list->setUintProperty(at++, str(env, collation && strcasecmp(collation, "NOCASE") == 0 ? "noCase" : "binary"));
        list->setUintProperty(at++, booleanToAtom(!view && primaryKey == 1));
        // The row id's alias never holds null, whether declared so or not.
        bool rowIdAlias = !view && primaryKey == 1 && type && strcasecmp(type, "INTEGER") == 0;
        list->setUintProperty(at++, booleanToAtom(view || (!notNull && !rowIdAlias)));
        list->setUintProperty(at++, booleanToAtom(!view && autoIncrement == 1));
    }
    (void)core;
    coreplayer::sqlite().finalize(s);
    return list;
}
