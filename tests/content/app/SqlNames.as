// qel: --frames 2
package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;
import tevix.filesystem.File;

// Names handed to SQLConnection's methods are names, whatever they hold:
// savepoints and attached databases with quotes in their names, analyze
// of a table, an index, a database and "database.table"; and a page size
// the engine cannot take leaves the default of 1024 bytes; an attached
// file that cannot be opened is named by its file name.
public class SqlNames extends Sprite {
  private var db:SQLConnection;
  private function exec(sql:String):Array {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    s.execute();
    return s.getResult().data;
  }
  private function attempt(label:String, f:Function):void {
    try {
      f();
      trace(label + ": ok");
    } catch (e:SQLError) {
      trace(label + ": SQLError " + e.errorID + " " + e.details + " (detail " + e.detailID + " " + e.detailArguments.join(", ") + ")");
    }
  }

  public function SqlNames() {
    var dir:File = File.applicationStorageDirectory;
    db = new SQLConnection();
    db.open(dir.resolvePath("names.db"), "create", false, 1000);
    trace("page size asked 1000: " + db.pageSize);
    exec("create table t (a integer, b text)");
    exec("create index t_a on t (a)");
    exec("insert into t values (1, 'x')");
    for each (var name:String in ["plain", "with \"quotes\"", "it's", "a.b"]) {
      attempt("savepoint " + name, function ():void {
        db.setSavepoint(name);
        exec("insert into t values (2, 'y')");
        db.rollbackToSavepoint(name);
        db.releaseSavepoint(name);
      });
      attempt("attach " + name, function ():void {
        db.attach(name, dir.resolvePath("other.db"));
        db.detach(name);
      });
    }
    trace("rows: " + exec("select count(*) as n from t")[0].n + ", in a transaction: " + db.inTransaction);
    for each (var target:String in ["t", "t_a", "main", "main.t", "nope"])
      attempt("analyze " + target, function ():void { db.analyze(target); });
    trace("statistics: " + exec("select count(*) as n from sqlite_stat1")[0].n);
    // A table whose name only begins like the engine's own is checked.
    exec("create table SqliteCache (n integer)");
    attempt("lossy store into SqliteCache", function ():void { exec("insert into SqliteCache values (1.5)"); });
    // A file the engine cannot open is named by its file name alone.
    attempt("attach in a missing folder", function ():void { db.attach("m", dir.resolvePath("missing/folder.db")); });
  }
}
}
