// qel: --frames 2
package {
import tevix.data.SQLColumnSchema;
import tevix.data.SQLConnection;
import tevix.data.SQLIndexSchema;
import tevix.data.SQLSchemaResult;
import tevix.data.SQLStatement;
import tevix.data.SQLTableSchema;
import tevix.data.SQLTriggerSchema;
import tevix.data.SQLViewSchema;
import tevix.display.Sprite;
import tevix.filesystem.File;
import tevix.errors.SQLError;
import tevix.events.SQLEvent;

// loadSchema: every kind of object with its columns, filters by type and
// name, the "not found" details, and a class that is no schema type.
public class SqlSchema extends Sprite {
  private var db:SQLConnection = new SQLConnection();
  private function run(sql:String):void {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    s.execute();
  }
  private function show(label:String, type:Class = null, name:String = null, database:String = "main", columns:Boolean = true):void {
    try {
      db.loadSchema(type, name, database, columns);
      var r:SQLSchemaResult = db.getSchemaResult();
      var parts:Array = [];
      for each (var t:SQLTableSchema in r.tables) {
        var cols:Array = [];
        for each (var c:SQLColumnSchema in t.columns)
          cols.push(c.name + ":" + c.dataType + ":" + c.defaultCollationType + (c.primaryKey ? ":pk" : "") + (c.allowNull ? "" : ":notnull") + (c.autoIncrement ? ":auto" : ""));
        parts.push("table " + t.database + "." + t.name + " (" + cols.join(", ") + ")");
      }
      for each (var v:SQLViewSchema in r.views) {
        var vc:Array = [];
        for each (var c2:SQLColumnSchema in v.columns) vc.push(c2.name + ":" + c2.dataType + (c2.allowNull ? ":null" : "") + (c2.primaryKey ? ":pk" : ""));
        parts.push("view " + v.name + " (" + vc.join(", ") + ")");
      }
      for each (var i:SQLIndexSchema in r.indices) parts.push("index " + i.name + " on " + i.table);
      for each (var g:SQLTriggerSchema in r.triggers) parts.push("trigger " + g.name + " on " + g.table);
      trace(label + ": " + parts.join("; ") + " | again " + db.getSchemaResult());
    } catch (e:SQLError) {
      trace(label + ": SQLError " + e.errorID + " detail " + e.detailID + " " + e.details + " [" + e.detailArguments.join("|") + "]");
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID);
    }
  }

  public function SqlSchema() {
    db.open();
    var events:int = 0;
    db.addEventListener(SQLEvent.SCHEMA, function (e:SQLEvent):void { events++; });
    run("create table people (id integer primary key autoincrement, name text not null collate nocase, born date, note)");
    run("create index people_name on people (name)");
    run("create view grown as select id, name from people where born < '2000-01-01'");
    run("create trigger people_log after insert on people begin select 1; end");
    show("everything");
    show("tables", SQLTableSchema);
    show("one table without columns", SQLTableSchema, "people", "main", false);
    show("by name", null, "people");
    show("views", SQLViewSchema);
    show("missing index", SQLIndexSchema, "nope");
    show("missing name", null, "nope");
    show("no triggers of that name", SQLTriggerSchema, "people_name");
    show("temp", null, null, "temp");
    show("bad type", Object);
    // Tables named with a space or a keyword, and an attached database's
    // table of a name the main database also has, list their own columns.
    run("create table \"my table\" (a integer, b text)");
    run("create table \"order\" (x real)");
    show("odd names", SQLTableSchema, "my table");
    show("a keyword", SQLTableSchema, "order");
    db.attach("other", File.applicationStorageDirectory.resolvePath("schema-other.db"));
    run("create table other.people (z text, w blob)");
    show("attached", SQLTableSchema, "people", "other");
    trace("schema events: " + events);
  }
}
}
