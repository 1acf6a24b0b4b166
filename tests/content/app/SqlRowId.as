package {
import tevix.data.SQLConnection;
import tevix.data.SQLResult;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;

// Which primary keys are the row id: a single ascending key declared INT,
// UINT or INTEGER (in any case, as a column or a table constraint) is; a
// descending one, a wider type or a key of a table without row ids is not.
// The row ids content reads back, at their limits.
public class SqlRowId extends Sprite {
  private var db:SQLConnection;
  private function run(sql:String):SQLResult {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    s.execute();
    return s.getResult();
  }

  public function SqlRowId() {
    db = new SQLConnection();
    db.open(null);
    var cases:Array = [
      ["int column", "id INT PRIMARY KEY, v"],
      ["uint column", "id uint primary key, v"],
      ["integer column", "id INTEGER PRIMARY KEY, v"],
      ["int ascending", "id Int Primary Key Asc, v"],
      ["int descending", "id INT PRIMARY KEY DESC, v"],
      ["int table key", "id INT, v, PRIMARY KEY (id)"],
      ["named table key", "\"id\" UINT, v, CONSTRAINT k PRIMARY KEY (\"ID\" ASC)"],
      ["int table key descending", "id INT, v, PRIMARY KEY (id DESC)"],
      ["int autoincrement", "id INT PRIMARY KEY AUTOINCREMENT, v"],
      ["uint autoincrement", "id UINT PRIMARY KEY AUTOINCREMENT, v"],
      ["bigint", "id BIGINT PRIMARY KEY, v"],
      ["bigint autoincrement", "id BIGINT PRIMARY KEY AUTOINCREMENT, v"],
      ["int(10)", "id INT(10) PRIMARY KEY, v"],
      ["two keys", "id INT PRIMARY KEY, v PRIMARY KEY"],
      ["compound key", "id INT, v, PRIMARY KEY (id, v)"],
      ["int key without rowid", "id INT PRIMARY KEY, v) WITHOUT ROWID; --"],
      ["quoted type", "id 'INT' PRIMARY KEY, v"],
      ["comment before the type", "id /* ( */ INT PRIMARY KEY, v -- )\n"]
    ];
    for (var i:int = 0; i < cases.length; i++) {
      var name:String = "t" + i;
      try {
        run("create table " + name + " (" + cases[i][1] + ")");
        var r:SQLResult = run("insert into " + name + " (v) values ('a')");
        var rows:Array = run("select id, typeof(id) as type from " + name).data;
        trace(cases[i][0] + ": id " + rows[0].id + " (" + rows[0].type + "), lastInsertRowID " + r.lastInsertRowID);
      } catch (e:SQLError) {
        trace(cases[i][0] + ": " + e.errorID + " " + e.detailID + " " + e.details);
      }
    }
    // The declared type the schema keeps for a key that became the row id.
    db.loadSchema();
    var types:Array = [];
    for each (var t:Object in db.getSchemaResult().tables)
      if (t.name == "t0" || t.name == "t1") types.push(t.name + " " + t.columns[0].dataType + " " + t.columns[0].primaryKey);
    trace("schema: " + types.join(", "));
    // Row ids at their limits: 64-bit integers read as Numbers.
    run("create table big (id INT PRIMARY KEY, v)");
    var limits:Array = ["9007199254740993", "9223372036854775807", "-9223372036854775808", "-1", "0"];
    for each (var id:String in limits) {
      var ins:SQLResult = run("insert into big values (" + id + ", 'x')");
      var back:Array = run("select id from big where id = " + id).data;
      trace("row id " + id + ": lastInsertRowID " + ins.lastInsertRowID + ", connection " + db.lastInsertRowID +
            ", read " + back[0].id);
    }
    try {
      run("insert into big (v) values ('next')");
      trace("after the largest id: " + run("select count(*) as n from big").data[0].n);
    } catch (e:SQLError) {
      trace("after the largest id: " + e.errorID + " " + e.details);
    }
    db.close();
  }
}
}
