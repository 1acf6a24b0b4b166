// The system's SQLite, opened at first use: linking it made the dynamic
// loader map and relocate it at every start of qel, whether or not content
// ever opened a database.
#pragma once

#include <sqlite3.h>

namespace coreplayer {

#define QEL_SQLITE_FUNCTIONS(X)                                                                                         \
    X(backup_finish) X(backup_init) X(backup_step) X(bind_blob) X(bind_double) X(clear_bindings) X(create_function) X(interrupt) X(progress_handler) X(reset)           \
    X(result_blob) X(result_int) X(result_null) X(result_value) X(user_data) X(value_blob) X(value_bytes) X(value_int) X(value_type) X(bind_int) X(bind_null) X(bind_parameter_count) X(bind_parameter_index)               \
    X(bind_parameter_name) X(bind_text) X(changes) X(close) X(close_v2) X(column_blob) X(column_bytes)                 \
    X(column_count) X(column_decltype) X(column_double) X(column_int) X(column_name) X(column_table_name)              \
    X(column_text) X(column_type) X(complete) X(errmsg) X(extended_errcode) X(exec) X(file_control) X(finalize) X(get_autocommit)          \
    X(last_insert_rowid) X(open_v2) X(prepare_v2) X(randomness) X(set_authorizer) X(sql) X(step) X(stmt_readonly)      \
    X(table_column_metadata) X(total_changes) X(update_hook) X(vfs_find) X(vfs_register)         \
    X(db_config) X(bind_int64) X(value_int64) X(value_text) X(result_error) X(result_error_code) X(result_int64) X(result_double) \
    X(bind_text16) X(column_text16) X(column_bytes16)

struct SqliteLib {
#define QEL_SQLITE_MEMBER(name) decltype(&::sqlite3_##name) name = nullptr;
    QEL_SQLITE_FUNCTIONS(QEL_SQLITE_MEMBER)
#undef QEL_SQLITE_MEMBER
};

// The library's functions, or null when it cannot be opened or lacks one of
// them (said once on standard error).
const SqliteLib* sqliteLibIfPresent();

// The library's functions where a database is already open (or being
// opened after sqliteLibIfPresent said yes); a missing library ends the
// program with a message.
const SqliteLib& sqlite();

} // namespace coreplayer
