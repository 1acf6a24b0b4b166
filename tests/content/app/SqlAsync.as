// qel: --frames 60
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
import tevix.net.Responder;

// An asynchronous connection's operation queue: the operations run on the
// connection's worker in call order and their events come on the player's
// thread in that order; transactions, a responder, the engine's errors as
// error events, paging, update events, cancel with statements queued and
// running, and close with operations still queued. A synchronous
// connection reads back what the worker wrote.
public class SqlAsync extends Sprite {
  private var log:Array = [];
  private var db:SQLConnection;
  private var file:File;

  private function statement(sql:String, tag:String, params:Object = null):SQLStatement {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    for (var k:String in params) s.parameters[k] = params[k];
    s.addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void {
      var r:SQLResult = s.getResult();
      log.push(tag + " result" + (r.data == null ? "" : " " + r.data.length + " rows") +
               (r.rowsAffected > 0 ? " affected " + r.rowsAffected : "") + (r.complete ? "" : " more"));
    });
    s.addEventListener(SQLErrorEvent.ERROR, function (e:SQLErrorEvent):void {
      log.push(tag + " error " + e.errorID + " " + e.error.operation + (e.error.detailID > 0 ? " " + e.error.detailID : ""));
    });
    return s;
  }
  private function run(sql:String, tag:String, params:Object = null, prefetch:int = -1):SQLStatement {
    var s:SQLStatement = statement(sql, tag, params);
    s.execute(prefetch);
    return s;
  }
  private function listen(type:String):void {
    db.addEventListener(type, function (e:SQLEvent):void { log.push(e.type); });
  }
  private function flush(label:String):void {
    trace(label + ": " + log.join(", "));
    log = [];
  }

  public function SqlAsync() {
    // An in-memory database opened and closed.
    var mem:SQLConnection = new SQLConnection();
    var memLog:Array = [];
    mem.addEventListener("open", function (e:SQLEvent):void { memLog.push("open " + mem.connected); });
    mem.addEventListener("close", function (e:SQLEvent):void {
      memLog.push("close " + mem.connected);
      trace("memory: " + memLog.join(", "));
    });
    mem.openAsync();
    mem.close();
    memLog.push("called " + mem.connected);

    file = File.applicationStorageDirectory.resolvePath("async.db");
    db = new SQLConnection();
    for each (var type:String in ["open", "begin", "commit", "rollback", "cancel", "close", "setSavepoint",
                                  "releaseSavepoint", "rollbackToSavepoint", "schema", "compact"]) listen(type);
    db.addEventListener(SQLErrorEvent.ERROR, function (e:SQLErrorEvent):void {
      log.push("connection error " + e.errorID + " " + e.error.operation);
    });
    db.addEventListener("open", first);
    db.openAsync(file);
    log.push("called");
  }

  private function first(e:SQLEvent):void {
    db.removeEventListener("open", first);
    flush("opened");
    run("create table t (id integer primary key, name text, n integer)", "create");
    db.begin();
    trace("in transaction at once: " + db.inTransaction);
    run("select 1", "in begin").addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void {
      log.push("in transaction " + db.inTransaction);
    });
    for (var i:int = 0; i < 5; i++) run("insert into t (name, n) values (:name, :n)", "insert" + i, {":name": "r" + i, ":n": i});
    run("select nothing from nowhere", "bad");
    db.setSavepoint();
    run("insert into t (name) values ('dropped')", "sp insert");
    db.rollbackToSavepoint();
    db.commit(new Responder(function (ev:SQLEvent):void { log.push("commit responder " + ev.type); second(); }));
    log.push("called");
  }

  private function second():void {
    flush("queue");
    trace("after commit: in transaction " + db.inTransaction + " total changes " + db.totalChanges);
    var pager:SQLStatement = run("select name from t order by n", "page", null, 2);
    pager.addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void {
      if (pager.executing) pager.next(2);
      else third();
    });
  }

  private function third():void {
    flush("paging");
    // A result larger than one batch of rows arrives whole and in order.
    var big:SQLStatement = new SQLStatement();
    big.sqlConnection = db;
    big.text = "with recursive c(x) as (select 1 union all select x + 1 from c where x < 3000) " +
               "select x, printf('%060d', x) as pad from c";
    big.addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void {
      var rows:Array = big.getResult().data;
      var ordered:Boolean = true;
      for (var i:int = 0; i < rows.length; i++) ordered = ordered && rows[i].x == i + 1 && int(rows[i].pad) == i + 1;
      log.push("big result " + rows.length + " rows in order " + ordered);
    });
    big.execute();
    db.addEventListener(SQLUpdateEvent.INSERT, onChange);
    db.addEventListener(SQLUpdateEvent.DELETE, onChange);
    run("insert into t (name, n) values ('watched', 10)", "watched insert");
    run("delete from t where n >= 3", "watched delete");
    var done:SQLStatement = run("select count(*) as c from t", "count");
    done.addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void {
      db.removeEventListener(SQLUpdateEvent.INSERT, onChange);
      db.removeEventListener(SQLUpdateEvent.DELETE, onChange);
      fourth();
    });
  }
  private function onChange(e:SQLUpdateEvent):void { log.push(e.type + " " + e.table + " " + e.rowID); }

  private function fourth():void {
    flush("updates");
    db.begin();
    var ins:SQLStatement = run("insert into t (name, n) values ('undone', 99)", "tx insert");
    ins.addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void {
      // A statement that would run for a long time, one queued behind it,
      // then cancel: both abort, the transaction rolls back, "cancel" comes
      // last; what is called after the cancel runs.
      run("with recursive c(x) as (select 1 union all select x + 1 from c where x < 200000000) select count(*) from c",
          "long");
      run("select 1", "queued");
      db.cancel();
      var after:SQLStatement = run("select count(*) as c from t where n = 99", "after cancel");
      after.addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void { fifth(); });
    });
  }

  private function fifth():void {
    flush("cancel");
    trace("after cancel: in transaction " + db.inTransaction);
    // One statement cancelled on its own while the others run.
    run("select 1", "before");
    var alone:SQLStatement = run("with recursive c(x) as (select 1 union all select x + 1 from c where x < 200000000) " +
                                 "select count(*) from c", "alone");
    alone.cancel();
    trace("alone executing after cancel: " + alone.executing);
    var next:SQLStatement = run("select 2", "next");
    next.addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void { sixth(); });
  }

  private function sixth():void {
    flush("statement cancel");
    // Close with operations queued before and after it.
    run("insert into t (name, n) values ('last', 7)", "before close");
    db.close();
    trace("closing: connected " + db.connected + " in transaction " + db.inTransaction);
    var late:SQLStatement = run("select 1", "after close");
    late.addEventListener(SQLErrorEvent.ERROR, function (e:SQLErrorEvent):void { seventh(); });
  }

  private function seventh():void {
    flush("close");
    trace("closed: connected " + db.connected);
    try {
      run("select 1", "closed");
    } catch (e:Error) {
      trace("execute when closed: " + e.errorID);
    }
    // The file as the worker left it, read synchronously.
    var check:SQLConnection = new SQLConnection();
    check.open(file);
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = check;
    s.text = "select group_concat(name, ',') as names from (select name from t order by id)";
    s.execute();
    trace("rows: " + s.getResult().data[0].names);
    check.close();
    // An asynchronous open that fails reports an error event and stays closed.
    var missing:SQLConnection = new SQLConnection();
    missing.addEventListener(SQLErrorEvent.ERROR, function (e:SQLErrorEvent):void {
      trace("missing file: " + e.errorID + " " + e.error.operation + " connected " + missing.connected);
    });
    missing.openAsync(File.applicationStorageDirectory.resolvePath("none/there.db"), "read");
    // An error event nobody listens to leaves one console line.
    var quiet:SQLConnection = new SQLConnection();
    quiet.addEventListener(SQLEvent.OPEN, function (e:SQLEvent):void {
      var q:SQLStatement = new SQLStatement();
      q.sqlConnection = quiet;
      q.text = "select * from nowhere";
      q.execute();
    });
    quiet.openAsync();
  }
}
}
