package {
import tevix.data.SQLConnection;
import tevix.data.SQLResult;
import tevix.data.SQLSchemaResult;
import tevix.data.SQLStatement;
import tevix.data.SQLTriggerSchema;
import tevix.display.Sprite;
import tevix.errors.SQLError;
// A number stored in a column of TEXT affinity that the engine keeps as a
// number (declared STRING) reads back as its text with 15 significant
// digits. Schema listings never show the connection's own checks (its
// temporary triggers on typed columns), and a name given to loadSchema is
// taken as a name, quotes and all.
public class SqlTextNumbers extends Sprite {
  private var db:SQLConnection;
  private function run(sql:String, params:Object = null):SQLResult {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    for (var k:String in params) s.parameters[k] = params[k];
    s.execute();
    return s.getResult();
  }
  private function triggers(name:String, database:String):String {
    try {
      db.loadSchema(SQLTriggerSchema, name, database);
      var r:SQLSchemaResult = db.getSchemaResult();
      var names:Array = [];
      for each (var t:SQLTriggerSchema in r.triggers) names.push(t.name);
      return names.join(",");
    } catch (e:SQLError) {
      return "SQLError " + e.errorID + " detail " + e.detailID;
    }
    return "";
  }
  public function SqlTextNumbers() {
    db = new SQLConnection();
    db.open(null);
    run("create table t (i INTEGER PRIMARY KEY, a STRING)");
    var values:Array = [1 / 3, 2.5, 0.1 + 0.2, 1e21, 123456789012345678, -2 / 3, 1e-7, 42];
    for (var i:int = 0; i < values.length; i++)
      run("insert into t values (:i, :v)", {":i": i, ":v": values[i]});
    var out:Array = [];
    for each (var row:Object in run("select a from t order by i").data)
      out.push(typeof row.a + " " + row.a);
    trace(out.join(" | "));
    run("create temp table tt (d DATE, n INTEGER)");
    trace("temp triggers of tt: " + triggers("tt", "temp"));
    run("create temp trigger mine after insert on tt begin select 1; end");
    trace("with one of its own: " + triggers("tt", "temp"));
    trace("a quoted name: " + triggers("x' or '1'='1", "temp"));
  }
}
}
