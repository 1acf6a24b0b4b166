// qel: --frames 2
package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;
import tevix.filesystem.File;
import tevix.utils.ByteArray;

// CAST to the added column types in script SQL: to DATE, BOOLEAN and
// OBJECT the value stays as it is, to BYTEARRAY it becomes a blob with the
// ByteArray header (so it reads as a ByteArray of the value's bytes); the
// stock casts keep the engine's lenient conversions.
public class SqlCast extends Sprite {
  private var db:SQLConnection;
  private function exec(sql:String, params:Object = null):Array {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    for (var k:String in params) s.parameters[k] = params[k];
    s.execute();
    return s.getResult().data;
  }
  private static function shown(v:*):String {
    if (v === null) return "null";
    if (v is ByteArray) {
      var b:ByteArray = v;
      var hex:Array = [];
      for (var i:int = 0; i < b.length; i++) hex.push((b[i] < 16 ? "0" : "") + b[i].toString(16));
      return "ByteArray [" + hex.join(" ") + "]";
    }
    if (v is Date) return "Date";
    if (v is String) return "String '" + v + "'";
    if (v is Number) return "Number " + v;
    if (v is Boolean) return "Boolean " + v;
    var keys:Array = [];
    for (var k:String in v) keys.push(k + "=" + v[k]);
    keys.sort();
    return "Object {" + keys.join(", ") + "}";
  }

  public function SqlCast() {
    db = new SQLConnection();
    db.open(File.applicationStorageDirectory.resolvePath("cast.db"));
    exec("create table t (d date, o object, y bytearray, n integer)");
    var bytes:ByteArray = new ByteArray();
    bytes.writeByte(1);
    bytes.writeByte(2);
    exec("insert into t values (:d, :o, :y, 5)", {":d": new Date(2011, 2, 4), ":o": {a: 1}, ":y": bytes});
    var cases:Array = [
      "cast('2011-03-04' as date)", "cast(d as date)", "cast(d as datetime) = d", "cast(1 as boolean)",
      "cast('yes' as boolean)", "cast(o as object)", "cast(o as bytearray)", "cast(x'0102' as bytearray)",
      "cast('ab' as bytearray)", "cast(7 as bytearray)", "cast(null as bytearray)", "cast(y as bytearray)",
      "cast(cast(x'ff' as bytearray) as bytearray)", "cast((select n from t) + 1 as boolean)",
      "cast('12abc' as integer)", "cast('1.5' as real)", "cast(n as text)", "'cast(1 as date)'",
    ];
    for each (var c:String in cases) {
      try {
        trace(c + ": " + shown(exec("select " + c + " as v from t")[0].v));
      } catch (e:SQLError) {
        trace(c + ": SQLError " + e.errorID + " " + e.details);
      }
    }
    // In a condition and in a store.
    trace("where: " + exec("select count(*) as n from t where cast(d as date) = d")[0].n);
    exec("create table u (v)");
    exec("insert into u select cast(n as bytearray) from t");
    trace("stored: " + shown(exec("select v, typeof(v) as k from u")[0].v) + " " + exec("select typeof(v) as k from u")[0].k);
    // A view keeps the engine's own cast (the file stays readable elsewhere).
    exec("create view w as select cast('2011-03-04' as date) as v");
    trace("view: " + shown(exec("select v from w")[0].v));
  }
}
}
