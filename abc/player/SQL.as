// The SQL database of the application sandbox: SQLConnection and
// SQLStatement over the system's SQLite. The checks, the text of
// transactions and savepoints, the parameter kinds and the conversion of
// stored values by their column's declared type are done here; the engine
// calls are natives on connection and statement ids. A synchronous
// connection does the work at the call and throws its errors; an
// asynchronous one queues every operation on its own worker thread, in call
// order, and reports the answers in that order on the player's thread.
package tevix.errors {

public class SQLErrorOperation {
    public static const ANALYZE:String = "analyze";
    public static const ATTACH:String = "attach";
    public static const BEGIN:String = "begin";
    public static const CLOSE:String = "close";
    public static const COMMIT:String = "commit";
    public static const COMPACT:String = "compact";
    public static const DEANALYZE:String = "deanalyze";
    public static const DETACH:String = "detach";
    public static const EXECUTE:String = "execute";
    public static const OPEN:String = "open";
    public static const REENCRYPT:String = "reencrypt";
    public static const RELEASE_SAVEPOINT:String = "releaseSavepoint";
    public static const ROLLBACK:String = "rollback";
    public static const ROLLBACK_TO_SAVEPOINT:String = "rollbackToSavepoint";
    public static const SCHEMA:String = "schema";
    public static const SET_SAVEPOINT:String = "setSavepoint";
}

public class SQLError extends Error {
    private var m_operation:String;
    private var m_details:String;
    private var m_detailID:int;
    private var m_detailArgs:Array;
    public function SQLError(operation:String, details:String = "", message:String = "", id:int = 0,
                             detailID:int = -1, detailArgs:Array = null) {
        super(message, id);
        m_operation = operation;
        m_details = details == null ? "" : details;
        m_detailID = detailID;
        m_detailArgs = detailArgs == null ? [] : detailArgs;
    }
    public function get details():String { return m_details; }
    public function get detailID():int { return m_detailID; }
    public function get detailArguments():Array { return m_detailArgs; }
    public function get operation():String { return m_operation; }
    public function toString():String {
        var s:String = "SQLError: '" + message + "', details:'" + m_details + "', operation:'" + m_operation + "'";
        if (m_detailID != -1) s += ", detailID:'" + m_detailID + "'";
        return s;
    }
}

}

package tevix.data {

import tevix.errors.IllegalOperationError;
import tevix.errors.SQLError;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.SQLErrorEvent;
import tevix.events.SQLEvent;
import tevix.events.SQLUpdateEvent;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.filesystem.File;
import tevix.system.Security;
import tevix.utils.ByteArray;
import tevix.utils.Dictionary;
import tevix.utils.Timer;

use namespace player_internal;
use namespace AS3;

[native("sql_open")]
internal native function sqlOpen(owner:Object, path:String, flags:int, pageSize:int, autoCompact:Boolean,
                                 existed:Boolean, key:ByteArray, async:Boolean):Array;
[native("sql_close")]
internal native function sqlClose(id:int, commitOpen:Boolean):Array;
[native("geom_runningSwfVersion")]
internal native function codeSwfVersion():int;
[native("sql_exec")]
internal native function sqlExec(id:int, text:String, direct:Boolean):Array;
[native("sql_info")]
internal native function sqlInfo(id:int, what:int):Number;
[native("sql_execute")]
internal native function sqlExecute(id:int, statement:int, text:String, names:Array, indexes:Array, kinds:Array,
                                    values:Array, prefetch:int, cacheId:int, finalizeFirst:Boolean,
                                    asObjects:Boolean):Array;
// A new run with the values read natively from the parameters object;
// undefined when one of them is an object (its conversion is done here).
[native("sql_executeParams")]
internal native function sqlExecuteParams(id:int, text:String, params:Object, prefetch:int, cacheId:int,
                                          finalizeFirst:Boolean, asObjects:Boolean):*;
[native("sql_attach")]
internal native function sqlAttach(id:int, name:String, path:String, key:ByteArray):Array;
[native("sql_reencrypt")]
internal native function sqlReencrypt(id:int, key:ByteArray):Array;
[native("sql_watchUpdates")]
internal native function sqlWatchUpdates(id:int, on:Boolean):void;
[native("sql_schema")]
internal native function sqlSchema(id:int, query:String, database:String, columns:Boolean):Array;
[native("sql_cancel")]
internal native function sqlCancel(id:int):Array;
[native("sql_cancelStatement")]
internal native function sqlCancelStatement(id:int, ticket:int):void;
[native("sql_poll")]
internal native function sqlPoll(id:int, more:Boolean):Array;
[native("sql_finalize")]
internal native function sqlFinalize(id:int, statement:int):void;
[native("sql_complete")]
internal native function sqlComplete(text:String):Boolean;

public class SQLMode {
    public static const CREATE:String = "create";
    public static const READ:String = "read";
    public static const UPDATE:String = "update";
}

public class SQLColumnNameStyle {
    public static const DEFAULT:String = "default";
    public static const LONG:String = "long";
    public static const SHORT:String = "short";
}

public class SQLTransactionLockType {
    public static const DEFERRED:String = "deferred";
    public static const EXCLUSIVE:String = "exclusive";
    public static const IMMEDIATE:String = "immediate";
}

public class SQLCollationType {
    public static const BINARY:String = "binary";
    public static const NO_CASE:String = "noCase";
}

public class SQLResult {
    private var m_data:Array;
    private var m_rowsAffected:uint;
    private var m_complete:Boolean;
    private var m_rowID:Number;
    public function SQLResult(data:Array = null, rowsAffected:Number = 0, complete:Boolean = true, rowID:Number = 0) {
        m_data = data;
        m_rowsAffected = rowsAffected; // ToUint32, as uint() would
        m_complete = complete;
        m_rowID = rowID;
    }
    public function get data():Array { return m_data; }
    public function get rowsAffected():Number { return m_rowsAffected; }
    public function get complete():Boolean { return m_complete; }
    public function get lastInsertRowID():Number { return m_rowID; }
}

public class SQLSchemaResult {
    private var m_tables:Array, m_views:Array, m_indices:Array, m_triggers:Array;
    public function SQLSchemaResult(tables:Array, views:Array, indices:Array, triggers:Array) {
        m_tables = tables == null ? [] : tables;
        m_views = views == null ? [] : views;
        m_indices = indices == null ? [] : indices;
        m_triggers = triggers == null ? [] : triggers;
    }
    public function get tables():Array { return m_tables; }
    public function get views():Array { return m_views; }
    public function get indices():Array { return m_indices; }
    public function get triggers():Array { return m_triggers; }
}

public class SQLSchema {
    private var m_database:String, m_name:String, m_sql:String;
    public function SQLSchema(database:String, name:String, sql:String) {
        m_database = database;
        m_name = name;
        m_sql = sql;
    }
    public function get database():String { return m_database; }
    public function get name():String { return m_name; }
    public function get sql():String { return m_sql; }
}

public class SQLTableSchema extends SQLSchema {
    private var m_columns:Array;
    public function SQLTableSchema(database:String, name:String, sql:String, columns:Array) {
        super(database, name, sql);
        m_columns = columns == null ? [] : columns;
    }
    public function get columns():Array { return m_columns; }
}

public class SQLViewSchema extends SQLTableSchema {
    public function SQLViewSchema(database:String, name:String, sql:String, columns:Array) {
        super(database, name, sql, columns);
    }
}

public class SQLIndexSchema extends SQLSchema {
    private var m_table:String;
    public function SQLIndexSchema(database:String, name:String, sql:String, table:String) {
        super(database, name, sql);
        m_table = table;
    }
    public function get table():String { return m_table; }
}

public class SQLTriggerSchema extends SQLSchema {
    private var m_table:String;
    public function SQLTriggerSchema(database:String, name:String, sql:String, table:String) {
        super(database, name, sql);
        m_table = table;
    }
    public function get table():String { return m_table; }
}

public class SQLColumnSchema {
    private var m_name:String, m_dataType:String, m_collation:String;
    private var m_primaryKey:Boolean, m_allowNull:Boolean, m_autoIncrement:Boolean;
    public function SQLColumnSchema(name:String, primaryKey:Boolean, allowNull:Boolean, autoIncrement:Boolean,
                                    dataType:String, defaultCollationType:String) {
        m_name = name;
        m_primaryKey = primaryKey;
        m_allowNull = allowNull;
        m_autoIncrement = autoIncrement;
        m_dataType = dataType;
        m_collation = defaultCollationType;
    }
    public function get name():String { return m_name; }
    public function get primaryKey():Boolean { return m_primaryKey; }
    public function get allowNull():Boolean { return m_allowNull; }
    public function get autoIncrement():Boolean { return m_autoIncrement; }
    public function get dataType():String { return m_dataType; }
    public function get defaultCollationType():String { return m_collation; }
}

// Result codes of the engine to the error ids of the player's table.
internal final class SQLErrors {
    private static const IDS:Object = {1: 3115, 2: 3116, 3: 3117, 4: 3118, 5: 3119, 6: 3120, 7: 3121, 8: 3122,
                                       10: 3128, 11: 3123, 13: 3124, 14: 3125, 15: 3126, 16: 3127, 17: 3129,
                                       18: 3130, 19: 3131, 20: 3132, 21: 3133, 22: 3134, 23: 3135, 24: 3136,
                                       25: 3137, 26: 3138, 102: 3143};
    public static function idOf(code:int):int {
        var id:* = IDS[code & 0xFF];
        return id == undefined ? -1 : int(id);
    }
    public static function make(operation:String, failure:Array):SQLError {
        var id:int = idOf(failure[0]);
        // The player's message for the id, as its errors carry it.
        var message:String = "Error #" + id;
        try {
            PlayerGlue.throwError(Error, id);
        } catch (e:Error) {
            message = e.message;
        }
        return new SQLError(operation, failure[1], message, id, failure[2], failure.length > 3 ? failure[3] : []);
    }
    public static function deliverError(target:EventDispatcher, error:SQLError, responder:Object, sync:Boolean):void {
        var run:Function = function ():void {
            if (responder != null) {
                responder.status(error);
                return;
            }
            var event:SQLErrorEvent = new SQLErrorEvent(SQLErrorEvent.ERROR, false, false, error);
            if (target.hasEventListener(SQLErrorEvent.ERROR)) target.dispatchEvent(event);
            else PlayerGlue.unheard(event, "SQLErrorEvent", " errorID=" + error.errorID + ", operation=" +
                                    error.operation + " , message=" + error.message + " , details=" + error.details);
        };
        if (sync) run();
        else later(run);
    }
    public static function deliver(target:EventDispatcher, eventType:String, responder:Object, value:Object,
                                   sync:Boolean):void {
        if (sync) deliverNow(target, eventType, responder, value);
        else later(function ():void { deliverNow(target, eventType, responder, value); });
    }
    private static function deliverNow(target:EventDispatcher, eventType:String, responder:Object,
                                       value:Object):void {
        if (value != null && responder != null) responder.result(value);
        else if (responder != null) responder.result(new SQLEvent(eventType));
        else target.dispatchEvent(new SQLEvent(eventType));
    }
    // The database is for content of the application sandbox only.
    public static function needApplication():void {
        if (Security.sandboxType != Security.APPLICATION) PlayerGlue.throwError(SecurityError, 3205);
    }
    public static function later(then:Function):void {
        var t:Timer = Timer.paced(1, 1);
        t.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void { t.stop(); then(); });
        t.start();
    }
}

public class SQLConnection extends EventDispatcher {
    private static const SAVEPOINT_PREFIX:String = "$qel_sp$";
    private static const LOCKS:Array = ["deferred", "exclusive", "immediate"];

    private var m_id:int = 0; // the native connection, from the open call until the close reports
    private var m_open:Boolean = false; // the open reported and no close was asked for since
    private var m_opening:Boolean = false;
    private var m_closing:Boolean = false;
    private var m_sync:Boolean = true;
    private var m_allowCommitRollback:Boolean = false;
    private var m_savepoints:Array = null;
    private var m_style:String = "default";
    private var m_lastInsert:Number = 0;
    private var m_statements:Dictionary = new Dictionary(true); // held weakly
    // The answers an asynchronous connection waits for: by native
    // connection, by ticket, what to do with each (a function, or the
    // statement itself when its answer goes to its own listeners).
    private var m_waiting:Object = {};
    private var m_waitingCount:int = 0;
    private var m_poll:Timer = null;
    private var m_delivering:Boolean = false;
    private var m_toldTransaction:Boolean = false;
    private var m_toldChanges:Number = 0;

    public function SQLConnection() {
        SQLErrors.needApplication();
        super();
    }

    public static function get isSupported():Boolean { return true; }

    private function watching():Boolean {
        return hasEventListener("insert") || hasEventListener("update") || hasEventListener("delete");
    }
    override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                              priority:int = 0, useWeakReference:Boolean = false):void {
        super.addEventListener(type, listener, useCapture, priority, useWeakReference);
        if (m_id != 0 && (type == "insert" || type == "update" || type == "delete")) sqlWatchUpdates(m_id, true);
    }
    override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
        super.removeEventListener(type, listener, useCapture);
        if (m_id != 0 && !watching()) sqlWatchUpdates(m_id, false);
    }
    // The changes a statement made, as events on the connection.
    player_internal function dispatchUpdates(list:Array):void {
        if (list == null) return;
        for (var i:int = 0; i < list.length; i += 3) {
            var kind:int = list[i];
            var type:String = kind == 9 ? "delete" : kind == 18 ? "insert" : kind == 23 ? "update" : "unknown";
            dispatchEvent(new SQLUpdateEvent(type, false, false, list[i + 1], list[i + 2]));
        }
    }

    player_internal function get connectionId():int { return m_id; }
    player_internal function get synchronous():Boolean { return m_sync; }
    player_internal function get reportsNow():Boolean { return m_sync || m_delivering; }
    player_internal function set lastInsert(value:Number):void { m_lastInsert = value; }
    player_internal function addStatement(s:SQLStatement):void { m_statements[s] = true; }
    player_internal function removeStatement(s:SQLStatement):void { delete m_statements[s]; }
    // The statements lose what the engine dropped (paging ones, or those
    // without an operation when idleOnly).
    private function resetStatements(idleOnly:Boolean):void {
        for (var s:Object in m_statements) SQLStatement(s).connectionReset(idleOnly);
    }

    // What to do with an answer: now for a synchronous connection, when it
    // comes for an asynchronous one.
    player_internal function after(id:int, r:Array, then:Function):void {
        if (r == null || r[0] != -1) {
            then(r);
            return;
        }
        wait(id, r[1], then);
    }
    // A statement waiting for its answer, with no responder: the record is
    // the statement.
    player_internal function awaitStatement(id:int, ticket:int, s:SQLStatement):void { wait(id, ticket, s); }
    private function wait(id:int, ticket:int, then:*):void {
        var byTicket:Object = m_waiting[id];
        if (byTicket == null) m_waiting[id] = byTicket = {};
        byTicket[ticket] = then;
        m_waitingCount++;
        if (m_poll == null) {
            m_poll = Timer.paced(1);
            m_poll.addEventListener(TimerEvent.TIMER, takeAnswers);
            m_poll.start();
        }
    }
    private function takeAnswers(e:TimerEvent):void {
        var ids:Array = [];
        for (var key:String in m_waiting) ids.push(key);
        for (var k:int = 0; k < ids.length; k++) {
            var byTicket:Object = m_waiting[ids[k]];
            takeFrom(int(ids[k]), byTicket);
            var left:Boolean = false;
            for (var t:String in byTicket) { left = true; break; }
            if (!left) delete m_waiting[ids[k]];
        }
        if (m_waitingCount <= 0 && m_poll != null) {
            m_poll.stop();
            m_poll.removeEventListener(TimerEvent.TIMER, takeAnswers);
            m_poll = null;
        }
    }
    // What the worker of one native connection has finished, in parts.
    private function takeFrom(id:int, byTicket:Object):void {
        for (var list:Array = sqlPoll(id, false); list != null; list = sqlPoll(id, true)) {
            for (var i:int = 0; i < list.length; i += 5) {
                var partial:Boolean = list[i + 4];
                var then:* = byTicket[list[i]];
                if (then == null) continue;
                if (!partial) {
                    // The properties move with the answers, not with the worker.
                    m_toldTransaction = list[i + 2];
                    m_toldChanges = list[i + 3];
                    delete byTicket[list[i]];
                    m_waitingCount--;
                }
                deliverAnswer(then, list[i + 1]);
            }
        }
    }
    private function deliverAnswer(then:*, answer:Array):void {
        m_delivering = true;
        try {
            if (then is SQLStatement) SQLStatement(then).answered(this, answer, null);
            else then(answer);
        } catch (err:*) {
            // Whatever a listener or responder throws, the answers after it
            // are still delivered.
            m_delivering = false;
            PlayerGlue.uncaught(err, this);
        }
        m_delivering = false;
    }

    public function get connected():Boolean { return m_open || m_closing; }
    private function get live():Boolean { return m_open && m_id != 0; }
    public function get inTransaction():Boolean {
        return live && (m_sync ? sqlInfo(m_id, 0) != 0 : m_toldTransaction);
    }
    public function get totalChanges():Number {
        return live ? (m_sync ? sqlInfo(m_id, 1) : m_toldChanges) : 0;
    }
    public function get lastInsertRowID():Number { return connected ? m_lastInsert : 0; }
    public function get pageSize():uint { return live ? uint(sqlInfo(m_id, 3)) : 0; }
    public function get cacheSize():uint { return live ? uint(sqlInfo(m_id, 4)) : 0; }
    public function set cacheSize(value:uint):void {
        checkConnected();
        checkNotInTransaction();
        sqlExec(m_id, "PRAGMA cache_size = " + value + ";", true);
    }
    public function get autoCompact():Boolean { return live && sqlInfo(m_id, 5) != 0; }
    public function get columnNameStyle():String { return connected ? m_style : "default"; }
    public function set columnNameStyle(value:String):void {
        checkConnected();
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "columnNameStyle");
        var style:String = value == "short" || value == "long" ? value : "default";
        var a:Array = sqlExec(m_id, "PRAGMA short_column_names = " + (style == "short" ? 1 : 0) + ";", true);
        var b:Array = sqlExec(m_id, "PRAGMA full_column_names = " + (style == "long" ? 1 : 0) + ";", true);
        if (a != null || b != null) PlayerGlue.throwError(ArgumentError, 2004);
        m_style = style;
        // The column names are made when a statement is prepared.
        for (var s:Object in m_statements) SQLStatement(s).prepareAgain();
    }

    private function checkConnected():void {
        if (!connected) PlayerGlue.throwError(IllegalOperationError, 3104);
    }
    private function checkNotInTransaction():void {
        if (inTransaction) PlayerGlue.throwError(IllegalOperationError, 3103);
    }
    private function checkTransactionActive():void {
        if (!m_allowCommitRollback && !inTransaction) PlayerGlue.throwError(IllegalOperationError, 3105);
    }
    private function checkKey(key:ByteArray, reference:Object):void {
        if (key == null) return;
        if (key.length != 16) PlayerGlue.throwError(ArgumentError, 3140);
        if (reference == null) PlayerGlue.throwError(ArgumentError, 3141);
    }
    // A name as an SQL identifier, its double quotes doubled.
    private static function quoted(name:String):String {
        return "\"" + (name.indexOf("\"") < 0 ? name : name.split("\"").join("\"\"")) + "\"";
    }
    private function savepointName(name:String, create:Boolean = true):String {
        if (name != null) {
            if (name == "") PlayerGlue.throwError(ArgumentError, 3141);
            return quoted(name);
        }
        if (m_savepoints == null) m_savepoints = [];
        if (create) {
            var made:String = SAVEPOINT_PREFIX + m_savepoints.length;
            m_savepoints.push(made);
            return "\"" + made + "\"";
        }
        return "\"" + (m_savepoints.length > 0 ? m_savepoints.pop() : "") + "\"";
    }

    // Success or failure of an operation, as the mode and the responder ask.
    player_internal function report(target:EventDispatcher, operation:String, eventType:String, failure:Array,
                                    responder:Object, value:Object = null):void {
        var now:Boolean = m_sync || m_delivering;
        if (failure != null) {
            var error:SQLError = SQLErrors.make(operation, failure);
            if (m_sync && responder == null) throw error;
            SQLErrors.deliverError(target, error, responder, now);
            return;
        }
        SQLErrors.deliver(target, eventType, responder, value, now);
    }

    private function doOpen(reference:Object, openMode:String, responder:Object, autoCompact:Boolean, pageSize:int,
                            encryptionKey:ByteArray):void {
        checkKey(encryptionKey, reference);
        var flags:int;
        if (openMode != null && openMode.indexOf("read") == 0) flags = 1;
        else if (openMode != null && openMode.indexOf("update") == 0) flags = 2;
        else if (openMode != null && openMode.indexOf("create") == 0) flags = 6;
        else PlayerGlue.throwError(ArgumentError, 3114);
        if (pageSize < 512 || pageSize > 32768 || (pageSize % 8) != 0 || (flags == 1 && pageSize != 1024))
            PlayerGlue.throwError(ArgumentError, 3139);
        var path:String = null;
        var existed:Boolean = false;
        if (reference != null) {
            var file:File = reference as File;
            if (file == null) PlayerGlue.throwError(ArgumentError, 3113);
            path = file.nativePath;
            existed = file.exists;
        }
        m_toldTransaction = false;
        m_toldChanges = 0;
        var r:Array = sqlOpen(this, path, flags, pageSize, autoCompact, existed, encryptionKey, !m_sync);
        if (r[0] == -1) {
            m_id = r[2];
            m_opening = true;
            if (watching()) sqlWatchUpdates(m_id, true);
        }
        var self:SQLConnection = this;
        after(m_id, r, function (a:Array):void { self.opened(a, responder); });
    }
    player_internal function opened(a:Array, responder:Object):void {
        m_opening = false;
        if (a[0] != 0) {
            if (!m_closing) m_id = 0;
            report(this, "open", "open", a, responder);
            return;
        }
        m_id = a[1];
        if (!m_closing) m_open = true;
        if (watching()) sqlWatchUpdates(m_id, true);
        report(this, "open", "open", null, responder);
    }

    public function open(reference:Object = null, openMode:String = "create", autoCompact:Boolean = false,
                         pageSize:int = 1024, encryptionKey:ByteArray = null):void {
        if (connected || m_opening) PlayerGlue.throwError(IllegalOperationError, 3101);
        m_sync = true;
        doOpen(reference, openMode, null, autoCompact, pageSize, encryptionKey);
    }
    public function openAsync(reference:Object = null, openMode:String = "create", responder:Object = null,
                              autoCompact:Boolean = false, pageSize:int = 1024, encryptionKey:ByteArray = null):void {
        if (connected || m_opening) PlayerGlue.throwError(IllegalOperationError, 3101);
        m_sync = false;
        doOpen(reference, openMode, responder, autoCompact, pageSize, encryptionKey);
    }

    public function close(responder:Object = null):void {
        m_allowCommitRollback = false;
        m_savepoints = null;
        var id:int = m_id;
        if (id == 0 || !(m_open || m_opening)) {
            report(this, "close", "close", null, responder);
            return;
        }
        m_open = false;
        m_closing = true;
        var self:SQLConnection = this;
        // An open transaction is rolled back, or committed by content of SWF 9
        // or earlier.
        after(id, sqlClose(id, codeSwfVersion() <= 9), function (a:Array):void { self.closed(id, a, responder); });
    }
    player_internal function closed(id:int, a:Array, responder:Object):void {
        m_closing = false;
        if (m_id == id) m_id = 0;
        resetStatements(false);
        report(this, "close", "close", a, responder);
    }

    private function run(operation:String, text:String, responder:Object):void {
        var self:SQLConnection = this;
        after(m_id, sqlExec(m_id, text, false), function (a:Array):void {
            self.report(self, operation, operation, a, responder);
        });
    }

    public function begin(option:String = null, responder:Object = null):void {
        checkConnected();
        if (!inTransaction) {
            if (option != null && LOCKS.indexOf(option) < 0) PlayerGlue.throwError(ArgumentError, 3112);
            run("begin", "begin " + (option == null ? "" : option) + ";", responder);
        }
        m_allowCommitRollback = true;
    }
    public function commit(responder:Object = null):void {
        checkConnected();
        checkTransactionActive();
        m_allowCommitRollback = false;
        run("commit", "commit;", responder);
    }
    public function rollback(responder:Object = null):void {
        checkConnected();
        checkTransactionActive();
        m_allowCommitRollback = false;
        run("rollback", "rollback;", responder);
    }
    public function setSavepoint(name:String = null, responder:Object = null):void {
        checkConnected();
        run("setSavepoint", "savepoint " + savepointName(name) + ";", responder);
        m_allowCommitRollback = true;
    }
    public function releaseSavepoint(name:String = null, responder:Object = null):void {
        checkConnected();
        checkTransactionActive();
        run("releaseSavepoint", "release savepoint " + savepointName(name, false) + ";", responder);
    }
    public function rollbackToSavepoint(name:String = null, responder:Object = null):void {
        checkConnected();
        checkTransactionActive();
        run("rollbackToSavepoint", "rollback to " + savepointName(name, false) + ";", responder);
    }
    public function analyze(resourceName:String = null, responder:Object = null):void {
        checkConnected();
        // A table or index, or a database, or both as "database.name".
        var dot:int = resourceName == null ? -1 : resourceName.indexOf(".");
        var target:String = resourceName == null ? null : dot < 0 ? quoted(resourceName) :
                            quoted(resourceName.substr(0, dot)) + "." + quoted(resourceName.substr(dot + 1));
        run("analyze", target == null ? "analyze;" : "analyze " + target + ";", responder);
    }
    public function deanalyze(responder:Object = null):void {
        checkConnected();
        checkNotInTransaction();
        // The statistics go; their table stays (a database never analyzed has
        // none, and says so).
        run("deanalyze", "delete from sqlite_stat1;", responder);
    }
    public function compact(responder:Object = null):void {
        checkConnected();
        checkNotInTransaction();
        run("compact", "vacuum;", responder);
    }
    public function attach(name:String, reference:Object = null, responder:Object = null,
                           encryptionKey:ByteArray = null):void {
        if (name == null || name == "") PlayerGlue.throwError(ArgumentError, 3102);
        checkConnected();
        checkNotInTransaction();
        checkKey(encryptionKey, reference);
        var path:String = null;
        if (reference != null) {
            var file:File = reference as File;
            if (file == null) PlayerGlue.throwError(ArgumentError, 3113);
            path = file.nativePath;
        }
        var self:SQLConnection = this;
        after(m_id, sqlAttach(m_id, name, path, encryptionKey), function (a:Array):void {
            self.report(self, "attach", "attach", a, responder);
        });
    }
    public function detach(name:String, responder:Object = null):void {
        if (name == null || name == "") PlayerGlue.throwError(ArgumentError, 3102);
        checkConnected();
        checkNotInTransaction();
        run("detach", "detach database " + quoted(name) + ";", responder);
    }
    // Synchronously the paging statements are dropped and an open
    // transaction rolls back ("rollback"); asynchronously every statement
    // given so far aborts (3118), then "cancel" follows.
    public function cancel(responder:Object = null):void {
        checkConnected();
        var r:Array = sqlCancel(m_id);
        if (m_sync) {
            resetStatements(false);
            if (r != null && r[0] == 0 && r[1]) {
                m_allowCommitRollback = false;
                run("rollback", "rollback;", responder);
            }
            return;
        }
        var self:SQLConnection = this;
        after(m_id, r, function (a:Array):void { self.cancelled(a, responder); });
    }
    player_internal function cancelled(a:Array, responder:Object):void {
        resetStatements(true);
        if (a != null && a[0] == 0) {
            if (a[1]) m_allowCommitRollback = false;
            a = null;
        }
        report(this, "cancel", "cancel", a, responder);
    }

    private var m_schemaResults:Array = [];
    public function getSchemaResult():SQLSchemaResult {
        return m_schemaResults.length > 0 ? m_schemaResults.pop() : null;
    }

    public function loadSchema(type:Class = null, name:String = null, database:String = "main",
                               includeColumnSchema:Boolean = true, responder:Object = null):void {
        checkConnected();
        var t:String = null;
        if (type == SQLIndexSchema) t = "index";
        else if (type == SQLTableSchema) t = "table";
        else if (type == SQLTriggerSchema) t = "trigger";
        else if (type == SQLViewSchema) t = "view";
        else if (type != null) PlayerGlue.throwError(ArgumentError, 3111);
        var notInternal:String = "tbl_name not like '%sqlite_%') and (name not like '%sqlite_%')";
        // The name goes into the query as a quoted literal and the database
        // as a quoted name, so neither can change what the query does.
        var n:String = name == null ? null : name.split("'").join("''");
        var filter:String, details:String, detailID:int, args:Array;
        if (name != null && t != null) {
            filter = " where (name ='" + n + "' or (tbl_name = '" + n + "' and tbl_name not like '%sqlite_%')) and type ='" + t + "'";
            details = "The schema object with name '" + name + "' of type '" + t + "' in database '" + database + "' was not found.";
            detailID = 1007;
            args = [name, t, database];
        } else if (name != null) {
            filter = " where (name ='" + n + "' or tbl_name ='" + n + "') and (" + notInternal;
            details = "The schema object with name '" + name + "' in database '" + database + "' was not found.";
            detailID = 1008;
            args = [name, database];
        } else if (t != null) {
            filter = " where type = '" + t + "' and (" + notInternal;
            details = "No schema objects with type '" + t + "' in database '" + database + "' were found.";
            detailID = 1009;
            args = [t, database];
        } else {
            filter = " where (" + notInternal;
            details = "No schema objects in database '" + database + "' were found.";
            detailID = 1010;
            args = [database];
        }
        // The connection's own checks (temporary triggers) are never listed.
        filter += " and name not like 'qel_sqlite_strict_%'";
        var query:String = "select name, sql, tbl_name, type from " +
                           (database == "temp" ? "sqlite_temp_master"
                                               : "\"" + database.split("\"").join("\"\"") + "\".sqlite_master") + filter + ";";
        var notFound:Array = [1, details, detailID, args];
        var self:SQLConnection = this;
        after(m_id, sqlSchema(m_id, query, database, includeColumnSchema), function (r:Array):void {
            self.schemaLoaded(r, notFound, database, responder);
        });
    }
    player_internal function schemaLoaded(r:Array, notFound:Array, database:String, responder:Object):void {
        if (r[0] != 0 || r[2] == null) {
            report(this, "schema", "schema", r[0] != 0 && r[0] != 1 ? r : notFound, responder);
            return;
        }
        var tables:Array = [], views:Array = [], indices:Array = [], triggers:Array = [];
        var rows:Array = r[2];
        for (var i:int = 0; i < rows.length; i++) {
            var row:Array = rows[i];
            var kind:String = row[3];
            if (kind == "table" || kind == "view") {
                var columns:Array = null;
                var c:Array = row[4];
                if (c != null) {
                    columns = [];
                    for (var k:int = 0; k < c.length; k += 6)
                        columns.push(new SQLColumnSchema(c[k], c[k + 3], c[k + 4], c[k + 5], c[k + 1], c[k + 2]));
                }
                if (kind == "table") tables.push(new SQLTableSchema(database, row[0], row[1], columns));
                else views.push(new SQLViewSchema(database, row[0], row[1], columns));
            } else if (kind == "index") {
                indices.push(new SQLIndexSchema(database, row[0], row[1], row[2]));
            } else if (kind == "trigger") {
                triggers.push(new SQLTriggerSchema(database, row[0], row[1], row[2]));
            }
        }
        var result:SQLSchemaResult = new SQLSchemaResult(tables, views, indices, triggers);
        if (responder != null) {
            report(this, "schema", "schema", null, responder, result);
            return;
        }
        m_schemaResults.push(result);
        report(this, "schema", "schema", null, null);
    }
    public function reencrypt(newEncryptionKey:ByteArray, responder:Object = null):void {
        checkConnected();
        checkNotInTransaction();
        checkKey(newEncryptionKey, {});
        if (newEncryptionKey == null) PlayerGlue.throwError(ArgumentError, 2007, "newEncryptionKey");
        var self:SQLConnection = this;
        after(m_id, sqlReencrypt(m_id, newEncryptionKey), function (a:Array):void {
            self.report(self, "reencrypt", "reencrypt", a, responder);
        });
    }
}

public class SQLStatement extends EventDispatcher {
    // Slots left at their defaults (null, 0, false) have no initialiser:
    // an application may make statements by the hundred thousand.
    private var m_sql:String = "";
    private var m_params:Object = {};
    private var m_connection:SQLConnection;
    private var m_itemClass:Class;
    private var m_statement:int; // the engine's statement while paging
    private var m_ticket:int; // the queued or running operation of an asynchronous connection
    private var m_pendingRows:Array; // rows of batches before the last answer
    private static var s_lastId:int = 0;
    private var m_cacheId:int = ++s_lastId; // what the engine keeps it prepared under
    private var m_finalize:Boolean; // prepared again at the next run
    private var m_executing:Boolean;
    private var m_results:Array; // made with the first result
    // Exactly SQLStatement: nothing overrides how its events are sent, so a
    // synchronous result goes to its own listeners the short way.
    private var m_plain:Boolean;

    public function SQLStatement() {
        SQLErrors.needApplication();
        super();
        m_plain = Object(this).constructor === SQLStatement;
    }

    public function get executing():Boolean { return m_executing; }
    public function get sqlConnection():SQLConnection { return m_connection; }
    public function set sqlConnection(value:SQLConnection):void {
        if (m_executing) PlayerGlue.throwError(IllegalOperationError, 3106);
        if (value == m_connection) return;
        if (m_connection != null) m_connection.removeStatement(this);
        m_connection = value;
        if (value != null) value.addStatement(this);
    }
    // Rows are Objects unless a class is given: null stands for Object
    // (whose rows are made natively).
    public function get itemClass():Class { return m_itemClass == null ? Object : m_itemClass; }
    public function set itemClass(value:Class):void {
        if (m_executing) PlayerGlue.throwError(IllegalOperationError, 3106);
        m_itemClass = value == Object ? null : value;
    }
    public function get parameters():Object { return m_params; }
    public function get text():String { return m_sql; }
    public function set text(value:String):void {
        if (value == m_sql) return;
        if (m_executing) PlayerGlue.throwError(IllegalOperationError, 3106);
        m_sql = value == null || value.indexOf("\r") < 0 ? value : value.split("\r").join("\n");
        m_finalize = true;
    }
    public function clearParameters():void { m_params = {}; }
    // The most recent result waiting, taken off the queue.
    public function getResult():SQLResult { return m_results != null && m_results.length > 0 ? m_results.pop() : null; }

    private function checkAllowed():void {
        if (m_sql == null || m_sql == "") PlayerGlue.throwError(IllegalOperationError, 3108);
        if (m_connection == null) PlayerGlue.throwError(IllegalOperationError, 3109);
        if (!m_connection.connected) PlayerGlue.throwError(IllegalOperationError, 3104);
    }

    public function execute(prefetch:int = -1, responder:Object = null):void {
        if (m_executing) PlayerGlue.throwError(IllegalOperationError, 3110);
        checkAllowed();
        var c:SQLConnection = m_connection;
        // Values that are all primitives are read natively.
        var r:* = sqlExecuteParams(c.connectionId, m_sql, m_params, prefetch, m_cacheId, m_finalize, m_itemClass == null);
        if (r !== undefined) {
            m_executing = true;
            m_finalize = false;
            begun(c, r, responder);
            return;
        }
        var names:Array = [], indexes:Array = [], kinds:Array = [], values:Array = [];
        for (var key:String in m_params) {
            var v:* = m_params[key];
            var position:Number = Number(key);
            if (key != "" && !isNaN(position) && String(int(position)) == key) {
                names.push(null);
                indexes.push(int(position));
            } else {
                names.push(key);
                indexes.push(0);
            }
            if (v === null || v === undefined) { kinds.push(4); values.push(null); }
            else if (v is Boolean) { kinds.push(0); values.push(v ? 1 : 0); }
            else if (v is Number && Number(v) == int(v) && !(v === -0 && 1 / v < 0)) { kinds.push(0); values.push(int(v)); }
            else if (v is Number) { kinds.push(1); values.push(Number(v)); }
            else if (v is String) { kinds.push(2); values.push(v); }
            else if (v is Date) {
                // The Julian day of the date's local calendar time.
                var d:Date = v;
                kinds.push(1);
                values.push((d.time - d.timezoneOffset * 60000) / 86400000 + 2440587.5);
            } else if (v is XML || v is XMLList) { kinds.push(2); values.push(v.toXMLString()); }
            else {
                var amf:ByteArray = new ByteArray();
                amf.writeObject(v);
                kinds.push(3);
                values.push(amf);
            }
        }
        m_executing = true;
        var again:Boolean = m_finalize;
        m_finalize = false;
        begun(c, sqlExecute(c.connectionId, 0, m_sql, names, indexes, kinds, values, prefetch, m_cacheId, again,
                            m_itemClass == null), responder);
    }

    public function next(prefetch:int = -1, responder:Object = null):void {
        if (!m_executing) PlayerGlue.throwError(IllegalOperationError, 3107, "SQLStatement.next");
        var c:SQLConnection = m_connection;
        begun(c, sqlExecute(c.connectionId, m_statement, null, null, null, null, null, prefetch, m_cacheId, false,
                            m_itemClass == null), responder);
    }

    public function cancel():void {
        if (!m_executing) return;
        var c:SQLConnection = m_connection;
        if (c != null && !c.synchronous && m_ticket != 0) {
            // The operation aborts where it is and reports 3118.
            sqlCancelStatement(c.connectionId, m_ticket);
            return;
        }
        if (m_statement != 0 && c != null) sqlFinalize(c.connectionId, m_statement);
        m_statement = 0;
        m_executing = false;
    }

    player_internal function prepareAgain():void { m_finalize = true; }

    // The connection dropped what the engine held for this statement.
    player_internal function connectionReset(idleOnly:Boolean):void {
        if (idleOnly && m_ticket != 0) return;
        m_statement = 0;
        if (m_ticket == 0) m_executing = false;
    }

    private function begun(c:SQLConnection, r:Array, responder:Object):void {
        if (r == null || r[0] != -1) {
            answered(c, r, responder);
            return;
        }
        m_ticket = r[1];
        if (responder == null) {
            c.awaitStatement(c.connectionId, m_ticket, this);
            return;
        }
        var self:SQLStatement = this;
        c.after(c.connectionId, r, function (a:Array):void { self.answered(c, a, responder); });
    }

    player_internal function answered(connection:SQLConnection, r:Array, responder:Object):void {
        var partial:Boolean = r[0] == 0 && r.length > 9 && r[9];
        if (!partial) m_ticket = 0;
        var changes:Array = r[0] != 0 ? r[4] : r[8];
        if (changes != null) connection.dispatchUpdates(changes);
        if (r[0] != 0) {
            m_executing = false;
            m_statement = 0;
            m_pendingRows = null;
            connection.report(this, "execute", "result", r, responder);
            return;
        }
        if (!partial) m_statement = r[1];
        // Rows that came in batches before the last answer come first.
        var rows:Array = m_pendingRows;
        m_pendingRows = null;
        if (r[2] != null && r[10]) {
            // Made natively as this statement makes them.
            var made:Array = r[2];
            if (rows == null) rows = made;
            else for (var m:int = 0; m < made.length; m++) rows.push(made[m]);
        } else if (r[2] != null) {
            if (rows == null) rows = [];
            var names:Array = r[6];
            var affinities:Array = r[7];
            var raw:Array = r[2];
            for (var i:int = 0; i < raw.length; i++) {
                var item:Object = m_itemClass == null ? {} : new m_itemClass();
                var cells:Array = raw[i];
                for (var c:int = 0; c < cells.length; c++) {
                    try {
                        item[names[c]] = convert(cells[c], affinities[c]);
                    } catch (e:*) {
                        PlayerGlue.uncaught(e, this);
                    }
                }
                rows.push(item);
            }
        }
        if (partial) {
            m_pendingRows = rows;
            return;
        }
        var complete:Boolean = r[5];
        if (complete) m_executing = false;
        // An insert sets the connection's last row id, to 0 as well.
        if (r[11]) connection.lastInsert = r[4];
        var result:SQLResult = new SQLResult(rows, r[3], complete, r[4]);
        if (responder != null) {
            connection.report(this, "execute", "result", null, responder, result);
            return;
        }
        if (m_results == null) m_results = [];
        m_results.push(result);
        // A success with no responder is reported at once when the
        // connection is synchronous or delivering its answers (as the
        // connection's report does it).
        if (!connection.reportsNow) connection.report(this, "execute", "result", null, null);
        else if (!m_plain) dispatchEvent(new SQLEvent(SQLEvent.RESULT));
        else if (hasTargetListener(SQLEvent.RESULT)) dispatchAtTarget(new SQLEvent(SQLEvent.RESULT));
    }

    // A stored value as the column's declared type reads it.
    private function convert(v:*, affinity:int):* {
        if (v === null) return null;
        if (v is ByteArray) {
            var b:ByteArray = v;
            b.position = 0;
            return b.readObject();
        }
        var A:int = 65, B:int = 66;
        if (v is String) {
            var s:String = v;
            if (affinity == A) { try { return new XML(s); } catch (e1:Error) { return s; } }
            if (affinity == B) { try { return new XMLList(s); } catch (e2:Error) { return s; } }
            if (affinity == 99) { var n:Number = Number(s); return isNaN(n) ? s : n; }
            if (affinity == 102) return new Date(s);
            if (affinity == 103) return s != "";
            return s;
        }
        var num:Number = v;
        // A number under TEXT affinity reads as its text with 15 significant digits.
        if (affinity == 97) return String(Number(num.toPrecision(15)));
        if (affinity == 102) {
            var ms:Number = Math.floor((num - 2440587.5) * 86400000 + 0.5);
            var utc:Date = new Date(ms);
            // The fields are local time. The year is set on its own: the
            // constructor reads a year below 100 as one of the 1900s.
            var local:Date = new Date(2000, 0, 1, utc.hoursUTC, utc.minutesUTC, utc.secondsUTC,
                                      utc.millisecondsUTC);
            local.setFullYear(utc.fullYearUTC, utc.monthUTC, utc.dateUTC);
            return local;
        }
        if (affinity == 103) return num != 0;
        return num;
    }
}

}
