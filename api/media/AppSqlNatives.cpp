#include "api/media/AppSqlNatives.h"

#include "api/display/ScriptText.h"
#include "api/media/AppPlatformFile.h"
#include "api/media/AppSqlCodec.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"

#include "vm/AvmCore.h"
#include "vm/MathUtils.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ByteArrayClass.h"
#include "vm/builtins/ByteArrayObject.h"
#include "api/media/SqliteLib.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace skarvel;

namespace {

std::string text(String* s) { return coreplayer::scriptText(s); }
Atom str(MethodEnv* env, const std::string& s) { return coreplayer::scriptString(env, s); }
// The engine takes a leading U+FEFF or U+FFFE of UTF-16 input for a
// byte-order mark (dropped, or the rest read byte-swapped): bound code units
// go after a mark of the machine's own order, which the engine drops.
const uint16_t kOwnOrderMark = 0xFEFF;

// A script string's UTF-16 code units as bytes, after the mark, as text is
// bound.
std::string units(String* s) {
    const size_t n = s ? size_t(s->length()) : 0;
    std::string out(2 + n * 2, '\0');
    uint16_t* d = reinterpret_cast<uint16_t*>(&out[0]);
    d[0] = kOwnOrderMark;
    if (n == 0) return out;
    if (s->is8Bit()) {
        const uint8_t* c = s->chars8();
        for (size_t i = 0; i < n; i++) d[i + 1] = c[i];
    } else {
        std::memcpy(d + 1, s->chars16(), n * 2);
    }
    return out;
}

// ---- what an operation hands back, in plain native form ------------------------
// The work of an operation runs on the connection's worker thread (or on the
// caller's, for a synchronous connection) and touches no script object: the
// main thread turns its outcome into script values when it takes it.

struct Cell {
    int type = SQLITE_NULL;
    double number = 0;
    std::string bytes; // UTF-8 text (UTF-16 code units when wide) or the blob's bytes
    // A statement's text is read as the engine keeps it, in UTF-16: any
    // script string reads back as it was stored (through UTF-8 the engine
    // would put U+FFFD for U+FFFE, U+FFFF and lone surrogates).
    bool wide = false;
};

// Binds UTF-16 code units as they are (see kOwnOrderMark).
int bindUnits(sqlite3_stmt* s, int index, const std::string& units) {
    std::string marked(reinterpret_cast<const char*>(&kOwnOrderMark), 2);
    marked += units;
    return coreplayer::sqlite().bind_text16(s, index, marked.data(), int(marked.size()), SQLITE_TRANSIENT);
}

// A text cell as a script string.
Atom cellText(MethodEnv* env, const Cell& cell) {
    if (!cell.wide) return str(env, cell.bytes);
    return env->core()->newStringUTF16(reinterpret_cast<const uint16_t*>(cell.bytes.data()),
                                       int32_t(cell.bytes.size() / 2))->toAtom();
}

struct Change {
    int kind;
    std::string table;
    sqlite3_int64 row;
};

struct ColumnInfo {
    std::string name, type, collation;
    bool hasType = false, primaryKey = false, allowNull = true, autoIncrement = false;
};

struct Outcome {
    enum Shape { kPlain, kOpened, kRows, kCancelled } shape = kPlain;
    bool silent = false; // nothing to report (a dropped paging statement)
    bool partial = false; // a batch of rows of a statement still stepping
    int code = 0;
    std::string details;
    int detailId = -1;
    std::vector<std::string> args;
    int32_t id = 0;        // kOpened: the connection
    int32_t statement = 0; // kRows: a statement left paging, else 0
    bool hasRows = false;
    std::vector<std::vector<Cell>> rows;
    bool described = false; // schema rows carry their columns
    std::vector<std::vector<ColumnInfo>> columns;
    std::vector<bool> hasColumns;
    double changes = 0, rowId = 0;
    bool inserted = false; // an insert ran: rowId is the connection's last row id, 0 included
    bool complete = true;
    bool asObjects = false; // rows wanted as plain Objects, when no cell needs the script's conversion
    std::vector<std::string> names;
    std::vector<int> affinities;
    std::vector<Change> updates;
    bool inTransaction = false; // kCancelled on the caller's thread
    // The connection's state once the operation was done.
    bool transactionAfter = false;
    double totalChangesAfter = 0;
};

Outcome failure(int code, const std::string& details, int detailId = -1, const std::vector<std::string>& args = {}) {
    Outcome o;
    o.code = code;
    o.details = details;
    o.detailId = detailId;
    o.args = args;
    return o;
}

// The detail id and arguments of the engine's common messages, read back
// from the message the engine formatted: each `%` of a form is one argument
// (the shortest text that lets the rest match).
bool matchesForm(const std::string& message, const char* form, std::vector<std::string>& args) {
    std::vector<std::string> pieces(1);
    for (const char* c = form; *c; ++c) {
        if (*c == '%')
            pieces.emplace_back();
        else
            pieces.back() += *c;
    }
    if (message.compare(0, pieces[0].size(), pieces[0]) != 0) return false;
    std::vector<std::string> found;
    size_t at = pieces[0].size();
    for (size_t i = 1; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        size_t end;
        if (i + 1 == pieces.size()) {
            if (message.size() < at + piece.size() ||
                message.compare(message.size() - piece.size(), piece.size(), piece) != 0)
                return false;
            end = message.size() - piece.size();
        } else {
            end = message.find(piece, at + 1);
            if (end == std::string::npos) return false;
        }
        found.push_back(message.substr(at, end - at));
        at = end + piece.size();
    }
    if (pieces.size() == 1 && message.size() != at) return false;
    args.insert(args.end(), found.begin(), found.end());
    return true;
}

int engineDetail(const std::string& message, std::vector<std::string>& args) {
    struct Form {
        const char* text;
        int id;
    };
    static const Form forms[] = {
        {"no such table: %", 2013},
        {"near \"%\": syntax error", 2003},
        {"no such column: %", 2036},
        {"table % has no column named %", 2409},
        {"table % has % columns but % values were supplied", 2100},
        {"% values for % columns", 2100},
        {"table \"%\" has more than one primary key", 2065},
        {"table % already exists", 2061},
        {"table % may not be modified", 2088},
        {"table % may not be indexed", 2076},
        {"table % may not be altered", 2045},
        {"view % may not be altered", 2403},
        {"view % is circularly defined", 2069},
        {"use DROP VIEW to delete view %", 2072},
        {"cannot modify % because it is a view", 2089},
        {"index % already exists", 2062},
        {"no such index: %", 2081},
        {"index associated with UNIQUE or PRIMARY KEY constraint cannot be dropped", 2082},
        {"no such function: %", 2094},
        {"wrong number of arguments to function %()", 2095},
        {"misuse of aggregate function %()", 2406},
        {"misuse of aggregate: %()", 2407},
        {"aggregate functions are not allowed in the GROUP BY clause", 2024},
        {"SELECTs to the left and right of % do not have the same number of result columns", 2022},
        {"% % BY term out of range - should be between 1 and %", 2016},
        {"% ORDER BY term does not match any column in the result set", 2019},
        {"no such savepoint: %", 2508},
        {"no such trigger: %", 2034},
        {"trigger % already exists", 2030},
        {"cannot create trigger on system table", 2031},
        {"cannot create INSTEAD OF trigger on table: %", 2033},
        {"cannot join using column % - column not present in both tables", 2011},
        {"unrecognized token: \"%\"", 2209},
        {"no such collation sequence: %", 2067},
        {"no such database: %", 2408},
        {"unknown database %", 2408},
        {"duplicate column name: %", 2064},
        {"object name reserved for internal use: %", 2402},
        {"Cannot add a PRIMARY KEY column", 2046},
        {"Cannot add a UNIQUE column", 2047},
        {"Cannot add a NOT NULL column with default value NULL", 2048},
        {"Cannot add a column with non-constant default", 2049},
        {"Cannot add a column to a view", 2050},
        {"default value of column [%] is not constant", 2404},
        {"temporary table name must be unqualified", 2060},
        {"RAISE() may only be used within a trigger-program", 2099},
        {"parameters are not allowed in views", 2068},
        {"too many SQL variables", 2091},
        {"variable number must be between ?1 and ?%", 2090},
        {"AUTOINCREMENT is only allowed on an INTEGER PRIMARY KEY", 2066},
        {"database % is already in use", 2106},
        {"cannot detach database %", 2203},
        {"database % is locked", 2204},
        {"qualified table names are not allowed on INSERT, UPDATE, and DELETE statements within triggers", 2512},
        {"the INDEXED BY clause is not allowed on UPDATE or DELETE statements within triggers", 2513},
        {"the NOT INDEXED clause is not allowed on UPDATE or DELETE statements within triggers", 2514},
    };
    for (const Form& f : forms)
        if (matchesForm(message, f.text, args)) return f.id;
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

int storeRefusal(const std::string& message);

Outcome failureOf(sqlite3* db, int code) {
    if (!db) return failure(code, "Database must be open to perform this operation.", 1002);
    std::string message = coreplayer::sqlite().errmsg(db);
    if ((code & 0xFF) == SQLITE_CONSTRAINT || (code & 0xFF) == SQLITE_MISMATCH)
        if (int detail = storeRefusal(message)) return failure(SQLITE_MISMATCH, message, detail);
    std::vector<std::string> args;
    int detail = engineDetail(message, args);
    // A second row with the same primary key.
    if (detail < 0 && (code & 0xFF) == SQLITE_CONSTRAINT &&
        coreplayer::sqlite().extended_errcode(db) == SQLITE_CONSTRAINT_PRIMARYKEY)
        detail = 2410;
    return failure(code, message, detail, args);
}


// Statements the API keeps for itself, refused in script text: what the
// authorizer saw while preparing.
struct Refusal {
    const char* message = nullptr;
    int detail = -1;
    std::string argument;
    bool tablesChanged = false; // a table made or altered: its store checks are made again
    bool altered = false;       // a table altered: its store checks are out of the way meanwhile
};

// The authorizer stays set on every handle (setting it anew expires every
// prepared statement of the connection); it looks only at what the script
// statement being prepared on this thread asks for, and lets the layer's own
// statements (and statements prepared again by a step) through.
thread_local Refusal* tRefusing = nullptr;

int refuseReserved(void*, int action, const char* a, const char*, const char*, const char*) {
    if (!tRefusing) return SQLITE_OK;
    Refusal& r = *tRefusing;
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
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_ALTER_TABLE:
        r.tablesChanged = true;
        r.altered = true;
        return SQLITE_OK;
    default: return SQLITE_OK;
    }
}

// The tokens of SQL text, as far as the layer looks into it: words (names,
// keywords, numbers, quoted names), quoted strings and single punctuation
// characters; white space and comments are skipped.
struct SqlToken {
    size_t begin, end;
    char kind; // 'w' word, 'q' quoted name, 's' string, or the character itself
};

std::vector<SqlToken> sqlTokens(const std::string& text, size_t limit = SIZE_MAX) {
    std::vector<SqlToken> out;
    size_t i = 0, n = text.size();
    auto wordChar = [&](size_t k) {
        unsigned char ch = static_cast<unsigned char>(text[k]);
        return std::isalnum(ch) || ch == '_' || ch == '$' || ch >= 0x80;
    };
    while (i < n && out.size() < limit) {
        char ch = text[i];
        if (std::isspace(static_cast<unsigned char>(ch))) {
            i++;
        } else if (text.compare(i, 2, "--") == 0) {
            size_t nl = text.find('\n', i);
            i = nl == std::string::npos ? n : nl + 1;
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (ch == '\'' || ch == '"' || ch == '`' || ch == '[') {
            char close = ch == '[' ? ']' : ch;
            size_t k = i + 1;
            for (; k < n; k++) {
                if (text[k] != close) continue;
                if (close != ']' && k + 1 < n && text[k + 1] == close) {
                    k++;
                    continue;
                }
                break;
            }
            size_t end = std::min(n, k + 1);
            out.push_back({i, end, ch == '\'' ? 's' : 'q'});
            i = end;
        } else if (wordChar(i)) {
            size_t k = i;
            while (k < n && wordChar(k)) k++;
            out.push_back({i, k, 'w'});
            i = k;
        } else {
            out.push_back({i, i + 1, ch});
            i++;
        }
    }
    return out;
}

bool isWord(const std::string& text, const SqlToken& t, const char* word) {
    size_t len = std::strlen(word);
    return t.kind == 'w' && t.end - t.begin == len && strncasecmp(text.c_str() + t.begin, word, len) == 0;
}

// A name token without its quotes, in lower case (names compare without case).
std::string nameOf(const std::string& text, const SqlToken& t) {
    std::string name = text.substr(t.begin, t.end - t.begin);
    if (t.kind == 'q' && name.size() >= 2) name = name.substr(1, name.size() - 2);
    for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return name;
}

// VACUUM has no authorizer action: its leading keyword is looked at.
bool startsWithVacuum(const std::string& text) {
    std::vector<SqlToken> t = sqlTokens(text, 1);
    return !t.empty() && isWord(text, t[0], "vacuum");
}

// A table's single-column ascending PRIMARY KEY declared INT or UINT is its
// row id, as one declared INTEGER is: the engine knows only INTEGER, so a
// CREATE TABLE of script text has such a column's type written INTEGER (the
// same affinity). Anything else, and text that is not a plain CREATE TABLE,
// is left as it is.
std::string withRowIdAliases(const std::string& text) {
    std::vector<SqlToken> first = sqlTokens(text, 1);
    if (first.empty() || !isWord(text, first[0], "create")) return text;
    std::vector<SqlToken> t = sqlTokens(text);
    size_t i = 0;
    auto word = [&](size_t k, const char* w) { return k < t.size() && isWord(text, t[k], w); };
    if (!word(i, "create")) return text;
    i++;
    if (word(i, "temp") || word(i, "temporary")) i++;
    if (!word(i, "table")) return text;
    i++;
    if (word(i, "if") && word(i + 1, "not") && word(i + 2, "exists")) i += 3;
    i++; // the table's name
    if (i < t.size() && t[i].kind == '.') i += 2;
    if (i >= t.size() || t[i].kind != '(') return text;
    i++;
    struct Column {
        std::string name;
        size_t typeToken = SIZE_MAX; // the INT or UINT that is the whole type
    };
    std::vector<Column> columns;
    size_t keys = 0, keyType = SIZE_MAX; // the type token to write as INTEGER
    std::string keyColumn;
    bool keyDescending = false;
    static const char* const kConstraintWords[] = {"constraint", "primary", "not",        "null",      "unique", "check",
                                                   "default",    "collate", "references", "generated", "as"};
    auto constraintWord = [&](size_t k) {
        for (const char* w : kConstraintWords)
            if (word(k, w)) return true;
        return false;
    };
    int depth = 1;
    while (i < t.size() && depth > 0) {
        // One item: a column definition or a table constraint.
        size_t start = i;
        size_t end = i;
        int d = 0;
        for (; end < t.size(); end++) {
            if (t[end].kind == '(') d++;
            if (t[end].kind == ')') {
                if (d == 0) break;
                d--;
            }
            if (t[end].kind == ',' && d == 0) break;
        }
        if (end >= t.size()) return text; // unbalanced: the engine says so
        size_t k = start;
        if (word(k, "constraint")) k += 2;
        if (word(k, "primary") && word(k + 1, "key")) {
            // PRIMARY KEY (name [COLLATE x] [ASC | DESC]) of a single column.
            keys++;
            size_t at = k + 2;
            if (at < end && t[at].kind == '(' && at + 1 < end && (t[at + 1].kind == 'w' || t[at + 1].kind == 'q')) {
                size_t close = at + 2;
                bool desc = false, single = true;
                for (; close < end && t[close].kind != ')'; close++) {
                    if (t[close].kind == ',') single = false;
                    if (word(close, "desc")) desc = true;
                }
                if (single) {
                    keyColumn = nameOf(text, t[at + 1]);
                    keyDescending = desc;
                }
            }
        } else if (!(word(k, "unique") || word(k, "check") || word(k, "foreign")) && k < end) {
            Column col;
            col.name = nameOf(text, t[k]);
            size_t at = k + 1;
            size_t typeStart = at;
            while (at < end && !constraintWord(at)) at++;
            if (at == typeStart + 1 && (word(typeStart, "int") || word(typeStart, "uint"))) col.typeToken = typeStart;
            for (; at < end; at++)
                if (word(at, "primary") && word(at + 1, "key")) {
                    keys++;
                    if (col.typeToken != SIZE_MAX && !word(at + 2, "desc")) keyType = col.typeToken;
                }
            columns.push_back(col);
        }
        i = end;
        if (t[i].kind == ')') depth = 0;
        i++;
    }
    if (depth != 0 || keys != 1) return text;
    for (size_t k = i; k < t.size(); k++)
        if (word(k, "without") && word(k + 1, "rowid")) return text;
        else if (t[k].kind == ';') break;
    if (!keyColumn.empty() && !keyDescending)
        for (const Column& col : columns)
            if (col.name == keyColumn) keyType = col.typeToken;
    if (keyType == SIZE_MAX) return text;
    return text.substr(0, t[keyType].begin) + "INTEGER" + text.substr(t[keyType].end);
}

char affinityOf(const char* declared);

// Whether the script text's statement reads or stores rows (the statements
// the schema keeps are left as they are, so other programs can read the file).
bool readsOrStoresRows(const std::string& text) {
    std::vector<SqlToken> first = sqlTokens(text, 1);
    if (first.empty()) return false;
    for (const char* w : {"select", "insert", "update", "delete", "replace", "with", "values"})
        if (isWord(text, first[0], w)) return true;
    return false;
}

// CAST to the added types, in the statements of script text that read or
// store rows: to a type of DATE, BOOLEAN or OBJECT affinity the value stays
// as it is (with no affinity, as a cast leaves it); to one of BYTEARRAY
// affinity it becomes a blob with the ByteArray header in front. The other
// casts are the engine's. Statements that the schema keeps (views,
// triggers, defaults) are left as they are, so other programs can read
// the file.
std::string withAddedCasts(const std::string& text) {
    if (!strcasestr(text.c_str(), "cast")) return text;
    if (!readsOrStoresRows(text)) return text;
    std::string out = text;
    for (int rounds = 0; rounds < 10000; rounds++) {
        std::vector<SqlToken> t = sqlTokens(out);
        bool changed = false;
        for (size_t i = 0; i + 1 < t.size() && !changed; i++) {
            if (!isWord(out, t[i], "cast") || t[i + 1].kind != '(') continue;
            size_t close = SIZE_MAX, as = SIZE_MAX;
            int depth = 0;
            for (size_t j = i + 2; j < t.size(); j++) {
                if (t[j].kind == '(') {
                    depth++;
                } else if (t[j].kind == ')') {
                    if (depth == 0) {
                        close = j;
                        break;
                    }
                    depth--;
                } else if (depth == 0 && isWord(out, t[j], "as")) {
                    as = j;
                }
            }
            if (close == SIZE_MAX || as == SIZE_MAX) continue;
            std::string type = out.substr(t[as].end, t[close].begin - t[as].end);
            std::string expr = out.substr(t[i + 1].end, t[as].begin - t[i + 1].end);
            char affinity = affinityOf(type.c_str());
            std::string replacement;
            if (affinity == 'f' || affinity == 'g' || affinity == 'h') replacement = "(+(" + expr + "))";
            else if (affinity == 'i') replacement = "qel_sqlite_cast_bytearray(CAST((" + expr + ") AS BLOB))";
            else continue;
            out = out.substr(0, t[i].begin) + replacement + out.substr(t[close].end);
            changed = true;
        }
        if (!changed) break;
    }
    return out;
}

// LIMIT and OFFSET operands of the statements of script text that read or
// store rows take the strict numeric conversion: text that reads as no
// number, and a blob, fail the statement as a store into a numeric column
// does; what converts is then the engine's (a fraction, NULL: its own
// mismatch). Statements the schema keeps are left as they are.
std::string withStrictLimits(const std::string& text) {
    if (!strcasestr(text.c_str(), "limit")) return text;
    if (!readsOrStoresRows(text)) return text;
    std::vector<SqlToken> t = sqlTokens(text);
    // The operands, as [first token, end token) pairs, in text order: the
    // one after LIMIT, and the one after its OFFSET or comma ("offset" is
    // a keyword only there: elsewhere it may name a column).
    std::vector<std::pair<size_t, size_t>> operands;
    auto operandEnd = [&](size_t from, bool stopAtOffset) {
        size_t j = from;
        for (int depth = 0; j < t.size(); j++) {
            if (t[j].kind == '(') depth++;
            else if (t[j].kind == ')' && depth-- == 0) break;
            else if (depth == 0 && (t[j].kind == ',' || t[j].kind == ';' || (stopAtOffset && isWord(text, t[j], "offset"))))
                break;
        }
        return j;
    };
    for (size_t i = 0; i < t.size(); i++) {
        if (!isWord(text, t[i], "limit")) continue;
        size_t j = operandEnd(i + 1, true);
        if (j > i + 1) operands.emplace_back(i + 1, j);
        if (j < t.size() && (t[j].kind == ',' || isWord(text, t[j], "offset"))) {
            size_t k = operandEnd(j + 1, false);
            if (k > j + 1) operands.emplace_back(j + 1, k);
            j = k;
        }
        i = j > i ? j - 1 : i;
    }
    if (operands.empty()) return text;
    std::string out;
    size_t at = 0;
    for (auto& [from, to] : operands) {
        size_t begin = t[from].begin, end = t[to - 1].end;
        out += text.substr(at, begin - at) + "qel_sqlite_numeric((" + text.substr(begin, end - begin) + "))";
        at = end;
    }
    return out + text.substr(at);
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

// ---- strict stores ---------------------------------------------------------------
// A value stored into a column is converted by the column's declared type,
// and a conversion that would lose data fails the statement: a fraction into
// an INTEGER column, text that is no number (or a blob) into a numeric one,
// text that is no date into a DATE one. The engine's own conversion runs
// first; checks of the connection's own (temporary triggers, never in the
// file) refuse what it left lossy, before the row is written.
const char* const kLossyInteger = "could not convert floating point value to integer without loss of data.";
const char* const kNotNumeric = "could not convert text value to numeric value.";
const char* const kNotDate = "could not convert string value to date";
const char* const kNotByteArray = "could not convert blob value to ByteArray without loss of data.";
constexpr size_t kByteArrayLimit = 0x20000000; // a ByteArray's length field (2 x length + 1) stays below 2^30
const char* const kCheckPrefix = "qel_sqlite_strict_"; // "sqlite_" keeps them out of schema listings

std::string quotedName(const std::string& s) {
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string quotedText(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::vector<std::vector<std::string>> rowsOf(sqlite3* db, const std::string& sql, int columns) {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* s = nullptr;
    if (coreplayer::sqlite().prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return out;
    while (coreplayer::sqlite().step(s) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < columns; c++) {
            const char* t = reinterpret_cast<const char*>(coreplayer::sqlite().column_text(s, c));
            row.push_back(t ? t : "");
        }
        out.push_back(std::move(row));
    }
    coreplayer::sqlite().finalize(s);
    return out;
}

// How many indexes the engine makes for a table of this CREATE TABLE text
// (the file's own text: only its first statement is run, in memory).
int autoIndexesOf(const std::string& createTable) {
    const coreplayer::SqliteLib& q = coreplayer::sqlite();
    sqlite3* scratch = nullptr;
    int count = -1;
    sqlite3_stmt* create = nullptr;
    bool made = false;
    if (q.open_v2(":memory:", &scratch, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
        q.prepare_v2(scratch, createTable.c_str(), int(createTable.size()), &create, nullptr) == SQLITE_OK && create)
        made = q.step(create) == SQLITE_DONE;
    q.finalize(create);
    if (made) {
        sqlite3_stmt* s = nullptr;
        if (q.prepare_v2(scratch, "select count(*) from sqlite_master where type = 'index';", -1, &s, nullptr) == SQLITE_OK &&
            q.step(s) == SQLITE_ROW)
            count = q.column_int(s, 0);
        q.finalize(s);
    }
    q.close(scratch);
    return count;
}

// Tables that a database made elsewhere declares with an INT or UINT
// PRIMARY KEY in the row-id form (the key is the row id: no index of its
// own, the records hold no key) are read by the stock engine as tables
// with a key column apart from the row id, whose keys read as NULL and
// whose missing index makes it report the file malformed. Their schema
// text gets the key's type written INTEGER (the same affinity, and the
// row id as before), once, so the layer and every other program read the
// rows as they were written. A table whose key has an index of its own
// (made by the stock engine) is a plain table with a key column and stays
// as it is. Nothing happens to files opened to read only.
void adoptIntegerKeys(sqlite3* db, const std::string& schema) {
    const coreplayer::SqliteLib& q = coreplayer::sqlite();
    std::string master = quotedName(schema) + ".sqlite_master";
    std::vector<std::pair<std::string, std::string>> fixes; // table name, new text
    for (auto& row : rowsOf(db, "select name, sql from " + master + " where type = 'table' and sql is not null;", 2)) {
        std::string rewritten = withRowIdAliases(row[1]);
        if (rewritten == row[1]) continue;
        auto inFile = rowsOf(db, "select count(*) from " + master + " where type = 'index' and tbl_name = " +
                                     quotedText(row[0]) + " and name like 'sqlite\\_autoindex\\_%' escape '\\';", 1);
        int made = inFile.empty() ? -1 : std::atoi(inFile[0][0].c_str());
        int asKey = autoIndexesOf(rewritten);
        if (asKey >= 0 && made == asKey && autoIndexesOf(row[1]) == asKey + 1) fixes.emplace_back(row[0], rewritten);
    }
    if (fixes.empty()) return;
    std::string version = "PRAGMA " + quotedName(schema) + ".schema_version";
    if (q.exec(db, "begin immediate;", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    bool ok = true;
    int schemaVersion = 0;
    {
        sqlite3_stmt* s = nullptr;
        ok = q.prepare_v2(db, (version + ";").c_str(), -1, &s, nullptr) == SQLITE_OK && q.step(s) == SQLITE_ROW;
        if (ok) schemaVersion = q.column_int(s, 0);
        q.finalize(s);
    }
    ok = ok && q.exec(db, "PRAGMA writable_schema = ON;", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (auto& fix : fixes) {
        if (!ok) break;
        sqlite3_stmt* s = nullptr;
        std::string update = "update " + master + " set sql = ?1 where type = 'table' and name = ?2;";
        ok = q.prepare_v2(db, update.c_str(), -1, &s, nullptr) == SQLITE_OK &&
             q.bind_text(s, 1, fix.second.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
             q.bind_text(s, 2, fix.first.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK && q.step(s) == SQLITE_DONE;
        q.finalize(s);
    }
    ok = ok && q.exec(db, (version + " = " + std::to_string(schemaVersion + 1) + ";").c_str(), nullptr, nullptr,
                      nullptr) == SQLITE_OK;
    q.exec(db, "PRAGMA writable_schema = OFF;", nullptr, nullptr, nullptr);
    q.exec(db, ok ? "commit;" : "rollback;", nullptr, nullptr, nullptr);
}


// Makes the checks of every table of every database of the connection
// again; `conversions` gets, per table of the main database whose stores are
// converted, the assignments that convert a row.
void dropStoreChecks(sqlite3* db) {
    for (auto& row : rowsOf(db, std::string("select name from sqlite_temp_master where type = 'trigger' and name like '") +
                                    kCheckPrefix + "%';", 1))
        coreplayer::sqlite().exec(db, ("drop trigger if exists temp." + quotedName(row[0]) + ";").c_str(), nullptr, nullptr, nullptr);
}

void refreshStoreChecks(sqlite3* db, std::map<std::string, std::string>& conversions) {
    conversions.clear();
    dropStoreChecks(db);
    int made = 0;
    // A trigger on inserts and one on updates of `columns`, with one body.
    auto makePair = [&](const char* when, const std::string& columns, const std::string& rest) {
        for (const std::string& event : {std::string(" insert"), " update of " + columns}) {
            std::string sql = "create temp trigger " + quotedName(kCheckPrefix + std::to_string(made++)) + " " + when +
                              event + rest;
            coreplayer::sqlite().exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
    };
    for (auto& database : rowsOf(db, "pragma database_list;", 2)) {
        const std::string& schema = database[1];
        std::string master = schema == "temp" ? "sqlite_temp_master" : quotedName(schema) + ".sqlite_master";
        for (auto& table : rowsOf(db, "select name from " + master + " where type = 'table' and name not like 'sqlite\\_%' escape '\\';", 1)) {
            std::string checks, columns, converted, when, assign;
            for (auto& col : rowsOf(db, "pragma " + quotedName(schema) + ".table_info(" + quotedName(table[0]) + ");", 3)) {
                std::string value = "new." + quotedName(col[1]);
                std::string name = quotedName(col[1]);
                char affinity = affinityOf(col[2].empty() ? nullptr : col[2].c_str());
                if (affinity == 'i') {
                    converted += (converted.empty() ? "" : ", ") + name;
                    when += std::string(when.empty() ? "" : " or ") + "(typeof(" + value +
                            ") = 'blob' and not qel_sqlite_is_bytearray(" + value + "))";
                    assign += std::string(assign.empty() ? "" : ", ") + name + " = qel_sqlite_bytearray(" + name + ")";
                } else if (affinity == 'f' || affinity == 'g') {
                    converted += (converted.empty() ? "" : ", ") + name;
                    when += std::string(when.empty() ? "" : " or ") +
                            (affinity == 'f' ? "typeof(" + value + ") = 'text'"
                                             : "typeof(" + value + ") in ('text', 'real') or (typeof(" + value +
                                                   ") = 'integer' and " + value + " not in (0, 1))");
                    assign += std::string(assign.empty() ? "" : ", ") + name + " = " +
                              (affinity == 'f' ? "case when typeof(" + name + ") = 'text' then julianday(" + name +
                                                     ") else " + name + " end"
                                               : "case when typeof(" + name + ") = 'text' then (" + name +
                                                     " <> '') when typeof(" + name + ") in ('integer', 'real') then (" +
                                                     name + " <> 0) else " + name + " end");
                }
                bool checked = true;
                if (affinity == 'd')
                    checks += std::string(" select raise(abort, '") + kLossyInteger + "') where typeof(" + value +
                              ") = 'real';";
                if (affinity == 'c' || affinity == 'd' || affinity == 'e')
                    checks += std::string(" select raise(abort, '") + kNotNumeric + "') where typeof(" + value +
                              ") in ('text', 'blob');";
                else if (affinity == 'f')
                    checks += std::string(" select raise(abort, '") + kNotDate + "') where typeof(" + value +
                              ") = 'text' and julianday(" + value + ") is null;";
                else if (affinity == 'i')
                    checks += std::string(" select raise(abort, '") + kNotByteArray + "') where typeof(" + value +
                              ") = 'blob' and length(" + value + ") >= " + std::to_string(kByteArrayLimit) +
                              " and not qel_sqlite_is_bytearray(" + value + ");";
                else if (affinity != 'd')
                    checked = false;
                if (checked) columns += (columns.empty() ? "" : ", ") + quotedName(col[1]);
            }
            // Dates, booleans and byte arrays stored as the column's type
            // asks (a table of the main database with row ids that no
            // temporary table hides): the row is noted once written, and
            // converted when the statement is over, with triggers off, so
            // no trigger of the table hears the conversion as an update
            // (convertNoted).
            if (!converted.empty() && schema == "main" &&
                rowsOf(db, "select 1 from sqlite_temp_master where type = 'table' and name = " + quotedText(table[0]) + ";", 1)
                    .empty() &&
                coreplayer::sqlite().exec(db, ("select rowid from main." + quotedName(table[0]) + " limit 0;").c_str(), nullptr,
                             nullptr, nullptr) == SQLITE_OK) {
                std::string body = " begin select qel_sqlite_convert_later(" + quotedText(table[0]) + ", new.rowid); end;";
                makePair("after", converted, " on main." + quotedName(table[0]) + " when " + when + body);
                conversions[table[0]] = assign;
            }
            if (checks.empty()) continue;
            makePair("before", columns, " on " + quotedName(schema) + "." + quotedName(table[0]) + " begin" + checks + " end;");
        }
    }
}

// A refused store, as the engine reports a failed conversion.
int storeRefusal(const std::string& message) {
    if (message == kLossyInteger) return 2302;
    if (message == kNotNumeric) return 2300;
    if (message == kNotDate) return 2301;
    if (message == kNotByteArray) return 2414;
    return 0;
}

// The affinity of a result column: that of the table column it comes
// straight from, else NONE.
char columnAffinity(sqlite3_stmt* s, int column) {
    if (!coreplayer::sqlite().column_table_name(s, column)) return 'b';
    return affinityOf(coreplayer::sqlite().column_decltype(s, column));
}


// ---- the worker of an asynchronous connection ----------------------------------
// One thread per connection runs its operations one at a time, in the order
// they were made; their outcomes wait, in that order, until the main thread
// takes them. An operation counts as background work in flight from the
// call until its outcome is ready, so a virtual clock that waits for that
// work makes a run repeat exactly.
constexpr size_t kBatchLimit = 51200;

class Worker {
public:
    using Job = std::function<Outcome(int32_t ticket)>;

    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        for (size_t i = 0; i < queue_.size(); i++) coreplayer::appFileWorkEnds();
    }

    // What the worker does after a job that asked for it (`noted`): one
    // function for the connection, not one more layer per job.
    using After = void (*)(void* context, Outcome& o);
    void afterNoted(After after, void* context) {
        after_ = after;
        afterContext_ = context;
    }

    int32_t submit(Job job, bool noted = false) {
        std::lock_guard<std::mutex> lock(mutex_);
        int32_t ticket = ++last_;
        bool idle = queue_.empty();
        queue_.push_back({ticket, coreplayer::appFileWorkGeneration(), noted, std::move(job)});
        coreplayer::appFileWorkBegins();
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        // With work waiting already, the worker is busy or looks again soon.
        if (idle) wake_.notify_one();
        return ticket;
    }

    // A part of the answer of the operation that runs now.
    void postPartial(int32_t ticket, Outcome o) {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.emplace_back(ticket, std::move(o));
    }

    std::deque<std::pair<int32_t, Outcome>> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::deque<std::pair<int32_t, Outcome>> out;
        out.swap(done_);
        return out;
    }

    bool drained() {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.empty() && !running_ && done_.empty();
    }

    // Every operation made so far is cancelled (the statements among them
    // abort); those made later are not.
    void cancelAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelUpTo_ = last_;
    }
    void cancel(int32_t ticket) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ticket > finished_) cancelled_.insert(ticket);
        cancelledCount_ = int(cancelled_.size());
    }
    bool isCancelled(int32_t ticket) {
        if (ticket <= cancelUpTo_.load(std::memory_order_acquire)) return true;
        if (cancelledCount_.load(std::memory_order_acquire) == 0) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        return cancelled_.count(ticket) != 0;
    }

private:
    void run() {
        for (;;) {
            Queued next;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                if (coreplayer::appFileWorkHeld(queue_.front().generation)) {
                    // Made in the tick that runs now: waits for the host.
                    wake_.wait_for(lock, std::chrono::microseconds(200));
                    continue;
                }
                next = std::move(queue_.front());
                queue_.pop_front();
                running_ = true;
            }
            Outcome o = next.job(next.ticket);
            if (next.noted && after_) after_(afterContext_, o);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                running_ = false;
                finished_ = next.ticket;
                cancelled_.erase(next.ticket);
                cancelledCount_ = int(cancelled_.size());
                if (!o.silent) done_.emplace_back(next.ticket, std::move(o));
            }
            coreplayer::appFileWorkEnds();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    struct Queued {
        int32_t ticket = 0;
        uint64_t generation = 0;
        bool noted = false;
        Job job;
    };
    After after_ = nullptr;
    void* afterContext_ = nullptr;
    std::deque<Queued> queue_;
    std::deque<std::pair<int32_t, Outcome>> done_;
    std::set<int32_t> cancelled_;
    int32_t last_ = 0, finished_ = 0;
    std::atomic<int32_t> cancelUpTo_{0};
    std::atomic<int> cancelledCount_{0};
    bool running_ = false, stop_ = false;
    std::thread thread_;
};

struct Connection {
    // The handle: set and cleared by the thread that runs the work; the
    // main thread reads it for the properties under `handleMutex`.
    std::atomic<sqlite3*> db{nullptr};
    std::mutex handleMutex;
    std::string keyedPath; // the file the codec holds a key for
    int flags = 0;
    // The database keeps its text in UTF-16 (every file this layer makes):
    // text is read in that form. A file kept in UTF-8 reads as UTF-8, which
    // is what it holds (set once the open has read the first page).
    bool wideText = true;
    std::vector<std::string> attachedKeyed; // attached files the codec holds keys for
    std::map<int32_t, sqlite3_stmt*> paging; // statements left mid-way by a prefetch count
    // Prepared statements kept between runs, by the script statement's id.
    std::map<int32_t, sqlite3_stmt*> kept;
    std::atomic<bool> watching{false};
    std::vector<Change> changes; // seen by the update hook while someone listens
    std::atomic<int> quiet{0}; // inside the layer's own conversion of stored values
    // Per table of the main database whose stores are converted: the
    // assignments that convert a row (refreshStoreChecks).
    std::map<std::string, std::string> conversions;
    // Rows the running statement stored that wait for their conversion.
    std::vector<std::pair<std::string, sqlite3_int64>> noted;
    std::atomic<int64_t> unheardChanges{0};
    std::unique_ptr<Worker> worker; // asynchronous connections only
    // The answers taken from the worker that script has not had yet: they
    // are handed over in parts, so they are not all made at once.
    std::deque<std::pair<int32_t, Outcome>> handing;
    std::atomic<bool> closeCalled{false};
    std::atomic<bool> finished{false}; // the open failed or the close ran
    // The script connection, held weakly: once it is collected, the
    // connection is closed at the next call of any connection.
    QzGC::GCWeakRef* owner = nullptr;
    std::unique_ptr<QzGC::GCRoot> pin; // keeps the weak reference itself
    QzGC::GC* gc = nullptr;            // the collector the owner lives in
    bool ownerGone(QzGC::GC* current) const { return owner && gc == current && !owner->get(); }
};

void noteChange(void* context, int kind, const char*, const char* table, sqlite3_int64 row) {
    auto* c = static_cast<Connection*>(context);
    if (c->quiet > 0) {
        c->unheardChanges++;
        return;
    }
    if (c->watching.load() && c->changes.size() < 100000) c->changes.push_back({kind, table ? table : "", row});
}

// BYTEARRAY columns hold one AMF3 ByteArray value (the marker 0x0C, the
// 29-bit length field 2 x length + 1, the bytes): a blob stored there gets
// that header in front unless it is such a value already (a script
// ByteArray is bound in its AMF3 form), so a value is never wrapped twice
// and an update of the row leaves it as it is.
bool isAmfByteArray(const uint8_t* p, size_t n) {
    if (n < 2 || p[0] != 0x0C) return false;
    uint32_t u = 0;
    size_t at = 1;
    for (int k = 0; k < 4; k++) {
        if (at >= n) return false;
        uint8_t b = p[at++];
        if (k == 3) {
            u = (u << 8) | b;
            break;
        }
        u = (u << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return (u & 1) && n - at == (u >> 1);
}

void isByteArrayFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    const coreplayer::SqliteLib& q = coreplayer::sqlite();
    bool is = q.value_type(argv[0]) == SQLITE_BLOB &&
              isAmfByteArray(static_cast<const uint8_t*>(q.value_blob(argv[0])), size_t(q.value_bytes(argv[0])));
    q.result_int(context, is ? 1 : 0);
}

// The bytes as one AMF3 ByteArray value: the marker, the length field, the bytes.
std::vector<uint8_t> asAmfByteArray(const uint8_t* p, size_t n) {
    uint32_t u = uint32_t(2 * n + 1);
    std::vector<uint8_t> out;
    out.reserve(n + 5);
    out.push_back(0x0C);
    if (u < 0x80) {
        out.push_back(uint8_t(u));
    } else if (u < 0x4000) {
        out.insert(out.end(), {uint8_t(u >> 7 | 0x80), uint8_t(u & 0x7F)});
    } else if (u < 0x200000) {
        out.insert(out.end(), {uint8_t(u >> 14 | 0x80), uint8_t((u >> 7 & 0x7F) | 0x80), uint8_t(u & 0x7F)});
    } else {
        out.insert(out.end(), {uint8_t(u >> 22 | 0x80), uint8_t((u >> 15 & 0x7F) | 0x80), uint8_t((u >> 8 & 0x7F) | 0x80),
                               uint8_t(u & 0xFF)});
    }
    if (n) out.insert(out.end(), p, p + n);
    return out;
}

void byteArrayFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    const coreplayer::SqliteLib& q = coreplayer::sqlite();
    const uint8_t* p = static_cast<const uint8_t*>(q.value_blob(argv[0]));
    size_t n = size_t(q.value_bytes(argv[0]));
    if (q.value_type(argv[0]) != SQLITE_BLOB || isAmfByteArray(p, n) || n >= kByteArrayLimit) {
        q.result_value(context, argv[0]);
        return;
    }
    std::vector<uint8_t> out = asAmfByteArray(p, n);
    q.result_blob(context, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

// CAST(x AS BYTEARRAY): the value's bytes (x is cast to a blob first) with
// the ByteArray header in front, always; NULL stays NULL.
void castByteArrayFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    const coreplayer::SqliteLib& q = coreplayer::sqlite();
    if (q.value_type(argv[0]) == SQLITE_NULL) {
        q.result_null(context);
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(q.value_blob(argv[0]));
    size_t n = size_t(q.value_bytes(argv[0]));
    if (n >= kByteArrayLimit) {
        q.result_error(context, kNotByteArray, -1);
        q.result_error_code(context, SQLITE_MISMATCH);
        return;
    }
    std::vector<uint8_t> out = asAmfByteArray(p, n);
    q.result_blob(context, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

// The strict numeric conversion of a LIMIT or OFFSET operand: numbers and
// NULL stay as they are; text that reads as a number (spaces around it
// allowed) becomes that number, an integer when it is written as one;
// other text and blobs fail with the store's message.
void numericFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    const coreplayer::SqliteLib& q = coreplayer::sqlite();
    int type = q.value_type(argv[0]);
    if (type == SQLITE_TEXT) {
        const char* p = reinterpret_cast<const char*>(q.value_text(argv[0]));
        std::string text = p ? p : "";
        size_t a = text.find_first_not_of(" \t\n\f\r\v"), b = text.find_last_not_of(" \t\n\f\r\v");
        std::string n = a == std::string::npos ? "" : text.substr(a, b - a + 1);
        size_t i = 0, digits = 0;
        bool integer = true;
        if (i < n.size() && (n[i] == '+' || n[i] == '-')) i++;
        for (; i < n.size() && std::isdigit(static_cast<unsigned char>(n[i])); i++) digits++;
        if (i < n.size() && n[i] == '.') {
            integer = false;
            for (i++; i < n.size() && std::isdigit(static_cast<unsigned char>(n[i])); i++) digits++;
        }
        if (digits > 0 && i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
            integer = false;
            size_t e = i + 1;
            if (e < n.size() && (n[e] == '+' || n[e] == '-')) e++;
            size_t expDigits = 0;
            for (; e < n.size() && std::isdigit(static_cast<unsigned char>(n[e])); e++) expDigits++;
            i = expDigits ? e : 0;
        }
        if (digits > 0 && i == n.size()) {
            errno = 0;
            char* end = nullptr;
            long long v = integer ? std::strtoll(n.c_str(), &end, 10) : 0;
            if (integer && errno == 0) q.result_int64(context, v);
            else q.result_double(context, std::strtod(n.c_str(), nullptr));
            return;
        }
    } else if (type != SQLITE_BLOB) {
        q.result_value(context, argv[0]);
        return;
    }
    q.result_error(context, kNotNumeric, -1);
    q.result_error_code(context, SQLITE_MISMATCH);
}

// A stored row that waits for its conversion: table name, row id.
void convertLaterFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    const coreplayer::SqliteLib& q = coreplayer::sqlite();
    auto* c = static_cast<Connection*>(q.user_data(context));
    const char* table = reinterpret_cast<const char*>(q.value_text(argv[0]));
    if (table) c->noted.emplace_back(table, q.value_int64(argv[1]));
    q.result_null(context);
}

void prepareHandle(sqlite3* db, Connection& c) {
    coreplayer::sqlite().set_authorizer(db, refuseReserved, nullptr);
    coreplayer::sqlite().update_hook(db, noteChange, &c);
    coreplayer::sqlite().create_function(db, "qel_sqlite_convert_later", 2, SQLITE_UTF8, &c, convertLaterFunction, nullptr,
                                         nullptr);
    coreplayer::sqlite().create_function(db, "qel_sqlite_bytearray", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                         byteArrayFunction, nullptr, nullptr);
    coreplayer::sqlite().create_function(db, "qel_sqlite_is_bytearray", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                         isByteArrayFunction, nullptr, nullptr);
    coreplayer::sqlite().create_function(db, "qel_sqlite_cast_bytearray", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                         castByteArrayFunction, nullptr, nullptr);
    coreplayer::sqlite().create_function(db, "qel_sqlite_numeric", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                         numericFunction, nullptr, nullptr);
    refreshStoreChecks(db, c.conversions);
}

double totalChanges(sqlite3* db, Connection& c) { return double(coreplayer::sqlite().total_changes(db) - c.unheardChanges.load()); }

// Main thread only. Never torn down at exit: a worker may still be running.
std::map<int32_t, std::unique_ptr<Connection>>& connections() {
    static auto* table = new std::map<int32_t, std::unique_ptr<Connection>>();
    return *table;
}
int32_t nextId() {
    static int32_t last = 0;
    if (++last >= 0x3FFFFFFF) last = 1;
    return last;
}
int32_t nextStatementId() {
    static std::atomic<int32_t> last{0};
    int32_t id = ++last;
    if (id >= 0x3FFFFFFF) {
        last = 1;
        id = 1;
    }
    return id;
}

Connection* find(int32_t id) {
    auto it = connections().find(id);
    return it == connections().end() ? nullptr : it->second.get();
}

bool cancelled(Connection& c, int32_t ticket) { return c.worker && ticket > 0 && c.worker->isCancelled(ticket); }

void dropPaging(Connection& c) {
    for (auto& s : c.paging) coreplayer::sqlite().finalize(s.second);
    c.paging.clear();
    for (auto& s : c.kept) coreplayer::sqlite().finalize(s.second);
    c.kept.clear();
}

constexpr size_t kKeptLimit = 256;

// Selects, inserts, updates and deletes stay prepared for their next run.
bool worthKeeping(sqlite3_stmt* s) {
    const char* sql = coreplayer::sqlite().sql(s);
    if (!sql) return false;
    while (*sql && (std::isspace(static_cast<unsigned char>(*sql)) || *sql == '(')) sql++;
    for (const char* word : {"select", "insert", "update", "delete", "replace", "with"}) {
        size_t n = std::strlen(word);
        if (strncasecmp(sql, word, n) == 0 && !std::isalnum(static_cast<unsigned char>(sql[n])) && sql[n] != '_')
            return true;
    }
    return false;
}

// A statement that finished: kept for the script statement's next run, or
// finalized.
void release(Connection& c, int32_t cacheId, sqlite3_stmt* s) {
    if (cacheId == 0 || !worthKeeping(s)) {
        coreplayer::sqlite().finalize(s);
        return;
    }
    coreplayer::sqlite().reset(s);
    coreplayer::sqlite().clear_bindings(s);
    auto old = c.kept.find(cacheId);
    if (old != c.kept.end() && old->second != s) coreplayer::sqlite().finalize(old->second);
    c.kept[cacheId] = s;
    // Statements of script objects long gone are not kept for ever.
    while (c.kept.size() > kKeptLimit) {
        coreplayer::sqlite().finalize(c.kept.begin()->second);
        c.kept.erase(c.kept.begin());
    }
}

void forgetKeys(Connection& c) {
    if (!c.keyedPath.empty()) coreplayer::sqlCodecReleaseKey(c.keyedPath);
    c.keyedPath.clear();
    for (const std::string& attached : c.attachedKeyed) coreplayer::sqlCodecReleaseKey(attached);
    c.attachedKeyed.clear();
}

// ---- the operations ----------------------------------------------------------------

// A synchronous connection's handle is used by the player's thread alone,
// so the engine's own lock around every call is left out.
// URI file names are taken (for attaching an encrypted file through the
// codec to a connection whose main file does not use it); the layer's own
// paths are absolute, so none is read as a URI.
int handleFlags(const Connection& c, int flags) {
    return (c.worker ? flags : flags | SQLITE_OPEN_NOMUTEX) | SQLITE_OPEN_URI;
}

Outcome doOpen(Connection& c, const std::string& p, bool keyed, int flags, int pageSize, bool autoCompact,
               bool existed, const std::vector<uint8_t>& key) {
    auto give = [&](Outcome o) {
        c.finished = true;
        return o;
    };
    if (keyed) {
        if (existed && !coreplayer::sqlCodecFileIsEncrypted(p))
            return give(failure(14, "An encryption key cannot be specified when the database is not encrypted.", 1011));
        // Open on another connection under another key: this key is wrong.
        if (!coreplayer::sqlCodecHoldKey(p, key.data(), key.size()))
            return give(failure(SQLITE_NOTADB, "file is not a database"));
    }
    if (!coreplayer::sqliteLibIfPresent()) {
        if (keyed) coreplayer::sqlCodecReleaseKey(p);
        return give(failure(14, "Connection closed.", 1001));
    }
    sqlite3* db = nullptr;
    int rc = coreplayer::sqlite().open_v2(p.c_str(), &db, handleFlags(c, flags),
                                          keyed ? coreplayer::sqlCodecVfsName() : nullptr);
    if (rc != SQLITE_OK) {
        coreplayer::sqlite().close(db);
        if (keyed) coreplayer::sqlCodecReleaseKey(p);
        return give(failure(14, "Connection closed.", 1001));
    }
    auto fail = [&](int code, const std::string& details, int detailId) {
        coreplayer::sqlite().close(db);
        if (keyed) coreplayer::sqlCodecReleaseKey(p);
        return give(failure(code, details, detailId));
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
    // The page size is always set: the system's default is not the layer's.
    // One the engine cannot take (no power of two: 1000 passes the checks)
    // leaves the layer's default. It goes before auto compact: once that is
    // set, the engine has fixed the page size of a new file at its default.
    if (pageSize & (pageSize - 1)) pageSize = 1024;
    std::string pragma = "PRAGMA page_size = " + std::to_string(pageSize) + ";";
    if (coreplayer::sqlite().exec(db, pragma.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(14, "The pageSize value could not be set.", 1006);
    if (autoCompact && coreplayer::sqlite().exec(db, "PRAGMA auto_vacuum = 1;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(14, "Auto compact could not be turned on.", 1005);
    // The layer's page cache holds 2000 pages; the system's default is a
    // size in kibibytes, which reads back as a negative count.
    coreplayer::sqlite().exec(db, "PRAGMA cache_size = 2000;", nullptr, nullptr, nullptr);
    // Reading the first page finds a file that is no database.
    sqlite3_stmt* probe = nullptr;
    rc = coreplayer::sqlite().prepare_v2(db, "select * from sqlite_master;", 28, &probe, nullptr);
    coreplayer::sqlite().finalize(probe);
    if (rc != SQLITE_OK) return fail(rc, coreplayer::sqlite().errmsg(db), -1);
    if (!existed && (flags & SQLITE_OPEN_CREATE))
        coreplayer::sqlite().exec(db, "PRAGMA main.user_version = 300400;", nullptr, nullptr, nullptr);
    if (existed && (flags & SQLITE_OPEN_READWRITE)) adoptIntegerKeys(db, "main");
    prepareHandle(db, c);
    {
        std::vector<std::vector<std::string>> encoding = rowsOf(db, "PRAGMA encoding;", 1);
        c.wideText = !encoding.empty() && encoding[0][0].rfind("UTF-16", 0) == 0;
    }
    if (keyed) c.keyedPath = p;
    c.flags = flags;
    {
        std::lock_guard<std::mutex> lock(c.handleMutex);
        c.db = db;
    }
    Outcome o;
    o.shape = Outcome::kOpened;
    return o;
}

// `commitOpen`: an open transaction is committed (the close of content of
// SWF 9 or earlier), else rolled back.
Outcome doClose(Connection& c, bool commitOpen = false) {
    sqlite3* db = c.db.load();
    c.finished = true;
    if (!db) return Outcome();
    dropPaging(c);
    coreplayer::sqlite().update_hook(db, nullptr, nullptr);
    if (!coreplayer::sqlite().get_autocommit(db))
        coreplayer::sqlite().exec(db, commitOpen ? "commit;" : "rollback;", nullptr, nullptr, nullptr);
    Outcome o;
    {
        std::lock_guard<std::mutex> lock(c.handleMutex);
        c.db = nullptr;
        int rc = coreplayer::sqlite().close(db);
        if (rc != SQLITE_OK) {
            o = failureOf(db, rc);
            coreplayer::sqlite().close_v2(db);
        }
    }
    forgetKeys(c);
    return o;
}

// `direct`: a setting made from the main thread while the worker may be busy.
Outcome doExec(Connection& c, const std::string& sql, bool direct = false) {
    sqlite3* db = c.db.load();
    if (!direct) c.quiet = 0;
    if (!db) return failure(1, "Database must be open to perform this operation.", 1002);
    int rc = coreplayer::sqlite().exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? Outcome() : failureOf(db, rc);
}

struct Param {
    bool named = false;
    std::string name;
    int index = 0;
    int kind = 4; // 0 int, 1 double, 2 text, 3 blob, 4 null
    int32_t integer = 0;
    double number = 0;
    std::string bytes;
};

// Checks the collected values against the statement's parameters and binds
// them; a failure answers its outcome.
bool bindAll(sqlite3* db, sqlite3_stmt* s, const std::vector<Param>& params, Outcome& out) {
    uint32_t m = uint32_t(params.size());
    int n = coreplayer::sqlite().bind_parameter_count(s);
    if (n != 0 && int(m) != n) {
        std::string details = "Mismatch in parameter count. Found " + std::to_string(n) + " in SQL specified and " +
                              std::to_string(m) + " value(s) set in parameters property.\n";
        std::vector<std::string> named;
        for (int i = 1; i <= n; i++)
            if (const char* nm = coreplayer::sqlite().bind_parameter_name(s, i)) named.push_back(nm);
        for (size_t i = 0; i < named.size(); i++) {
            if (i == 0) details += "Expecting values for '" + named[i] + "'";
            else if (i + 1 < named.size()) details += ", '" + named[i] + "'";
            else details += " and '" + named[i] + "'";
        }
        // The arguments: the two counts, then the names expected.
        std::vector<std::string> args = {std::to_string(n), std::to_string(m)};
        args.insert(args.end(), named.begin(), named.end());
        out = failure(1, details, 1004, args);
        return false;
    }
    std::vector<std::string> unmatched;
    std::vector<int> where(m, 0);
    for (uint32_t i = 0; i < m; i++) {
        if (!params[i].named) {
            where[i] = params[i].index + 1;
        } else {
            where[i] = coreplayer::sqlite().bind_parameter_index(s, params[i].name.c_str());
            if (where[i] == 0) unmatched.push_back(params[i].name);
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
        out = failure(1, details, 1003, unmatched);
        return false;
    }
    for (uint32_t i = 0; i < m; i++) {
        const Param& p = params[i];
        int rc = SQLITE_OK;
        switch (p.kind) {
        case 0: rc = coreplayer::sqlite().bind_int(s, where[i], p.integer); break;
        case 1: rc = coreplayer::sqlite().bind_double(s, where[i], p.number); break;
        case 2: rc = coreplayer::sqlite().bind_text16(s, where[i], p.bytes.data(), int(p.bytes.size()), SQLITE_TRANSIENT); break;
        case 3: rc = coreplayer::sqlite().bind_blob(s, where[i], p.bytes.data(), int(p.bytes.size()), SQLITE_TRANSIENT); break;
        default: rc = coreplayer::sqlite().bind_null(s, where[i]); break;
        }
        if (rc != SQLITE_OK) {
            out = failureOf(db, rc);
            return false;
        }
    }
    return true;
}

// A stored number read from a column of TEXT affinity: its text in the
// script number form, rounded to 15 significant digits (1/3 reads
// "0.333333333333333").
Atom numberText15(AvmCore* core, double d) {
    if (!std::isfinite(d) || d == 0)
        return core->string(core->doubleToAtom(d))->toAtom();
    String* rounded = MathUtils::convertDoubleToString(core, d, MathUtils::kPrecision, 15);
    return core->string(core->doubleToAtom(core->number(rounded->toAtom())))->toAtom();
}

Cell cellOf(sqlite3_stmt* s, int column, bool wide = false) {
    Cell cell;
    cell.type = coreplayer::sqlite().column_type(s, column);
    switch (cell.type) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: cell.number = coreplayer::sqlite().column_double(s, column); break;
    case SQLITE_TEXT: {
        cell.wide = wide;
        const char* t = wide ? static_cast<const char*>(coreplayer::sqlite().column_text16(s, column))
                             : reinterpret_cast<const char*>(coreplayer::sqlite().column_text(s, column));
        if (t)
            cell.bytes.assign(t, size_t(wide ? coreplayer::sqlite().column_bytes16(s, column)
                                             : coreplayer::sqlite().column_bytes(s, column)));
        break;
    }
    case SQLITE_BLOB: {
        const void* data = coreplayer::sqlite().column_blob(s, column);
        int length = coreplayer::sqlite().column_bytes(s, column);
        if (data && length > 0) cell.bytes.assign(static_cast<const char*>(data), size_t(length));
        break;
    }
    default: break;
    }
    return cell;
}

void julianOf(sqlite3* db, Cell& cell) {
    sqlite3_stmt* s = nullptr;
    if (coreplayer::sqlite().prepare_v2(db, "select julianday(?1);", -1, &s, nullptr) != SQLITE_OK) return;
    if (cell.wide)
        bindUnits(s, 1, cell.bytes);
    else
        coreplayer::sqlite().bind_text(s, 1, cell.bytes.data(), int(cell.bytes.size()), SQLITE_STATIC);
    if (coreplayer::sqlite().step(s) == SQLITE_ROW && coreplayer::sqlite().column_type(s, 0) == SQLITE_FLOAT) {
        cell.type = SQLITE_FLOAT;
        cell.number = coreplayer::sqlite().column_double(s, 0);
        cell.bytes.clear();
    }
    coreplayer::sqlite().finalize(s);
}

// The first keyword of SQL text, lower case, past blanks, parentheses and
// comments.
std::string leadingKeyword(const char* sql) {
    const char* p = sql ? sql : "";
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '(') p++;
        if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n') p++;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            break;
        }
    }
    std::string word;
    while (std::isalpha(static_cast<unsigned char>(*p))) word += char(std::tolower(static_cast<unsigned char>(*p++)));
    return word;
}

// The rows the statement stored into tables whose stores are converted,
// converted as their columns' types ask: with triggers off, so no trigger
// of the table hears the conversion as an update, and unheard by the update
// notifications and the change counts. False, with the failure, when an
// update fails (a converted value a constraint refuses).
bool convertNoted(Connection& c, sqlite3* db, Outcome& failed) {
    const coreplayer::SqliteLib& q = coreplayer::sqlite();
    std::vector<std::pair<std::string, sqlite3_int64>> rows;
    rows.swap(c.noted);
    int was = 1, off = 0;
    q.db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &was);
    q.db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &off);
    c.quiet++;
    bool ok = true;
    std::string table;
    sqlite3_stmt* update = nullptr;
    for (const auto& row : rows) {
        if (!update || row.first != table) {
            if (update) q.finalize(update);
            update = nullptr;
            table = row.first;
            auto it = c.conversions.find(table);
            if (it == c.conversions.end()) continue;
            std::string sql = "update main." + quotedName(table) + " set " + it->second + " where rowid = ?1;";
            int rc = q.prepare_v2(db, sql.c_str(), -1, &update, nullptr);
            if (rc != SQLITE_OK) {
                failed = failureOf(db, rc);
                ok = false;
                break;
            }
        }
        q.bind_int64(update, 1, row.second);
        int rc = q.step(update);
        if (rc != SQLITE_DONE) {
            failed = failureOf(db, rc);
            ok = false;
            break;
        }
        q.reset(update);
    }
    if (update) q.finalize(update);
    c.quiet--;
    q.db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, was, &off);
    return ok;
}

Outcome doExecute(Connection& c, int32_t ticket, int32_t statement, const std::string& sql, bool hasText,
                  const std::vector<Param>& params, int prefetch, int32_t cacheId, bool finalizeFirst,
                  bool asObjects = false) {
    sqlite3* db = c.db.load();
    c.quiet = 0;
    auto paged = c.paging.find(statement);
    bool continuing = statement != 0;
    auto withUpdates = [&](Outcome o) {
        // Interrupted anywhere (preparing included): the statement aborted.
        if ((o.code & 0xFF) == SQLITE_INTERRUPT) o = failure(4, "");
        o.shape = Outcome::kRows;
        o.updates.swap(c.changes);
        return o;
    };
    auto drop = [&]() {
        if (continuing && paged != c.paging.end()) {
            coreplayer::sqlite().finalize(paged->second);
            c.paging.erase(paged);
        }
    };
    if (!db) {
        drop();
        return withUpdates(failure(4, "Database must be open to perform this operation.", 1002));
    }
    if (cancelled(c, ticket)) {
        drop();
        return withUpdates(failure(4, ""));
    }
    sqlite3_stmt* s = nullptr;
    bool tablesChanged = false;
    if (continuing) {
        if (paged == c.paging.end()) return withUpdates(failure(21, "The statement is not running."));
        s = paged->second;
    } else {
        if (!hasText) return withUpdates(failure(21, "The statement is not running."));
        // The text as the engine is given it.
        const std::string effective = withStrictLimits(withAddedCasts(sql));
        auto kept = c.kept.find(cacheId);
        if (kept != c.kept.end() &&
            (finalizeFirst || cacheId == 0 || !coreplayer::sqlite().sql(kept->second) || effective != coreplayer::sqlite().sql(kept->second))) {
            coreplayer::sqlite().finalize(kept->second);
            c.kept.erase(kept);
            kept = c.kept.end();
        }
        if (kept == c.kept.end() && cacheId != 0) {
            // Another script statement's idle one of the same text serves as
            // well (a statement prepared before a change of the schema or of
            // the settings is prepared again by its next step); that one
            // prepares again if it runs once more.
            for (auto other = c.kept.begin(); other != c.kept.end(); ++other) {
                const char* text = coreplayer::sqlite().sql(other->second);
                if (text && effective == text) {
                    kept = other;
                    break;
                }
            }
        }
        if (kept != c.kept.end()) {
            // The same text as a run before: prepared already.
            s = kept->second;
            c.kept.erase(kept);
        } else {
            if (startsWithVacuum(sql)) return withUpdates(failure(1, "VACUUM is not allowed from SQL.", 2037));
            Refusal refusal;
            tRefusing = &refusal;
            std::string prepared = withRowIdAliases(effective);
            int rc = coreplayer::sqlite().prepare_v2(db, prepared.c_str(), int(prepared.size()), &s, nullptr);
            tRefusing = nullptr;
            if (refusal.message) {
                coreplayer::sqlite().finalize(s);
                std::vector<std::string> args;
                if (!refusal.argument.empty()) args.push_back(refusal.argument);
                return withUpdates(failure(1, refusal.message, refusal.detail, args));
            }
            if (rc != SQLITE_OK) return withUpdates(failureOf(db, rc));
            if (!s) return withUpdates(failure(1, "The SQL text holds no statement."));
            tablesChanged = refusal.tablesChanged;
            // The engine checks every trigger of a table whose column is
            // dropped or renamed, the connection's store checks too: they
            // are made again afterwards (below), so they step aside now.
            if (refusal.altered) dropStoreChecks(db);
        }
        Outcome bad;
        if (!bindAll(db, s, params, bad)) {
            coreplayer::sqlite().finalize(s);
            return withUpdates(bad);
        }
    }

    Outcome o;
    int columns = 0;
    // The column names and affinities, read at the first row: a statement
    // kept from an earlier run is prepared again by its first step when the
    // schema changed since, and may then have other columns.
    auto readColumns = [&]() {
        columns = coreplayer::sqlite().column_count(s);
        o.names.clear();
        o.affinities.clear();
        for (int col = 0; col < columns; col++) {
            std::string nm = coreplayer::sqlite().column_name(s, col) ? coreplayer::sqlite().column_name(s, col) : "";
            for (char& ch : nm)
                if (ch == '.') ch = '_';
            o.names.push_back(nm);
            o.affinities.push_back(columnAffinity(s, col));
        }
    };
    readColumns();
    // A cancel stops the statement between two steps of the engine's
    // program, wherever it is (a single long step included).
    struct Watch {
        Connection* c;
        int32_t ticket;
    } watch{&c, ticket};
    bool watched = c.worker && ticket > 0;
    if (watched)
        coreplayer::sqlite().progress_handler(
            db, 1000, [](void* w) { return cancelled(*static_cast<Watch*>(w)->c, static_cast<Watch*>(w)->ticket) ? 1 : 0; },
            &watch);
    // A statement that stores rows runs in a savepoint of its own while
    // some table's stores are converted, so a conversion that fails takes
    // the statement's rows back with it.
    c.noted.clear();
    const char* savepoint = "qel_sqlite_convert";
    bool wrapped = false, wasAutocommit = coreplayer::sqlite().get_autocommit(db) != 0;
    if (!continuing && prefetch < 0 && !c.conversions.empty() && !coreplayer::sqlite().stmt_readonly(s)) {
        std::string lead = leadingKeyword(coreplayer::sqlite().sql(s));
        if (lead == "insert" || lead == "update" || lead == "delete" || lead == "replace" || lead == "with")
            wrapped = coreplayer::sqlite().exec(db, (std::string("savepoint ") + savepoint + ";").c_str(), nullptr, nullptr,
                                                nullptr) == SQLITE_OK;
    }
    // Ends the savepoint: kept, or its changes taken back. SQLITE_OK, or why
    // keeping failed (then taken back too).
    auto endSavepoint = [&](bool keep) {
        if (!wrapped) return SQLITE_OK;
        wrapped = false;
        const coreplayer::SqliteLib& q = coreplayer::sqlite();
        int rc = SQLITE_OK;
        if (keep) {
            rc = q.exec(db, (std::string("release ") + savepoint + ";").c_str(), nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) return rc;
        }
        // Gone already when the engine rolled the whole transaction back.
        q.exec(db, (std::string("rollback to ") + savepoint + ";").c_str(), nullptr, nullptr, nullptr);
        q.exec(db, (std::string("release ") + savepoint + ";").c_str(), nullptr, nullptr, nullptr);
        if (wasAutocommit && !q.get_autocommit(db)) q.exec(db, "rollback;", nullptr, nullptr, nullptr);
        return rc;
    };
    // What this statement changed: the engine's count of the last change
    // stays from an earlier statement through one that changes no row.
    const int totalBefore = coreplayer::sqlite().total_changes(db);
    int rc = SQLITE_DONE;
    int stepped = 0;
    bool stopped = false;
    size_t batchBytes = 0;
    while (prefetch < 0 || stepped < prefetch) {
        if (cancelled(c, ticket)) {
            stopped = true;
            break;
        }
        rc = coreplayer::sqlite().step(s);
        if (rc != SQLITE_ROW) break;
        if (stepped == 0) readColumns();
        stepped++;
        o.hasRows = true;
        std::vector<Cell> row;
        row.reserve(size_t(columns));
        for (int col = 0; col < columns; col++) {
            row.push_back(cellOf(s, col, c.wideText));
            // Date text the engine kept as text reads as the day it names,
            // as if it had been converted when it was stored.
            if (row.back().type == SQLITE_TEXT && o.affinities[size_t(col)] == 'f') julianOf(db, row.back());
        }
        o.rows.push_back(std::move(row));
        if (c.worker) {
            // Rows go to the main thread in batches of about 51200 bytes,
            // converted there while the worker steps on.
            batchBytes += 8 * size_t(columns);
            for (const Cell& cell : o.rows.back()) batchBytes += cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB ? cell.bytes.size() : 8;
            if (batchBytes >= kBatchLimit) {
                Outcome batch;
                batch.shape = Outcome::kRows;
                batch.partial = true;
                batch.asObjects = asObjects;
                batch.hasRows = true;
                batch.rows.swap(o.rows);
                batch.names = o.names;
                batch.affinities = o.affinities;
                batch.updates.swap(c.changes);
                c.worker->postPartial(ticket, std::move(batch));
                batchBytes = 0;
            }
        }
    }
    if (watched) coreplayer::sqlite().progress_handler(db, 0, nullptr, nullptr);
    if (stopped || rc == SQLITE_INTERRUPT) {
        coreplayer::sqlite().finalize(s);
        if (continuing) c.paging.erase(paged);
        c.noted.clear();
        endSavepoint(true);
        if (tablesChanged) refreshStoreChecks(db, c.conversions);
        return withUpdates(failure(4, ""));
    }
    bool paging = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        Outcome f = failureOf(db, rc);
        coreplayer::sqlite().finalize(s);
        if (tablesChanged) refreshStoreChecks(db, c.conversions);
        if (continuing) c.paging.erase(paged);
        // What the failed statement left is as the engine left it, its
        // rows converted (rows it took back are no longer there, and a
        // conversion of a row converted already changes nothing).
        if (!c.noted.empty()) {
            Outcome ignored;
            convertNoted(c, db, ignored);
        }
        endSavepoint(true);
        return withUpdates(f);
    }
    // Read before the conversion's own updates.
    int changed = coreplayer::sqlite().total_changes(db) == totalBefore ? 0 : coreplayer::sqlite().changes(db);
    if (!c.noted.empty() || wrapped) {
        Outcome f;
        bool converted = c.noted.empty() || convertNoted(c, db, f);
        int kept = endSavepoint(converted);
        if (converted && kept != SQLITE_OK) {
            f = failureOf(db, kept);
            converted = false;
        }
        if (!converted) {
            coreplayer::sqlite().finalize(s);
            if (continuing) c.paging.erase(paged);
            return withUpdates(f);
        }
    }
    if (!paging) {
        if (tablesChanged) refreshStoreChecks(db, c.conversions);
        bool readOnly = coreplayer::sqlite().stmt_readonly(s);
        if (!readOnly && changed > 0) o.changes = changed;
        // The row id of an insert, not of whatever ran last.
        std::string lead = coreplayer::sqlite().sql(s) ? coreplayer::sqlite().sql(s) : "";
        size_t k = lead.find_first_not_of(" \t\r\n(");
        // REPLACE is an insert too.
        const bool insert = k != std::string::npos && lead.size() - k >= 6 &&
                            (strncasecmp(lead.c_str() + k, "insert", 6) == 0 ||
                             (lead.size() - k >= 7 && strncasecmp(lead.c_str() + k, "replace", 7) == 0));
        if (insert) {
            o.rowId = double(coreplayer::sqlite().last_insert_rowid(db));
            o.inserted = true;
        }
        if (!readOnly && k != std::string::npos && lead.size() - k >= 6 &&
            strncasecmp(lead.c_str() + k, "select", 6) == 0)
            o.changes = 0;
        if (continuing) c.paging.erase(paged);
        release(c, cacheId, s);
        statement = 0;
    } else if (!continuing) {
        statement = nextStatementId();
        c.paging[statement] = s;
    }
    o.statement = statement;
    o.complete = !paging;
    o.asObjects = asObjects;
    return withUpdates(std::move(o));
}

// The columns of a table or view of a database.
std::vector<ColumnInfo> describe(sqlite3* db, const std::string& dbName, const std::string& tableName, bool view) {
    std::vector<ColumnInfo> list;
    bool full = pragmaInt(db, "full_column_names") == 1;
    if (full) coreplayer::sqlite().exec(db, "PRAGMA short_column_names = 1; PRAGMA full_column_names = 0;", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    // The table of that database, by its name as a name (a name with
    // spaces or a keyword, or one a table of the main database also has).
    std::string sql = "select * from " + quotedName(dbName) + "." + quotedName(tableName) + ";";
    int rc = coreplayer::sqlite().prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    if (full) coreplayer::sqlite().exec(db, "PRAGMA short_column_names = 0; PRAGMA full_column_names = 1;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return list;
    for (int col = 0; col < coreplayer::sqlite().column_count(s); col++) {
        const char* name = coreplayer::sqlite().column_name(s, col);
        if (!name) continue;
        const char* type = nullptr;
        const char* collation = nullptr;
        int notNull = 0, primaryKey = 0, autoIncrement = 0;
        if (!view && coreplayer::sqlite().table_column_metadata(db, dbName.c_str(), tableName.c_str(), name, &type, &collation,
                                                   &notNull, &primaryKey, &autoIncrement) != SQLITE_OK)
            continue;
        ColumnInfo info;
        info.name = name;
        info.hasType = type && *type;
        if (info.hasType) info.type = type;
        info.collation = collation && strcasecmp(collation, "NOCASE") == 0 ? "noCase" : "binary";
        info.primaryKey = !view && primaryKey == 1;
        // The row id's alias never holds null, whether declared so or not.
        bool rowIdAlias = !view && primaryKey == 1 && type && strcasecmp(type, "INTEGER") == 0;
        info.allowNull = view || (!notNull && !rowIdAlias);
        info.autoIncrement = !view && autoIncrement == 1;
        list.push_back(std::move(info));
    }
    coreplayer::sqlite().finalize(s);
    return list;
}

Outcome doSchema(Connection& c, int32_t ticket, const std::string& query, const std::string& database,
                 bool includeColumns) {
    sqlite3* db = c.db.load();
    if (!db) return failure(1, "Database must be open to perform this operation.", 1002);
    sqlite3_stmt* s = nullptr;
    int rc = coreplayer::sqlite().prepare_v2(db, query.c_str(), -1, &s, nullptr);
    if (rc != SQLITE_OK) return failureOf(db, rc);
    Outcome o;
    o.shape = Outcome::kRows;
    o.described = true;
    while (!cancelled(c, ticket) && (rc = coreplayer::sqlite().step(s)) == SQLITE_ROW) {
        o.hasRows = true;
        std::vector<Cell> row;
        for (int col = 0; col < 4; col++) row.push_back(cellOf(s, col));
        const std::string& kind = row[3].bytes;
        std::vector<ColumnInfo> info;
        bool describeIt = includeColumns && (kind == "table" || kind == "view");
        if (describeIt) info = describe(db, database, row[0].bytes, kind == "view");
        o.rows.push_back(std::move(row));
        o.columns.push_back(std::move(info));
        o.hasColumns.push_back(describeIt);
    }
    bool stopped = cancelled(c, ticket) || rc == SQLITE_INTERRUPT;
    if (!stopped && rc != SQLITE_DONE && rc != SQLITE_ROW) o = failureOf(db, rc);
    coreplayer::sqlite().finalize(s);
    if (stopped) return failure(4, "");
    return o;
}

Outcome doAttach(Connection& c, const std::string& name, const std::string& p, bool keyed,
                 const std::vector<uint8_t>& key) {
    sqlite3* db = c.db.load();
    if (!db) return failure(1, "Database must be open to perform this operation.", 1002);
    if (keyed) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0 && st.st_size > 0 && !coreplayer::sqlCodecFileIsEncrypted(p))
            return failure(14, "An encryption key cannot be specified when the database is not encrypted.", 1011);
        if (c.keyedPath.empty()) {
            // A connection whose main file is plain: its temporary files
            // (statement journals hold page copies of the attached file
            // too) move into memory, which drops the temporary schema, so
            // only while it holds nothing of the application's.
            if (pragmaInt(db, "temp_store") != 2) {
                auto held = rowsOf(db, std::string("select count(*) from sqlite_temp_master where name not like '") +
                                           kCheckPrefix + "%';", 1);
                if (held.empty() || held[0][0] != "0")
                    return failure(14, "The requested database configuration is not supported.");
                coreplayer::sqlite().exec(db, "PRAGMA temp_store = MEMORY;", nullptr, nullptr, nullptr);
            }
        }
        if (!coreplayer::sqlCodecHoldKey(p, key.data(), key.size())) {
            if (c.keyedPath.empty()) refreshStoreChecks(db, c.conversions);
            return failure(SQLITE_NOTADB, "file is not a database");
        }
    }
    std::string quotedPath, quotedName;
    std::string target = p;
    if (keyed && c.keyedPath.empty()) {
        // Through the codec, named as a URI (its own escapes escaped).
        target = "file:";
        for (char ch : p) {
            if (ch == '%' || ch == '?' || ch == '#') {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(ch));
                target += hex;
            } else {
                target += ch;
            }
        }
        target += std::string("?vfs=") + coreplayer::sqlCodecVfsName();
    }
    for (char ch : target) quotedPath += ch == '\'' ? std::string("''") : std::string(1, ch);
    for (char ch : name) quotedName += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    std::string sql = "attach database '" + quotedPath + "' as \"" + quotedName + "\";";
    int rc = coreplayer::sqlite().exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (keyed) coreplayer::sqlCodecReleaseKey(p);
        Outcome o = failureOf(db, rc);
        if (keyed && c.keyedPath.empty()) refreshStoreChecks(db, c.conversions);
        // The engine's "unable to open database" names the file by its last
        // path component, not by the whole path.
        const std::string unable = "unable to open database";
        if (o.details.compare(0, unable.size(), unable) == 0) {
            size_t slash = p.find_last_of("/:");
            std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
            o.details = unable + ": '" + file + "'";
            o.detailId = 2201;
            o.args = {file};
        }
        return o;
    }
    if (keyed) {
        // A new attached file gets the codec's room in every page too.
        int reserve = 32;
        coreplayer::sqlite().file_control(db, name.c_str(), SQLITE_FCNTL_RESERVE_BYTES, &reserve);
        c.attachedKeyed.push_back(p);
    }
    if (c.flags & SQLITE_OPEN_READWRITE) adoptIntegerKeys(db, name);
    refreshStoreChecks(db, c.conversions);
    return Outcome();
}

// Copies every page of one connection's main database into another's, as
// they are (the same page numbers, free pages and all).
// `beforeRollback` runs when the copy fails, before the destination's
// transaction is rolled back.
int copyPages(sqlite3* to, sqlite3* from, void (*beforeRollback)(const std::string&) = nullptr,
              const std::string& path = std::string()) {
    sqlite3_backup* b = coreplayer::sqlite().backup_init(to, "main", from, "main");
    if (!b) return SQLITE_ERROR; // the message is the destination's
    int rc = coreplayer::sqlite().backup_step(b, -1);
    if (rc != SQLITE_DONE && beforeRollback) beforeRollback(path);
    int done = coreplayer::sqlite().backup_finish(b);
    return rc == SQLITE_DONE ? done : rc;
}

Outcome doReencrypt(Connection& c, const std::vector<uint8_t>& key) {
    sqlite3* db = c.db.load();
    if (!db) return failure(1, "Database must be open to perform this operation.", 1002);
    if (c.keyedPath.empty() || !coreplayer::sqlCodecFileIsEncrypted(c.keyedPath))
        return failure(102, "Unencrypted databases may not be reencrypted.");
    if (!coreplayer::sqlite().get_autocommit(db)) return failure(5, "database is locked");
    dropPaging(c);
    // Every page is written again in place, under the new key, in one
    // transaction of the file's own: the journal keeps each page's old
    // content under the old key, so a re-key that stops half-way (an
    // error, or the process ending) is rolled back, and the file opens
    // with the old key until the re-key has committed, with the new key
    // after. The pages come from a copy of the file made first (under the
    // new key, beside it), since the engine writes a page only when it
    // changes.
    std::string fresh = c.keyedPath + ".rekey";
    ::unlink(fresh.c_str());
    coreplayer::sqlCodecSetKey(fresh, key.data(), key.size());
    sqlite3* copy = nullptr;
    int rc = coreplayer::sqlite().open_v2(fresh.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                          coreplayer::sqlCodecVfsName());
    if (rc == SQLITE_OK) {
        coreplayer::sqlite().exec(copy, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr);
        rc = copyPages(copy, db);
    }
    Outcome f;
    bool failed = rc != SQLITE_OK;
    if (failed) {
        f = failureOf(copy ? copy : db, rc);
    } else {
        coreplayer::sqlCodecBeginRekey(c.keyedPath, key.data(), key.size());
        // The pages a failure rolls back go back under the old key.
        rc = copyPages(db, copy, coreplayer::sqlCodecRekeyBack, c.keyedPath);
        if (rc != SQLITE_OK) {
            failed = true;
            f = failureOf(db, rc);
            // Reading the schema plays back a journal the failure left.
            coreplayer::sqlite().exec(db, "select count(*) from main.sqlite_master;", nullptr, nullptr, nullptr);
        }
        coreplayer::sqlCodecEndRekey(c.keyedPath);
    }
    coreplayer::sqlite().close_v2(copy);
    coreplayer::sqlCodecSetKey(fresh, nullptr, 0);
    ::unlink(fresh.c_str());
    if (failed) return f;
    refreshStoreChecks(db, c.conversions);
    return Outcome();
}

Outcome doCancel(Connection& c) {
    dropPaging(c);
    sqlite3* db = c.db.load();
    Outcome o;
    o.shape = Outcome::kCancelled;
    if (db && !coreplayer::sqlite().get_autocommit(db)) {
        o.inTransaction = true;
        if (c.worker) coreplayer::sqlite().exec(db, "rollback;", nullptr, nullptr, nullptr);
    }
    return o;
}

// ---- to script -----------------------------------------------------------------

// Whether every cell reads as its column's type without the script's help:
// no blob (AMF), no date and no XML.
bool plainCells(const Outcome& o) {
    for (const std::vector<Cell>& row : o.rows)
        for (size_t c = 0; c < row.size(); c++) {
            char affinity = c < o.affinities.size() ? char(o.affinities[c]) : 'b';
            switch (row[c].type) {
            case SQLITE_NULL: break;
            case SQLITE_BLOB: return false;
            case SQLITE_TEXT:
                if (affinity == 'A' || affinity == 'B' || affinity == 'f') return false;
                break;
            default:
                if (affinity == 'f') return false;
                break;
            }
        }
    return true;
}

// The rows as plain Objects, each column a property named by the column, its
// value read by the column's declared type (see plainCells): text in a
// numeric column is a Number when it reads as one, a Boolean column holds
// whether the text is not empty or the number not zero, a number in a text
// column is its text.
ScriptObject* rowObjects(MethodEnv* env, Outcome& o) {
    AvmCore* core = env->core();
    std::vector<Atom> names;
    for (const std::string& n : o.names) names.push_back(core->internStringUTF8(n.c_str(), int32_t(n.size()))->toAtom());
    ScriptObject* rows = env->toplevel()->newArray();
    for (size_t r = 0; r < o.rows.size(); r++) {
        ScriptObject* item = env->newObject(nullptr, 0);
        std::vector<Cell>& row = o.rows[r];
        for (size_t c = 0; c < row.size(); c++) {
            Cell& cell = row[c];
            char affinity = c < o.affinities.size() ? char(o.affinities[c]) : 'b';
            Atom v = nullObjectAtom;
            if (cell.type == SQLITE_TEXT) {
                v = cellText(env, cell);
                if (affinity == 'c') {
                    double n = core->number(v);
                    if (!std::isnan(n)) v = core->doubleToAtom(n);
                } else if (affinity == 'g') {
                    v = booleanToAtom(!cell.bytes.empty());
                }
            } else if (cell.type != SQLITE_NULL) {
                v = core->doubleToAtom(cell.number);
                if (affinity == 'a') v = numberText15(core, cell.number);
                else if (affinity == 'g') v = booleanToAtom(cell.number != 0);
            }
            item->setAtomProperty(names[c], v);
        }
        rows->setUintProperty(uint32_t(r), item->toAtom());
    }
    return rows;
}

ScriptObject* toScript(MethodEnv* env, Outcome& o) {
    AvmCore* core = env->core();
    Toplevel* top = env->toplevel();
    auto updates = [&]() -> Atom {
        if (o.updates.empty()) return nullObjectAtom;
        ScriptObject* list = top->newArray();
        uint32_t i = 0;
        for (const Change& ch : o.updates) {
            list->setUintProperty(i++, core->intToAtom(ch.kind));
            list->setUintProperty(i++, str(env, ch.table));
            list->setUintProperty(i++, core->doubleToAtom(double(ch.row)));
        }
        return list->toAtom();
    };
    if (o.code != 0) {
        ScriptObject* list = top->newArray();
        for (uint32_t i = 0; i < o.args.size(); i++) list->setUintProperty(i, str(env, o.args[i]));
        Atom parts[5] = {core->intToAtom(o.code), str(env, o.details), core->intToAtom(o.detailId), list->toAtom(),
                         updates()};
        return top->newArray(5, parts);
    }
    switch (o.shape) {
    case Outcome::kPlain: return nullptr;
    case Outcome::kOpened: {
        Atom parts[2] = {core->intToAtom(0), core->intToAtom(o.id)};
        return top->newArray(2, parts);
    }
    case Outcome::kCancelled: {
        Atom parts[2] = {core->intToAtom(0), o.inTransaction ? trueAtom : falseAtom};
        return top->newArray(2, parts);
    }
    case Outcome::kRows: break;
    }
    bool made = o.asObjects && !o.described && o.hasRows && plainCells(o);
    ScriptObject* rows = o.hasRows ? (made ? rowObjects(env, o) : top->newArray()) : nullptr;
    for (size_t r = 0; !made && r < o.rows.size(); r++) {
        ScriptObject* row = top->newArray();
        uint32_t c = 0;
        for (Cell& cell : o.rows[r]) {
            Atom v = nullObjectAtom;
            switch (cell.type) {
            case SQLITE_INTEGER:
            case SQLITE_FLOAT: v = core->doubleToAtom(cell.number); break;
            case SQLITE_TEXT: v = cellText(env, cell); break;
            case SQLITE_BLOB: {
                ByteArrayObject* b = newByteArray(top);
                if (!cell.bytes.empty()) b->getByteArray().write(cell.bytes.data(), uint32_t(cell.bytes.size()));
                b->getByteArray().setPosition(0);
                v = b->toAtom();
                break;
            }
            default: break;
            }
            row->setUintProperty(c++, v);
        }
        if (o.described) {
            Atom columns = nullObjectAtom;
            if (o.hasColumns[r]) {
                ScriptObject* list = top->newArray();
                uint32_t at = 0;
                for (const ColumnInfo& info : o.columns[r]) {
                    list->setUintProperty(at++, str(env, info.name));
                    list->setUintProperty(at++, info.hasType ? str(env, info.type) : nullObjectAtom);
                    list->setUintProperty(at++, str(env, info.collation));
                    list->setUintProperty(at++, booleanToAtom(info.primaryKey));
                    list->setUintProperty(at++, booleanToAtom(info.allowNull));
                    list->setUintProperty(at++, booleanToAtom(info.autoIncrement));
                }
                columns = list->toAtom();
            }
            row->setUintProperty(c++, columns);
        }
        rows->setUintProperty(uint32_t(r), row->toAtom());
    }
    // The columns matter only with rows.
    ScriptObject* names = nullptr;
    ScriptObject* affinities = nullptr;
    if (rows && !made) {
        names = top->newArray();
        affinities = top->newArray();
        for (uint32_t c = 0; c < o.names.size(); c++) {
            names->setUintProperty(c, str(env, o.names[c]));
            affinities->setUintProperty(c, core->intToAtom(o.affinities[c]));
        }
    }
    Atom parts[12] = {core->intToAtom(0),
                     core->intToAtom(o.statement),
                     rows ? rows->toAtom() : nullObjectAtom,
                     core->doubleToAtom(o.changes),
                     core->doubleToAtom(o.rowId),
                     o.complete ? trueAtom : falseAtom,
                     names ? names->toAtom() : nullObjectAtom,
                     affinities ? affinities->toAtom() : nullObjectAtom,
                     updates(),
                     o.partial ? trueAtom : falseAtom,
                     made ? trueAtom : falseAtom,
                     o.inserted ? trueAtom : falseAtom};
    return top->newArray(12, parts);
}

ScriptObject* queued(MethodEnv* env, int32_t ticket, int32_t id = 0) {
    AvmCore* core = env->core();
    Atom parts[3] = {core->intToAtom(-1), core->intToAtom(ticket), core->intToAtom(id)};
    return env->toplevel()->newArray(3, parts);
}

// The connection's state after a job of its worker, which its answer
// carries to the script connection.
void noteState(void* context, Outcome& o) {
    Connection& c = *static_cast<Connection*>(context);
    if (sqlite3* db = c.db.load()) {
        o.transactionAfter = !coreplayer::sqlite().get_autocommit(db);
        o.totalChangesAfter = totalChanges(db, c);
    }
}

// Runs the work at once on a synchronous connection, or queues it on the
// worker of an asynchronous one ([-1, ticket]).
ScriptObject* perform(MethodEnv* env, Connection& c, Worker::Job job) {
    if (c.worker) return queued(env, c.worker->submit(std::move(job), true));
    Outcome o = job(0);
    return toScript(env, o);
}

ScriptObject* notOpen(MethodEnv* env, int code = 1) {
    Outcome o = failure(code, "Database must be open to perform this operation.", 1002);
    return toScript(env, o);
}

std::vector<uint8_t> keyOf(ScriptObject* key) {
    std::vector<uint8_t> out;
    if (!key) return out;
    ByteArray& b = static_cast<ByteArrayObject*>(key)->getByteArray();
    out.assign(b.getArray(), b.getArray() + b.getLength());
    return out;
}

} // namespace

namespace {

// Connections whose script object was collected: a synchronous one commits
// an open transaction and closes; an asynchronous one closes as its close
// does (rolling back), at once when its worker is idle, else on the worker,
// and is forgotten once that ran.
void sweepCollected(MethodEnv* env) {
    for (auto it = connections().begin(); it != connections().end();) {
        Connection& c = *it->second;
        if (!c.ownerGone(env->core()->gc)) {
            ++it;
            continue;
        }
        if (!c.worker) {
            if (sqlite3* db = c.db.load()) {
                dropPaging(c);
                coreplayer::sqlite().update_hook(db, nullptr, nullptr);
                if (!coreplayer::sqlite().get_autocommit(db)) coreplayer::sqlite().exec(db, "commit;", nullptr, nullptr, nullptr);
                std::lock_guard<std::mutex> lock(c.handleMutex);
                c.db = nullptr;
                coreplayer::sqlite().close_v2(db);
                forgetKeys(c);
            }
            it = connections().erase(it);
            continue;
        }
        c.worker->take(); // answers nobody is left to hear
        c.handing.clear();
        bool idle = c.worker->drained();
        if (!c.closeCalled.exchange(true)) {
            if (idle) {
                // The worker waits for work: the handle is the main
                // thread's until more comes, and nothing more will.
                doClose(c);
            } else {
                Connection* held = &c;
                c.worker->submit([held](int32_t) {
                    Outcome o = doClose(*held);
                    o.silent = true;
                    return o;
                });
                idle = false;
            }
        }
        if (c.finished && idle) {
            it = connections().erase(it);
            continue;
        }
        ++it;
    }
}

} // namespace

ScriptObject* sql_open(MethodEnv* env, Atom ownerAtom, String* path, int32_t flags, int32_t pageSize,
                       bool autoCompact, bool existed, ScriptObject* key, bool async) {
    sweepCollected(env);
    std::string p = path ? text(path) : ":memory:";
    std::vector<uint8_t> keyBytes = keyOf(key);
    bool keyed = !keyBytes.empty() && path;
    int32_t id = nextId();
    auto owned = std::make_unique<Connection>();
    Connection& c = *owned;
    if (ScriptObject* owner = AvmCore::atomToScriptObject(ownerAtom)) {
        QzGC::GC* gc = env->core()->gc;
        c.gc = gc;
        c.owner = gc->getWeakRef(owner);
        c.pin = std::make_unique<QzGC::GCRoot>(gc, &c.owner, sizeof(c.owner));
    }
    connections()[id] = std::move(owned);
    if (async) {
        c.worker = std::make_unique<Worker>();
        c.worker->afterNoted(noteState, &c);
    }
    auto job = [&c, id, p, keyed, flags, pageSize, autoCompact, existed, keyBytes](int32_t) {
        Outcome o = doOpen(c, p, keyed, flags, pageSize, autoCompact, existed, keyBytes);
        o.id = id;
        return o;
    };
    if (async) return queued(env, c.worker->submit(job, true), id);
    Outcome o = job(0);
    if (o.code != 0) connections().erase(id);
    return toScript(env, o);
}

ScriptObject* sql_close(MethodEnv* env, int32_t id, bool commitOpen) {
    Connection* c = find(id);
    if (!c) return nullptr;
    c->closeCalled = true;
    ScriptObject* r = perform(env, *c, [c, commitOpen](int32_t) { return doClose(*c, commitOpen); });
    if (!c->worker) connections().erase(id);
    return r;
}

ScriptObject* sql_exec(MethodEnv* env, int32_t id, String* sqlText, bool direct) {
    Connection* c = find(id);
    if (!c) return notOpen(env);
    std::string t = text(sqlText);
    if (direct) {
        std::lock_guard<std::mutex> lock(c->handleMutex);
        Outcome o = doExec(*c, t, true);
        return toScript(env, o);
    }
    return perform(env, *c, [c, t](int32_t) { return doExec(*c, t); });
}

double sql_info(MethodEnv*, int32_t id, int32_t what) {
    Connection* c = find(id);
    if (!c || c->closeCalled) return 0;
    std::lock_guard<std::mutex> lock(c->handleMutex);
    sqlite3* db = c->db.load();
    if (!db) return 0;
    switch (what) {
    case 0: return coreplayer::sqlite().get_autocommit(db) ? 0 : 1;
    case 1: return totalChanges(db, *c);
    case 2: return double(coreplayer::sqlite().last_insert_rowid(db));
    case 3: return pragmaInt(db, "page_size");
    case 4: return pragmaInt(db, "cache_size");
    case 5: return pragmaInt(db, "auto_vacuum") == 1 ? 1 : 0;
    default: return 0;
    }
}

namespace {

ScriptObject* executeWith(MethodEnv* env, Connection* c, int32_t statement, String* sqlText, std::vector<Param> params,
                          int32_t prefetch, int32_t cacheId, bool finalizeFirst, bool asObjects) {
    bool hasText = sqlText != nullptr;
    std::string t = hasText ? text(sqlText) : std::string();
    if (!c->worker) {
        Outcome o = doExecute(*c, 0, statement, t, hasText, params, prefetch, cacheId, finalizeFirst, asObjects);
        return toScript(env, o);
    }
    return perform(env, *c,
                   [c, statement, t = std::move(t), hasText, params = std::move(params), prefetch, cacheId,
                    finalizeFirst, asObjects](int32_t ticket) {
                       return doExecute(*c, ticket, statement, t, hasText, params, prefetch, cacheId,
                                        finalizeFirst, asObjects);
                   });
}

// A statement's parameters object read as the script statement reads it
// (its enumerable names in enumeration order; a name that is an int's own
// text is a position): false when a value is an object, whose conversion
// (dates, XML, AMF) is the script's.
bool primitiveParams(MethodEnv* env, ScriptObject* params, std::vector<Param>& out) {
    AvmCore* core = env->core();
    if (!params) return true;
    Atom object = params->toAtom();
    int32_t index = 0;
    while (env->hasNext2(object, index)) {
        Atom nameAtom = env->nextName(object, index);
        String* keyString = core->string(nameAtom);
        std::string key = text(keyString);
        Param p;
        int32_t position = core->integer(keyString->toAtom());
        if (!key.empty() && std::to_string(position) == key) {
            p.index = position;
        } else {
            p.named = true;
            p.name = key;
        }
        Atom v = params->getAtomProperty(isString(nameAtom) ? core->internString(keyString)->toAtom() : nameAtom);
        if (isNullOrUndefined(v)) {
            p.kind = 4;
        } else if (isBoolean(v)) {
            p.kind = 0;
            p.integer = v == trueAtom ? 1 : 0;
        } else if (isNumber(v)) {
            double d = core->number(v);
            int32_t i = core->integer(v);
            if (d == double(i) && !(d == 0 && std::signbit(d))) {
                p.kind = 0;
                p.integer = i;
            } else {
                p.kind = 1;
                p.number = d;
            }
        } else if (isString(v)) {
            p.kind = 2;
            p.bytes = units(core->string(v));
        } else {
            return false;
        }
        out.push_back(std::move(p));
    }
    return true;
}

} // namespace

Atom sql_executeParams(MethodEnv* env, int32_t id, String* sqlText, Atom params, int32_t prefetch,
                       int32_t cacheId, bool finalizeFirst, bool asObjects) {
    std::vector<Param> collected;
    collected.reserve(8);
    if (!primitiveParams(env, AvmCore::atomToScriptObject(params), collected)) return undefinedAtom;
    sweepCollected(env);
    Connection* c = find(id);
    if (!c) return notOpen(env, 4)->toAtom();
    ScriptObject* r = executeWith(env, c, 0, sqlText, std::move(collected), prefetch, cacheId, finalizeFirst, asObjects);
    return r ? r->toAtom() : nullObjectAtom;
}

ScriptObject* sql_execute(MethodEnv* env, int32_t id, int32_t statement, String* sqlText, ScriptObject* names,
                          ScriptObject* indexes, ScriptObject* kinds, ScriptObject* values, int32_t prefetch,
                          int32_t cacheId, bool finalizeFirst, bool asObjects) {
    sweepCollected(env);
    Connection* c = find(id);
    AvmCore* core = env->core();
    if (!c) return notOpen(env, 4);
    // The values are collected here, on the main thread.
    std::vector<Param> params;
    uint32_t m = kinds ? kinds->getLengthProperty() : 0;
    for (uint32_t i = 0; i < m; i++) {
        Param p;
        Atom nameAtom = names->getUintProperty(i);
        if (isNull(nameAtom) || nameAtom == undefinedAtom) {
            p.index = int(core->integer(indexes->getUintProperty(i)));
        } else {
            p.named = true;
            p.name = text(core->string(nameAtom));
        }
        p.kind = int(core->integer(kinds->getUintProperty(i)));
        Atom v = values->getUintProperty(i);
        switch (p.kind) {
        case 0: p.integer = int32_t(core->integer(v)); break;
        case 1: p.number = core->number(v); break;
        case 2: p.bytes = units(core->string(v)); break;
        case 3: {
            ByteArray& b = static_cast<ByteArrayObject*>(AvmCore::atomToScriptObject(v))->getByteArray();
            p.bytes.assign(reinterpret_cast<const char*>(b.getArray()), b.getLength());
            break;
        }
        default: p.kind = 4; break;
        }
        params.push_back(std::move(p));
    }
    return executeWith(env, c, statement, sqlText, std::move(params), prefetch, cacheId, finalizeFirst, asObjects);
}

void sql_finalize(MethodEnv* env, int32_t id, int32_t statement) {
    Connection* c = find(id);
    if (!c) return;
    auto job = [c, statement](int32_t) {
        auto it = c->paging.find(statement);
        if (it != c->paging.end()) {
            coreplayer::sqlite().finalize(it->second);
            c->paging.erase(it);
        }
        Outcome o;
        o.silent = true;
        return o;
    };
    if (c->worker) c->worker->submit(job);
    else job(0);
    (void)env;
}

bool sql_complete(MethodEnv*, String* sqlText) {
    std::string t = text(sqlText);
    return coreplayer::sqlite().complete(t.c_str()) != 0;
}

ScriptObject* sql_attach(MethodEnv* env, int32_t id, String* name, String* path, ScriptObject* key) {
    Connection* c = find(id);
    if (!c) return notOpen(env);
    std::string p = path ? text(path) : ":memory:";
    std::vector<uint8_t> keyBytes = keyOf(key);
    bool keyed = !keyBytes.empty() && path;
    std::string n = text(name);
    return perform(env, *c, [c, n, p, keyed, keyBytes](int32_t) { return doAttach(*c, n, p, keyed, keyBytes); });
}

ScriptObject* sql_reencrypt(MethodEnv* env, int32_t id, ScriptObject* key) {
    Connection* c = find(id);
    if (!c) return notOpen(env);
    std::vector<uint8_t> keyBytes = keyOf(key);
    return perform(env, *c, [c, keyBytes](int32_t) { return doReencrypt(*c, keyBytes); });
}

void sql_watchUpdates(MethodEnv*, int32_t id, bool on) {
    Connection* c = find(id);
    if (c) c->watching = on;
}

ScriptObject* sql_schema(MethodEnv* env, int32_t id, String* query, String* database, bool columns) {
    Connection* c = find(id);
    if (!c) return notOpen(env);
    std::string q = text(query), d = text(database);
    return perform(env, *c, [c, q, d, columns](int32_t ticket) { return doSchema(*c, ticket, q, d, columns); });
}

ScriptObject* sql_cancel(MethodEnv* env, int32_t id) {
    Connection* c = find(id);
    if (!c) return notOpen(env);
    if (c->worker) {
        // What runs now stops at its next row; what waits is cancelled.
        c->worker->cancelAll();
        {
            std::lock_guard<std::mutex> lock(c->handleMutex);
            if (sqlite3* db = c->db.load()) coreplayer::sqlite().interrupt(db);
        }
    }
    return perform(env, *c, [c](int32_t) { return doCancel(*c); });
}

void sql_cancelStatement(MethodEnv*, int32_t id, int32_t ticket) {
    Connection* c = find(id);
    if (c && c->worker && ticket > 0) c->worker->cancel(ticket);
}

// The answers of one poll in parts of this many: the part in hand is all
// that is made of them at a time.
constexpr size_t kAnswersPerPart = 256;

ScriptObject* sql_poll(MethodEnv* env, int32_t id, bool more) {
    Connection* c = find(id);
    if (!c || !c->worker) return nullptr;
    // A new poll takes what the worker has finished by now; `more` asks
    // for the next part of the answers taken before.
    if (!more) {
        std::deque<std::pair<int32_t, Outcome>> done = c->worker->take();
        for (auto& d : done) c->handing.push_back(std::move(d));
    }
    ScriptObject* list = nullptr;
    if (!c->handing.empty()) {
        size_t count = std::min(c->handing.size(), kAnswersPerPart);
        list = env->toplevel()->newArray();
        uint32_t i = 0;
        for (size_t n = 0; n < count; n++) {
            auto& d = c->handing.front();
            list->setUintProperty(i++, env->core()->intToAtom(d.first));
            ScriptObject* r = toScript(env, d.second);
            list->setUintProperty(i++, r ? r->toAtom() : nullObjectAtom);
            list->setUintProperty(i++, d.second.transactionAfter ? trueAtom : falseAtom);
            list->setUintProperty(i++, env->core()->doubleToAtom(d.second.totalChangesAfter));
            list->setUintProperty(i++, d.second.partial ? trueAtom : falseAtom);
            c->handing.pop_front();
        }
    }
    // A connection whose open failed or whose close ran is forgotten once
    // everything it was given has been reported.
    if (c->finished && c->handing.empty() && c->worker->drained()) connections().erase(id);
    return list;
}
