// qel: --frames 200
package {
import tevix.data.SQLConnection;
import tevix.data.SQLResult;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;
import tevix.events.Event;
import tevix.events.SQLErrorEvent;
import tevix.events.SQLEvent;
import tevix.events.SQLUpdateEvent;
import tevix.net.Responder;

// The same statements on a synchronous and on an asynchronous connection
// give the same events in the same order: more answers than one part of a
// poll, each statement its own, with update events, a failing insert in
// the middle, responders, a subclass that overrides dispatchEvent, a
// statement heard by a capture listener only, a listener that throws, and
// the connection's transaction events. The synchronous run's thrown errors
// are logged as the asynchronous run's error events are.
public class SqlAsyncOrder extends Sprite {
  private static const MANY:int = 700;
  private var syncLog:Array;

  public function SqlAsyncOrder() {
    var db:SQLConnection = new SQLConnection();
    syncLog = [];
    watch(db, syncLog);
    db.open(null, "create");
    work(db, syncLog, true);
    db.close();

    var adb:SQLConnection = new SQLConnection();
    var asyncLog:Array = [];
    watch(adb, asyncLog);
    adb.addEventListener(SQLEvent.OPEN, function (e:SQLEvent):void { work(adb, asyncLog, false); });
    adb.addEventListener(SQLEvent.CLOSE, function (e:SQLEvent):void { compare(asyncLog); });
    adb.openAsync(null, "create");
  }

  private function watch(db:SQLConnection, log:Array):void {
    for each (var type:String in ["begin", "commit"])
      db.addEventListener(type, function (e:SQLEvent):void { log.push(e.type); });
    for each (var change:String in ["insert", "update", "delete"])
      db.addEventListener(change, function (e:SQLUpdateEvent):void { log.push(e.type + " " + e.table + " " + e.rowID); });
  }

  private function statement(db:SQLConnection, sql:String, tag:String, log:Array, how:int):SQLStatement {
    var s:SQLStatement = how == 1 ? new LoggingStatement(log, tag) : new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    var heard:Function = function (e:SQLEvent):void {
      var r:SQLResult = s.getResult();
      log.push(tag + " result " + e.eventPhase + (r.data == null ? "" : " rows " + rowsOf(r.data)) +
               " affected " + r.rowsAffected + " id " + r.lastInsertRowID);
      if (how == 3) throw new Error("thrown by " + tag);
    };
    if (how == 2) s.addEventListener(SQLEvent.RESULT, heard, true);
    else s.addEventListener(SQLEvent.RESULT, heard);
    s.addEventListener(SQLErrorEvent.ERROR, function (e:SQLErrorEvent):void {
      log.push(tag + " error " + e.errorID + " " + e.error.operation);
    });
    return s;
  }
  private function rowsOf(data:Array):String {
    var out:Array = [];
    for each (var row:Object in data) out.push(row.a + ":" + row.b);
    return out.join(",");
  }
  // `how`: 0 plain, 1 subclass, 2 capture listener only, 3 throwing
  // listener, 4 responder.
  private function run(db:SQLConnection, sql:String, tag:String, log:Array, sync:Boolean, how:int = 0,
                       params:Object = null):void {
    var s:SQLStatement = statement(db, sql, tag, log, how);
    for (var k:String in params) s.parameters[k] = params[k];
    var responder:Responder = how != 4 ? null : new Responder(function (r:SQLResult):void {
      log.push(tag + " responder affected " + r.rowsAffected + " id " + r.lastInsertRowID);
    }, function (e:SQLError):void {
      log.push(tag + " responder error " + e.errorID);
    });
    try {
      s.execute(-1, responder);
    } catch (e:SQLError) {
      if (!sync) throw e;
      log.push(tag + " error " + e.errorID + " " + e.operation);
    }
  }

  private function work(db:SQLConnection, log:Array, sync:Boolean):void {
    run(db, "CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT UNIQUE)", "create", log, sync);
    db.begin();
    for (var i:int = 0; i < MANY; i++) {
      var how:int = i == 290 ? 3 : i % 97 == 3 ? 1 : i % 101 == 5 ? 2 : i % 50 == 7 ? 4 : 0;
      // One insert in the middle repeats a unique value and fails.
      run(db, "INSERT INTO t (b) VALUES (@b)", "ins" + i, log, sync, how, {"@b": "r" + (i == 400 ? 9 : i)});
    }
    run(db, "UPDATE t SET b = b || 'x' WHERE a < 4", "update", log, sync);
    run(db, "DELETE FROM t WHERE a = 2", "delete", log, sync, 4);
    run(db, "SELECT a, b FROM t WHERE a < 6", "select", log, sync);
    run(db, "SELECT nothing FROM nowhere", "bad", log, sync);
    db.commit();
    run(db, "SELECT count(*) AS a, max(a) AS b FROM t", "count", log, sync);
    db.close();
  }

  private function compare(asyncLog:Array):void {
    var same:Boolean = asyncLog.join("\n") == syncLog.join("\n");
    trace("events " + syncLog.length + " and " + asyncLog.length + ": " + (same ? "same" : "DIFFERENT"));
    if (!same) {
      for (var i:int = 0; i < Math.max(syncLog.length, asyncLog.length); i++)
        if (syncLog[i] != asyncLog[i]) {
          trace("first difference at " + i + ": " + syncLog[i] + " / " + asyncLog[i]);
          break;
        }
    }
    // What the run showed, less the plain inserts' own lines.
    for each (var line:String in syncLog)
      if (!/^(ins\d+ result 2 affected 1 id \d+|insert t \d+)$/.test(line)) trace(line);
  }
}
}

import tevix.data.SQLStatement;
import tevix.events.Event;

class LoggingStatement extends SQLStatement {
  private var m_log:Array;
  private var m_tag:String;
  public function LoggingStatement(log:Array, tag:String) {
    super();
    m_log = log;
    m_tag = tag;
  }
  override public function dispatchEvent(event:Event):Boolean {
    m_log.push(m_tag + " dispatchEvent " + event.type);
    return super.dispatchEvent(event);
  }
}
