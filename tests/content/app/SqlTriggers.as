// qel: --frames 10
package {
import tevix.data.SQLConnection;
import tevix.data.SQLResult;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;
import tevix.events.SQLUpdateEvent;
import tevix.filesystem.File;
import tevix.filesystem.FileStream;

// Stored values converted by their columns' types beside the table's own
// triggers: the triggers hear the statements of script as the stock engine
// would run them (an insert trigger sees the value as stored by the
// statement, no update trigger fires for the conversion), the rows end up
// converted, the change counts and update events are the statement's
// own, and a conversion that a constraint refuses takes its statement
// back. The statements also go to "triggers.sql", which the sqlite3 shell
// runs on a fresh file to compare the trigger log (SqlTriggersShell).
public class SqlTriggers extends Sprite {
  private var db:SQLConnection;
  private var script:Array = [];

  private function run(sql:String):SQLResult {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    try {
      s.execute();
    } catch (e:SQLError) {
      trace("  " + sql.substr(0, 40) + ": SQLError " + e.errorID + " " + e.details);
      return null;
    }
    script.push(sql + ";");
    return s.getResult();
  }

  public function SqlTriggers() {
    var file:File = File.applicationStorageDirectory.resolvePath("triggers.db");
    if (file.exists) file.deleteFile();
    db = new SQLConnection();
    db.open(file);
    var heard:Array = [];
    for each (var kind:String in [SQLUpdateEvent.INSERT, SQLUpdateEvent.UPDATE, SQLUpdateEvent.DELETE])
      db.addEventListener(kind, function (e:SQLUpdateEvent):void { heard.push(e.type + " " + e.table + " " + e.rowID); });
    run("create table t (id integer primary key, d date, b boolean, n text)");
    run("create table log (what text, seen text, stored text)");
    run("create table u (d date unique)");
    run("create trigger t_before before insert on t begin insert into log values ('before ' || new.id, typeof(new.d) || ' ' || typeof(new.b), null); end");
    run("create trigger t_insert after insert on t begin insert into log values ('insert ' || new.id, typeof(new.d) || ' ' || new.d, (select typeof(d) || ' ' || typeof(b) from t where id = new.id)); end");
    run("create trigger t_update after update on t begin insert into log values ('update ' || new.id, typeof(old.d) || ' > ' || typeof(new.d), typeof(new.b)); end");
    var r:SQLResult;
    r = run("insert into t (id, d, b, n) values (1, '2011-03-04 10:00:00', 'yes', 'a')");
    trace("one row: affected " + r.rowsAffected + " row id " + r.lastInsertRowID);
    r = run("insert into t (id, d, b, n) values (2, '2012-01-01', '', 'b'), (3, 2455260.5, 7, 'c'), (4, null, 0.5, 'd')");
    trace("three rows: affected " + r.rowsAffected + " row id " + r.lastInsertRowID);
    r = run("update t set n = 'changed' where id = 1");
    trace("update of text: affected " + r.rowsAffected);
    r = run("update t set d = '2014-02-02', b = 'no' where id in (2, 3)");
    trace("update converted: affected " + r.rowsAffected);
    trace("total changes " + db.totalChanges);
    // Refused conversions take their statement back, in a transaction or not.
    run("insert into u values ('2011-01-01')");
    run("insert into u values ('2011-01-01 00:00:00')");
    db.begin();
    run("insert into u values ('2011-01-02')");
    run("insert into u values ('2011-01-02')");
    run("insert into u values ('2011-01-03')");
    db.commit();
    // A statement that fails but keeps the rows it stored: those are converted.
    run("create table v (id integer primary key, d date)");
    run("insert or fail into v values (1, '2016-01-01'), (1, '2016-01-02')");
    r = run("select id, typeof(d) as k from v");
    trace("kept by a failed statement: " + r.data.length + " " + r.data[0].id + " " + r.data[0].k);
    r = run("select typeof(d) as k, d from u order by d");
    var days:Array = [];
    for each (var o:Object in r.data) days.push(o.k + " " + o.d);
    trace("u: " + days.join(", "));
    trace("events: " + heard.join(", "));
    r = run("select what, seen, stored from log order by rowid");
    for each (var line:Object in r.data) trace("log " + line.what + " | " + line.seen + " | " + line.stored);
    r = run("select id, d, b, n from t order by id");
    for each (var row:Object in r.data) {
      var day:Date = row.d as Date;
      trace("t " + row.id + " " + (day ? day.fullYear + "-" + (day.month + 1) + "-" + day.date + " " + day.hours : row.d) + " " + row.b + " " + row.n);
    }
    db.close();
    // The same on a connection's worker thread.
    var workerInsert:String = "insert into t (id, d, b, n) values (5, '2015-05-05', 'y', 'e')";
    var later:SQLConnection = new SQLConnection();
    later.addEventListener("open", function (e:*):void {
      var insert:SQLStatement = new SQLStatement();
      insert.sqlConnection = later;
      insert.text = workerInsert;
      insert.execute();
      var read:SQLStatement = new SQLStatement();
      read.sqlConnection = later;
      read.text = "select (select count(*) from log where what like 'update%') as updates, " +
                  "(select stored from log where what = 'insert 5') as stored, d, b from t where id = 5";
      read.addEventListener("result", function (e:*):void {
        var row:Object = read.getResult().data[0];
        trace("worker: updates " + row.updates + " stored " + row.stored + " d " + (row.d as Date).fullYear + " b " + row.b);
        later.close();
      });
      read.execute();
    });
    later.openAsync(file);
    // The statements that ran, for the shell.
    var out:FileStream = new FileStream();
    out.open(File.applicationStorageDirectory.resolvePath("triggers.sql"), "write");
    out.writeUTFBytes(script.slice(0, 10).concat(workerInsert + ";").join("\n") + "\n");
    out.close();
  }
}
}
