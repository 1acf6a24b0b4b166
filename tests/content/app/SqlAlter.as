// qel: --frames 2
package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;
import tevix.filesystem.File;

// ALTER TABLE on tables with typed columns: renaming the table or a
// column, adding and dropping columns (a checked one too) all work, and
// after each (and after one the engine refuses) stores are still checked
// and converted by the declared types.
public class SqlAlter extends Sprite {
  private var db:SQLConnection;
  private function exec(sql:String):Array {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    s.execute();
    return s.getResult().data;
  }
  private function attempt(sql:String):String {
    try {
      exec(sql);
      return "ok";
    } catch (e:SQLError) {
      return "SQLError " + e.errorID + " detail " + e.detailID + " " + e.details;
    }
    return "";
  }
  private function columns(table:String):String {
    var out:Array = [];
    for each (var c:Object in exec("select name, type from pragma_table_info('" + table + "')")) out.push(c.name + " " + c.type);
    return out.join(", ");
  }

  public function SqlAlter() {
    db = new SQLConnection();
    db.open(File.applicationStorageDirectory.resolvePath("alter.db"));
    exec("create table t (id integer primary key, n integer, r real, d date, b boolean, s text, x text)");
    exec("create index t_x on t (x)");
    // What is done, the table after it, and its integer column then.
    var cases:Array = [
      ["rename table", "alter table t rename to u", "u", "n"],
      ["rename a checked column", "alter table u rename column n to m", "u", "m"],
      ["add a checked column", "alter table u add column k integer", "u", "k"],
      ["drop an unchecked column", "alter table u drop column s", "u", "m"],
      ["drop a checked column", "alter table u drop column r", "u", "m"],
      ["drop an indexed column (refused)", "alter table u drop column x", "u", "m"],
      ["drop a column that does not exist", "alter table u drop column nope", "u", "m"],
      ["drop the key (refused)", "alter table u drop column id", "u", "m"],
    ];
    for each (var c:Array in cases) {
      trace(c[0] + ": " + attempt(c[1]));
      var table:String = c[2];
      trace("  columns: " + columns(table));
      trace("  lossy store: " + attempt("insert into " + table + " (" + c[3] + ") values (1.5)"));
      trace("  date text: " + attempt("insert into " + table + " (d, b) values ('2011-03-04 10:00:00', 'no')"));
      var row:Object = exec("select typeof(d) as d, typeof(b) as b, b as v from " + table + " order by rowid desc limit 1")[0];
      trace("  stored: " + row.d + " " + row.b + " " + row.v);
    }
    trace("added column checked: " + attempt("insert into u (k) values ('abc')"));
    trace("rows: " + exec("select count(*) as n from u")[0].n);
  }
}
}
