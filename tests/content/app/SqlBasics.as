// qel: --frames 30
package {
import tevix.data.SQLConnection;
import tevix.data.SQLResult;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;
import tevix.events.SQLErrorEvent;
import tevix.events.SQLEvent;
import tevix.events.SQLUpdateEvent;
import tevix.filesystem.File;
import tevix.utils.ByteArray;

// The SQL database from script: a synchronous connection in the storage
// folder with typed columns read back by their declared types, named and
// positional parameters, transactions and savepoints, paging with a
// prefetch count, the argument and state errors, the engine's errors as
// thrown SQLErrors, and an asynchronous connection's events in call order.
public class SqlBasics extends Sprite {
  private function tryIt(label:String, f:Function):void {
    try {
      var r:* = f();
      trace(label + ": " + (r === undefined ? "ok" : r));
    } catch (e:SQLError) {
      trace(label + ": SQLError " + e.errorID + " " + e.operation + " detail " + e.detailID + (e.detailID > 1000 ? " " + e.details : ""));
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID);
    }
  }
  private var db:SQLConnection;
  private function run(sql:String, params:Object = null, prefetch:int = -1):SQLResult {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    for (var k:String in params) s.parameters[k] = params[k];
    s.execute(prefetch);
    return s.getResult();
  }

  public function SqlBasics() {
    var file:File = File.applicationStorageDirectory.resolvePath("basics.db");
    db = new SQLConnection();
    var events:Array = [];
    db.addEventListener("open", function (e:SQLEvent):void { events.push(e.type); });
    db.addEventListener("begin", function (e:SQLEvent):void { events.push(e.type); });
    db.addEventListener("commit", function (e:SQLEvent):void { events.push(e.type); });
    tryIt("15-byte key", function ():void { db.open(file, "create", false, 1024, new ByteArray().length == 0 ? bytes(15) : null); });
    tryIt("key without file", function ():void { db.open(null, "create", false, 1024, bytes(16)); });
    tryIt("page size 4100", function ():void { db.open(file, "create", false, 4100); });
    tryIt("page size 256", function ():void { db.open(file, "create", false, 256); });
    tryIt("page size 4096 to read", function ():void { db.open(file, "read", false, 4096); });
    tryIt("bad mode", function ():void { db.open(file, "write"); });
    tryIt("not a File", function ():void { db.open({}); });
    tryIt("read a missing file", function ():void { db.open(file, "read"); });
    tryIt("not connected", function ():void { db.begin(); });
    tryIt("open", function ():* { db.open(file, "create", false, 4096); return db.connected + " page " + db.pageSize; });
    tryIt("open twice", function ():void { db.open(file); });
    trace("events: " + events.join(","));

    run("create table t (id integer primary key autoincrement, name text not null unique, score real, " +
        "ok boolean, born date, extra object, n numeric, s string)");
    var when:Date = new Date(2001, 2, 4, 5, 6, 7, 8);
    var r:SQLResult = run("insert into t (name, score, ok, born, extra, n, s) values (:name, @score, :ok, :born, :extra, :n, :s)",
                          {":name": "ann", "@score": 1.5, ":ok": true, ":born": when, ":extra": {a: [1, 2]}, ":n": "12", ":s": 34});
    trace("insert: rows " + r.rowsAffected + " id " + r.lastInsertRowID + " data " + r.data + " conn id " + db.lastInsertRowID);
    r = run("insert into t (name, score, ok) values (?, ?, ?)", {0: "bob", 1: 3, 2: false});
    trace("positional: id " + r.lastInsertRowID);
    r = run("select * from t order by id");
    for each (var row:Object in r.data) {
      trace("row " + row.id + " " + row.name + " " + row.score + " " + row.ok + " " + (typeof row.ok) + " " +
            (row.born is Date ? (row.born.time == when.time) : row.born) + " " +
            (row.extra == null ? "null" : row.extra.a.join("+")) + " " + row.n + " " + (typeof row.n) + " " + row.s + " " + (typeof row.s));
    }
    r = run("select count(*) as c, max(score) as m from t");
    trace("aggregate: " + r.data[0].c + " " + r.data[0].m + " complete " + r.complete);

    tryIt("syntax error", function ():void { run("selec * from t"); });
    var reserved:Array = ["begin", "BEGIN IMMEDIATE TRANSACTION", "commit", "end", "rollback", "savepoint a",
                          "release a", "rollback to a", "pragma user_version", "select * from pragma_table_info('t')",
                          "attach database ':memory:' as x", " -- note\n VACUUM", "vacuum", "analyze",
                          "create virtual table v using fts5(x)"];
    for each (var sql:String in reserved) {
      try {
        run(sql);
        trace("reserved " + sql + ": allowed");
      } catch (e:SQLError) {
        trace("reserved " + sql + ": " + e.errorID + " " + e.detailID + " " + e.details + " [" + e.detailArguments + "]");
      }
    }
    tryIt("vacuumed name is a name", function ():* { return run("select 1 as vacuumed").data[0].vacuumed; });
    tryIt("detach is allowed", function ():void { run("detach database zz"); });
    try {
      run("select * from nowhere");
    } catch (e:SQLError) {
      trace("missing table: " + e.detailID + " [" + e.detailArguments.join("|") + "]");
    }
    tryIt("missing values", function ():void { run("insert into t (name, score) values (:a, :b)", {":a": "x"}); });
    tryIt("unknown names", function ():void { run("insert into t (name, score, n) values (:a, :b, :c)", {":a": "x", ":b": 1, ":zz": 2}); });
    tryIt("constraint", function ():void { run("insert into t (name) values ('ann')"); });
    tryIt("null into not null", function ():void { run("insert into t (name) values (null)"); });
    tryIt("no text", function ():void { var s:SQLStatement = new SQLStatement(); s.sqlConnection = db; s.execute(); });
    tryIt("no connection", function ():void { var s:SQLStatement = new SQLStatement(); s.text = "select 1"; s.execute(); });
    tryIt("next when idle", function ():void { new SQLStatement().next(); });

    tryIt("commit without transaction", function ():void { db.commit(); });
    tryIt("bad lock type", function ():void { db.begin("shared"); });
    db.begin();
    db.begin();
    run("insert into t (name) values ('in tx')");
    tryIt("in transaction", function ():* { return db.inTransaction; });
    tryIt("cache size in transaction", function ():void { db.cacheSize = 100; });
    db.rollback();
    trace("after rollback: " + run("select count(*) as c from t").data[0].c + " in transaction " + db.inTransaction);
    db.begin("immediate");
    db.setSavepoint();
    run("insert into t (name) values ('sp')");
    db.rollbackToSavepoint();
    db.setSavepoint("named");
    run("insert into t (name) values ('kept')");
    db.releaseSavepoint("named");
    db.commit();
    trace("events: " + events.join(","));
    trace("after savepoints: " + run("select group_concat(name, '/') as n from t").data[0].n);
    tryIt("empty savepoint name", function ():void { db.setSavepoint(""); });

    for (var i:int = 0; i < 10; i++) run("insert into t (name, score) values (:n, :s)", {":n": "p" + i, ":s": i});
    var pager:SQLStatement = new SQLStatement();
    pager.sqlConnection = db;
    pager.text = "select name from t where name like 'p%' order by score";
    pager.execute(4);
    var page:SQLResult = pager.getResult();
    trace("page: " + page.data.length + " complete " + page.complete + " executing " + pager.executing);
    pager.next(4);
    pager.next(4);
    // Two results wait: getResult takes the most recent first.
    page = pager.getResult();
    trace("last page: " + page.data.length + " " + page.data[1].name + " complete " + page.complete + " executing " + pager.executing);
    page = pager.getResult();
    trace("page: " + page.data.length + " " + page.data[0].name + " complete " + page.complete);
    trace("none left: " + pager.getResult());
    trace("total changes: " + db.totalChanges);
    var changes:Array = [];
    var onChange:Function = function (e:SQLUpdateEvent):void { changes.push(e.type + " " + e.table + " " + e.rowID); };
    db.addEventListener(SQLUpdateEvent.INSERT, onChange);
    db.addEventListener(SQLUpdateEvent.UPDATE, onChange);
    db.addEventListener(SQLUpdateEvent.DELETE, onChange);
    var ins:SQLStatement = new SQLStatement();
    ins.sqlConnection = db;
    ins.text = "insert into t (name) values ('watched')";
    ins.addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void { changes.push("result"); });
    ins.execute();
    run("update t set score = 9 where name = 'watched'");
    run("delete from t where name = 'watched' or name = 'p0'");
    db.removeEventListener(SQLUpdateEvent.INSERT, onChange);
    db.removeEventListener(SQLUpdateEvent.UPDATE, onChange);
    db.removeEventListener(SQLUpdateEvent.DELETE, onChange);
    run("insert into t (name) values ('unwatched')");
    trace("updates: " + changes.join(", "));
    // A synchronous result: through an override of dispatchEvent, to a
    // capture listener (which hears nothing at the target), to a listener.
    var heard:Array = [];
    var sub:LoggedStatement = new LoggedStatement(heard);
    var capturing:SQLStatement = new SQLStatement();
    var plain:SQLStatement = new SQLStatement();
    capturing.addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void { heard.push("capture"); }, true);
    plain.addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void {
      heard.push("plain phase " + e.eventPhase + " target " + (e.target == plain) + " " + e.bubbles + e.cancelable);
    });
    for each (var st:SQLStatement in [sub, capturing, plain]) {
      st.sqlConnection = db;
      st.text = "select 1 as one";
      st.execute();
      heard.push(st.getResult().data[0].one);
    }
    trace("result events: " + heard.join(", "));
    db.close();
    tryIt("after close", function ():* { return db.connected + " " + db.inTransaction + " " + db.lastInsertRowID; });

    var garbage:File = File.applicationStorageDirectory.resolvePath("garbage.db");
    var bad:ByteArray = new ByteArray();
    for (i = 0; i < 4096; i++) bad.writeByte(i * 31);
    writeFile(garbage, bad);
    tryIt("garbage file", function ():void { new SQLConnection().open(garbage); });

    // Asynchronous: every operation reports on a later timer phase; the
    // connection is connected once its open has reported.
    var a:SQLConnection = new SQLConnection();
    var log:Array = [];
    a.addEventListener("open", function (e:SQLEvent):void { log.push("open"); queries(); });
    a.addEventListener("close", function (e:SQLEvent):void { log.push("close"); trace("async: " + log.join(",")); });
    a.addEventListener("error", function (e:SQLErrorEvent):void { log.push("error " + e.errorID + " " + e.error.operation); });
    a.openAsync(file);
    log.push("called " + a.connected);
    tryIt("execute while opening", function ():void { run2(a, "select 1"); });
    var queries:Function = function ():void {
    var q:SQLStatement = new SQLStatement();
    q.sqlConnection = a;
    q.text = "select count(*) as c from t";
    q.addEventListener("result", function (e:SQLEvent):void { log.push("result " + q.getResult().data[0].c); });
    q.execute();
    var wrong:SQLStatement = new SQLStatement();
    wrong.sqlConnection = a;
    wrong.text = "select nothing from nowhere";
    wrong.addEventListener("error", function (e:SQLErrorEvent):void { log.push("statement error " + e.errorID); });
    wrong.execute();
    a.close();
    log.push("closing " + a.connected);
    };
  }
  private static function run2(c:SQLConnection, sql:String):void {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = c;
    s.text = sql;
    s.execute();
  }
  private static function bytes(n:int):ByteArray {
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < n; i++) b.writeByte(i);
    return b;
  }
  private static function writeFile(f:File, b:ByteArray):void {
    var s:tevix.filesystem.FileStream = new tevix.filesystem.FileStream();
    s.open(f, "write");
    s.writeBytes(b);
    s.close();
  }
}
}

import tevix.data.SQLStatement;
import tevix.events.Event;

class LoggedStatement extends SQLStatement {
  private var heard:Array;
  public function LoggedStatement(heard:Array) { this.heard = heard; }
  override public function dispatchEvent(event:Event):Boolean {
    heard.push("override " + event.type);
    return super.dispatchEvent(event);
  }
}
