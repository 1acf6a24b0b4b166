// qel: --frames 60
package {
import tevix.data.SQLConnection;
import tevix.data.SQLResult;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.events.SQLErrorEvent;
import tevix.events.SQLEvent;
import tevix.events.UncaughtErrorEvent;
import tevix.net.Responder;

// Statements kept prepared between runs answer the columns the table has at
// the run, after the schema changed since the last one (synchronous and
// asynchronous connections); and whatever a responder or a row's item class
// throws, the answers queued after it still come.
public class SqlKept extends Sprite {
  private var db:SQLConnection;
  private var log:Array = [];

  private static function describe(r:SQLResult):String {
    if (r.data == null) return "no rows";
    var rows:Array = [];
    for each (var row:Object in r.data) {
      var fields:Array = [];
      for (var p:String in row) fields.push(p + "=" + (row[p] is Date ? "date " + row[p].fullYear : row[p]));
      fields.sort();
      rows.push(fields.join(" "));
    }
    return rows.join(" | ");
  }
  private function statement(c:SQLConnection, sql:String):SQLStatement {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = c;
    s.text = sql;
    return s;
  }
  private function now(c:SQLConnection, sql:String):SQLResult {
    var s:SQLStatement = statement(c, sql);
    s.execute();
    return s.getResult();
  }

  public function SqlKept() {
    loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function (e:UncaughtErrorEvent):void {
      e.preventDefault();
      log.push("uncaught " + e.error);
    });
    // Synchronous: one statement object run before and after the schema
    // changes under it.
    var c:SQLConnection = new SQLConnection();
    c.open();
    now(c, "create table k (a integer, b text)");
    now(c, "insert into k values (1, 'x')");
    var kept:SQLStatement = statement(c, "select * from k");
    kept.execute();
    trace("sync before: " + describe(kept.getResult()));
    now(c, "alter table k add column d date");
    now(c, "update k set d = '2011-03-04 10:00:00'");
    kept.execute();
    trace("sync after add column: " + describe(kept.getResult()));
    now(c, "drop table k");
    now(c, "create table k (d text, e integer)");
    now(c, "insert into k values ('2011-03-04', 5)");
    kept.execute();
    trace("sync after new table: " + describe(kept.getResult()));
    c.close();

    db = new SQLConnection();
    db.addEventListener(SQLEvent.OPEN, opened);
    db.openAsync();
  }

  private function queue(sql:String, tag:String):SQLStatement {
    var s:SQLStatement = statement(db, sql);
    s.addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void { log.push(tag + ": " + describe(s.getResult())); });
    s.addEventListener(SQLErrorEvent.ERROR, function (e:SQLErrorEvent):void { log.push(tag + " error " + e.errorID); });
    s.execute();
    return s;
  }

  private function opened(e:SQLEvent):void {
    queue("create table k (a integer, b text)", "create");
    queue("insert into k values (1, 'x')", "insert");
    var kept:SQLStatement = queue("select * from k", "kept");
    queue("alter table k add column d date", "alter");
    queue("update k set d = '2011-03-04 10:00:00'", "update").addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void {
      kept.execute();
      // A responder that throws a value that is no Error, then statements
      // queued behind it.
      statement(db, "select 1 as one").execute(-1, new Responder(function (r:SQLResult):void {
        log.push("responder " + r.data[0].one);
        throw "thrown by the responder";
      }, null));
      queue("select 2 as two", "after responder");
      // An item class whose property setter throws a value that is no Error.
      var odd:SQLStatement = statement(db, "select 3 as bad, 4 as good");
      odd.itemClass = Throwing;
      odd.addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void {
        var row:Throwing = odd.getResult().data[0];
        log.push("item class: bad " + row.stored + " good " + row.good);
      });
      odd.execute();
      queue("select 5 as five", "last").addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void {
        trace("async: " + log.join(", "));
        db.close();
      });
    });
  }
}
}

class Throwing {
  public var good:Number = 0;
  public var stored:String = "unset";
  public function set bad(value:*):void { throw "thrown by a setter"; }
  public function get bad():* { return null; }
}
