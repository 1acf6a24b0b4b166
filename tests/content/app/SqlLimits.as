package {
import tevix.data.SQLConnection;
import tevix.data.SQLResult;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;
// LIMIT and OFFSET operands take the strict numeric conversion: text that
// reads as no number, and a blob, fail as a store into a numeric column
// fails (3132, detail 2300); numeric text is its number; a fraction and
// NULL fail as the engine fails them.
public class SqlLimits extends Sprite {
  private var db:SQLConnection;
  private function rows(sql:String, params:Object = null):String {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    for (var k:String in params) s.parameters[k] = params[k];
    try {
      s.execute();
      var out:Array = [];
      for each (var row:Object in s.getResult().data) out.push(row.a);
      return "[" + out.join(",") + "]";
    } catch (e:SQLError) {
      return e.errorID + " " + e.detailID + " " + e.details;
    }
    return "";
  }
  public function SqlLimits() {
    db = new SQLConnection();
    db.open(null);
    rows("create table t (a INTEGER)");
    rows("insert into t values (1)");
    rows("insert into t values (2)");
    rows("insert into t values (3)");
    rows("create table o (offset INTEGER)");
    rows("insert into o values (5)");
    rows("insert into o values (6)");
    rows("insert into o values (7)");
    var cases:Array = [
      ["select a from t order by a limit 'abc'", null],
      ["select a from t order by a limit ' 2 '", null],
      ["select a from t order by a limit '2.0'", null],
      ["select a from t order by a limit 2.0", null],
      ["select a from t order by a limit 1.5", null],
      ["select a from t order by a limit null", null],
      ["select a from t order by a limit x'01'", null],
      ["select a from t order by a limit -1 offset '1'", null],
      ["select a from t order by a limit 1 offset 'x'", null],
      ["select a from t order by a limit 1, 'x'", null],
      ["select a from t order by a limit :n", {":n": "abc"}],
      ["select a from t order by a limit :n", {":n": "1"}],
      ["select a from (select a from t order by a limit (select 'z')) order by a", null],
      ["select offset as a from o order by offset limit 1 offset '1'", null],
      ["select offset as a from o order by offset limit 'two' offset 1", null]
    ];
    for each (var c:Array in cases) trace(c[0] + (c[1] ? " :n=" + c[1][":n"] : "") + " -> " + rows(c[0], c[1]));
  }
}
}
