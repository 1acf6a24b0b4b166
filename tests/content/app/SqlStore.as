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

// Values stored into typed columns: the engine's conversion by the declared
// type, and the stores that would lose data refused with 3132 and the
// conversion's details (inserts, updates, inserts from a select, inside a
// transaction that goes on), on a synchronous and an asynchronous
// connection.
public class SqlStore extends Sprite {
  private var db:SQLConnection;
  private function run(sql:String, params:Object = null):SQLResult {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    for (var k:String in params) s.parameters[k] = params[k];
    s.execute();
    return s.getResult();
  }
  private function tryIt(label:String, sql:String, params:Object = null):void {
    try {
      var r:SQLResult = run(sql, params);
      trace(label + ": ok " + r.rowsAffected);
    } catch (e:SQLError) {
      trace(label + ": " + e.errorID + " " + e.detailID + " " + e.details + " [" + e.detailArguments + "]");
    }
  }
  private function show(where:String):void {
    var r:SQLResult = run("select rowid as id, d, typeof(d) as td, b, typeof(b) as tb, n, typeof(n) as tn, " +
                          "r, typeof(r) as tr, o from t " + where + " order by rowid");
    for each (var row:Object in r.data) {
      var d:String = row.d is Date ? "Date " + row.d.fullYear + "-" + (row.d.month + 1) + "-" + row.d.date + " " +
                                     row.d.hours + ":" + row.d.minutes + ":" + row.d.seconds + "." + row.d.milliseconds
                                   : String(row.d);
      trace("  row " + row.id + ": d " + d + " (" + row.td + ") b " + row.b + " (" + row.tb + ") n " + row.n +
            " (" + row.tn + ") r " + row.r + " (" + row.tr + ") o " + (row.o == null ? "null" : row.o.k));
    }
  }

  public function SqlStore() {
    var file:File = File.applicationStorageDirectory.resolvePath("store.db");
    db = new SQLConnection();
    db.open(file);
    run("create table t (d date, b boolean, x xml, n integer, o object, r real, s text, u)");
    var when:Date = new Date(2001, 2, 4, 5, 6, 7, 8);
    tryIt("date", "insert into t (d, n) values (:d, 1)", {":d": when});
    tryIt("date text", "insert into t (d, n) values ('2011-03-04 10:00:00', 2)");
    tryIt("not a date", "insert into t (d) values ('soon')");
    tryIt("fraction into integer", "insert into t (n) values (:n)", {":n": 1.5});
    tryIt("whole real into integer", "insert into t (n) values (:n)", {":n": 2.0});
    tryIt("numeric text into integer", "insert into t (n, r) values ('12', '2.5')");
    tryIt("text into integer", "insert into t (n) values ('abc')");
    tryIt("text into real", "insert into t (r) values ('abc')");
    tryIt("blob into integer", "insert into t (n) values (x'0102')");
    tryIt("booleans", "insert into t (b, n) values ('false', 3), ('', 4), (0, 5), (7, 6)");
    tryIt("object", "insert into t (o, n) values (:o, 7)", {":o": {k: "kept"}});
    tryIt("anything untyped", "insert into t (u, s) values ('abc', 1.5)");
    tryIt("null", "insert into t (d, n, r) values (null, null, null)");
    show("");
    // Stored as the column's type asks: dates as days, booleans as 0 or 1,
    // so SQL compares them as such.
    trace("stored booleans: " + run("select group_concat(b + 0, ' ') as v from t where b is not null").data[0].v);
    trace("dates after 2010: " + run("select count(*) as c from t where d > julianday('2010-01-01')").data[0].c);
    var heard:Array = [];
    var onUpdate:Function = function (e:SQLUpdateEvent):void { heard.push(e.type + " " + e.rowID); };
    db.addEventListener(SQLUpdateEvent.INSERT, onUpdate);
    db.addEventListener(SQLUpdateEvent.UPDATE, onUpdate);
    var before:Number = db.totalChanges;
    run("insert into t (d, b, n) values ('2012-01-02', 'yes', 8)");
    run("update t set b = '', d = '2013-05-06 07:08:09' where n = 8");
    db.removeEventListener(SQLUpdateEvent.INSERT, onUpdate);
    db.removeEventListener(SQLUpdateEvent.UPDATE, onUpdate);
    trace("converted: " + heard.join(", ") + " changes " + (db.totalChanges - before));
    show("where n = 8");
    tryIt("update to a fraction", "update t set n = n + 0.5 where n = 1");
    tryIt("update to a whole number", "update t set n = n * 10 where n = 1");
    tryIt("insert from a select", "insert into t (n) select r from t where r is not null and n <> 8");
    tryIt("several rows, one lossy", "insert into t (n) values (100), (100.5)");
    trace("count: " + run("select count(*) as c from t").data[0].c + " hundreds " +
          run("select count(*) as c from t where n = 100").data[0].c);
    // One statement run again: kept prepared between runs, prepared again
    // when its text or the column names change.
    var again:SQLStatement = new SQLStatement();
    again.sqlConnection = db;
    again.text = "select n from t where n = :n";
    var got:Array = [];
    for each (var v:int in [2, 3, 99]) {
      again.parameters[":n"] = v;
      again.execute();
      var res:SQLResult = again.getResult();
      got.push(res.data == null ? "none" : res.data.length + "x" + res.data[0].n);
    }
    again.clearParameters();
    again.text = "select count(*) as c from t where n < 5";
    again.execute();
    got.push("count " + again.getResult().data[0].c);
    again.text = "select n from t where n = 4";
    again.execute();
    for (var key:String in again.getResult().data[0]) got.push("column " + key);
    db.columnNameStyle = "long";
    again.execute();
    for (key in again.getResult().data[0]) got.push("long column " + key);
    db.columnNameStyle = "default";
    again.execute();
    for (key in again.getResult().data[0]) got.push("column " + key);
    run("create table gone (a integer)");
    again.text = "select count(*) as c from gone";
    again.execute();
    got.push("empty " + again.getResult().data[0].c);
    run("drop table gone");
    run("create table gone (a integer, b text)");
    run("insert into gone values (1, 'x')");
    again.execute();
    got.push("recreated " + again.getResult().data[0].c);
    trace("run again: " + got.join(", "));
    // A refused store fails its statement only; the transaction goes on.
    db.begin();
    run("insert into t (n) values (200)");
    tryIt("refused in a transaction", "insert into t (n) values (200.5)");
    trace("in transaction: " + db.inTransaction);
    db.commit();
    trace("kept: " + run("select count(*) as c from t where n = 200").data[0].c);
    // A table made later, and one altered, are checked too.
    run("create table later (k integer)");
    tryIt("later table", "insert into later values (0.25)");
    run("alter table later add column when2 date");
    tryIt("added column", "insert into later (k, when2) values (1, 'never')");
    // Cancel on a synchronous connection: an open transaction rolls back
    // ("rollback"); outside one nothing is reported.
    var heardCancel:Array = [];
    db.addEventListener("rollback", function (e:SQLEvent):void { heardCancel.push(e.type); });
    db.addEventListener("cancel", function (e:SQLEvent):void { heardCancel.push(e.type); });
    db.begin();
    run("insert into later (k) values (5)");
    db.cancel();
    db.cancel();
    trace("sync cancel: " + heardCancel.join(",") + " in transaction " + db.inTransaction + " rows " +
          run("select count(*) as c from later").data[0].c);
    db.close();
    db.open(file, "read");
    trace("read only: " + run("select count(*) as c from t").data[0].c);
    tryIt("store when read only", "insert into t (n) values (1)");
    db.close();

    // The same through the worker of an asynchronous connection.
    var a:SQLConnection = new SQLConnection();
    a.addEventListener(SQLEvent.OPEN, function (e:SQLEvent):void {
      var s:SQLStatement = new SQLStatement();
      s.sqlConnection = a;
      s.text = "insert into t (n) values (3.75)";
      s.addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void { trace("async: stored"); });
      s.addEventListener(SQLErrorEvent.ERROR, function (e:SQLErrorEvent):void {
        trace("async: " + e.errorID + " " + e.error.detailID + " " + e.error.details);
        a.close();
      });
      s.execute();
    });
    a.openAsync(file);
  }
}
}
