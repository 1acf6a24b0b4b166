package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;
// The engine's errors carry their detail id and the names formatted into
// the message (the message is the engine's own text), and the statements
// the API keeps for itself are refused in script text with theirs.
public class SqlDetails extends Sprite {
  private var db:SQLConnection;
  private function run(sql:String):String {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    try {
      s.execute();
      return "ok";
    } catch (e:SQLError) {
      return e.errorID + " " + e.detailID + " " + e.details + " " + JSON.stringify(e.detailArguments);
    }
    return "";
  }
  public function SqlDetails() {
    db = new SQLConnection();
    db.open(null);
    for each (var q:String in [
        "create table t (a INTEGER PRIMARY KEY, b TEXT NOT NULL, u UNIQUE)", "create view v as select a from t",
        "create trigger tr after insert on t begin select 1; end",
        "BEGIN", "END", "ROLLBACK", "SAVEPOINT s", "RELEASE s", "ROLLBACK TO s", "PRAGMA user_version",
        "ATTACH 'x.db' AS x", "VACUUM", "ANALYZE", "CREATE VIRTUAL TABLE w USING fts3(a)", "REINDEX t",
        "insert into t (zz) values (1)", "insert into t values (1)", "insert into t (a, b) values (1, 2, 3)",
        "select count(*) from t group by count(*)", "select abs(1, 2)", "select max(a) from t where max(a) > 1",
        "select 1 union select 1, 2", "select a from t order by 5", "select a from t union select b from t order by c",
        "drop trigger nope", "create trigger tr after insert on t begin select 1; end", "create table x.y (a)",
        "drop table v", "insert into v values (1)", "delete from sqlite_master", "create index i on sqlite_master (name)",
        "alter table t add column a", "alter table t add column p unique", "alter table v add column q",
        "create table sqlite_x (a)", "create temp table main.z (a)", "select raise(abort, 'x')",
        "create view v2 as select ?", "create trigger tr3 instead of insert on t begin select 1; end",
        "select * from t join t as t2 using (zz)", "detach nothing_attached",
        "insert into t values (1, 'one', 1)", "insert into t values (1, 'again', 2)", "insert into t values (2, 'two', 1)",
        "create table k (name TEXT PRIMARY KEY)", "insert into k values ('x')", "insert into k values ('x')",
        "create trigger q after insert on k begin delete from main.k; end", "create index ki on k (name)",
        "create trigger q after insert on k begin delete from k indexed by ki; end",
        "create trigger q after insert on k begin delete from k not indexed; end"]) {
      trace(q + " -> " + run(q));
    }
  }
}
}
