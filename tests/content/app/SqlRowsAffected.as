package {
import tevix.data.SQLConnection;
import tevix.data.SQLResult;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
// rowsAffected counts the rows the statement itself changed (not those of
// its triggers), as the sqlite3 shell's changes() gives them; a statement
// that changes no row (a definition, a select) reports 0 even right after
// one that did, and only an insert reports a row id.
public class SqlRowsAffected extends Sprite {
  public function SqlRowsAffected() {
    var db:SQLConnection = new SQLConnection();
    db.open(null);
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    for each (var sql:String in [
        "create table t (id INTEGER PRIMARY KEY, d DATE, n)",
        "create table log (x)",
        "create trigger tr after insert on t begin insert into log values (new.id); insert into log values (0); end",
        "insert into t (d, n) values ('2011-03-04', 1), ('2012-01-01', 2), (null, 3)",
        "create table after_insert (a)",
        "update t set n = n + 1 where n > 1",
        "create index ix on t (n)",
        "select * from t",
        "delete from t where n > 100",
        "drop index ix",
        "delete from t where id = 1",
        "drop table after_insert",
        "insert into log select x from log where x > 1",
        "delete from log",
        "create view v as select * from t",
        "replace into t (id, n) values (2, 9)"]) {
      s.text = sql;
      s.execute();
      var r:SQLResult = s.getResult();
      trace(sql.split(" ").slice(0, 3).join(" ") + ": rows " + r.rowsAffected + " id " + r.lastInsertRowID);
    }
    trace("total " + db.totalChanges);
  }
}
}
