// qel: --frames 2
package {
import tevix.data.SQLColumnSchema;
import tevix.data.SQLConnection;
import tevix.data.SQLSchemaResult;
import tevix.data.SQLStatement;
import tevix.data.SQLTableSchema;
import tevix.display.Sprite;
import tevix.errors.SQLError;
import tevix.filesystem.File;

// A database made elsewhere with INT and UINT PRIMARY KEY tables in the
// row-id form (the key is the row id, as the device makes them; the shell
// writes the file for this test), and one a stock program made (the key a
// column of its own with an index): opened to read only, then to update.
public class SqlIntKeys extends Sprite {
  private function exec(c:SQLConnection, sql:String):Array {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = c;
    s.text = sql;
    s.execute();
    return s.getResult().data;
  }
  private function rows(c:SQLConnection, table:String):String {
    try {
      var out:Array = [];
      for each (var r:Object in exec(c, "select rowid as r, k, v from " + table + " order by rowid")) out.push(r.r + ":" + r.k + ":" + r.v);
      return out.join(" ");
    } catch (e:SQLError) {
      return "SQLError " + e.errorID + " " + e.details;
    }
    return "";
  }

  public function SqlIntKeys() {
    var file:File = File.applicationStorageDirectory.resolvePath("elsewhere.db");
    if (!file.exists) {
      trace("no file made elsewhere");
      return;
    }
    var c:SQLConnection = new SQLConnection();
    c.open(file, "read");
    for each (var t:String in ["device", "unsigned", "stock", "trailing"]) trace("read only, " + t + ": " + rows(c, t));
    c.close();
    c.open(file, "update");
    for each (t in ["device", "unsigned", "stock", "trailing"]) {
      trace(t + ": " + rows(c, t));
      exec(c, "insert into " + t + " (v) values ('new')");
      trace("  insert without a key: row id " + c.lastInsertRowID + ", " + rows(c, t));
      try {
        exec(c, "insert into " + t + " (k, v) values (" + (t == "stock" ? "7" : "5") + ", 'same key')");
        trace("  same key: stored");
      } catch (e:SQLError) {
        trace("  same key: SQLError " + e.errorID);
      }
    }
    c.loadSchema(SQLTableSchema);
    var schema:SQLSchemaResult = c.getSchemaResult();
    for each (var table:SQLTableSchema in schema.tables) {
      var key:SQLColumnSchema = table.columns[0];
      trace("schema " + table.name + ": " + key.name + " " + key.dataType + " primary key " + key.primaryKey);
    }
    c.close();
  }
}
}
