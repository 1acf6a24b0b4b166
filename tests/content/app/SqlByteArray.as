package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;
import tevix.filesystem.File;
import tevix.utils.ByteArray;

// What a BYTEARRAY column holds: one AMF3 ByteArray value. A script
// ByteArray (bound in that form) is kept as it is and reads back equal; a
// raw blob gets the ByteArray header and reads back as a ByteArray of its
// bytes; nothing is wrapped twice, and updates of the row leave the bytes
// alone.
public class SqlByteArray extends Sprite {
  private var db:SQLConnection;
  private function run(sql:String, params:Object = null):Array {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    for (var k:String in params) s.parameters[k] = params[k];
    s.execute();
    return s.getResult().data;
  }
  private static function bytes(values:Array):ByteArray {
    var b:ByteArray = new ByteArray();
    for each (var v:int in values) b.writeByte(v);
    return b;
  }
  private static function listed(b:ByteArray):String {
    var out:Array = [];
    for (var i:int = 0; i < b.length && i < 6; i++) out.push(b[i]);
    return "ByteArray(" + b.length + ") " + out.join(",") + (b.length > 6 ? ",..." : "");
  }
  private function show(label:String):void {
    var rows:Array = run("select a, hex(substr(a, 1, 6)) as head, typeof(a) as type from y where label = :l", {":l": label});
    var a:* = rows[0].a;
    trace(label + ": " + rows[0].type + " " + rows[0].head + " reads " + (a is ByteArray ? listed(a) : typeof(a) + " " + a));
  }

  public function SqlByteArray() {
    db = new SQLConnection();
    db.open(File.applicationStorageDirectory.resolvePath("bytes.db"));
    run("create table y (label text, a bytearray, n integer)");
    var cases:Array = [
      ["script ByteArray", "insert into y values (:l, :a, 0)", bytes([1, 2, 3])],
      ["empty ByteArray", "insert into y values (:l, :a, 0)", new ByteArray()],
      ["raw blob", "insert into y values (:l, x'0102', 0)", null],
      ["empty blob", "insert into y values (:l, x'', 0)", null],
      ["blob of 200 bytes", "insert into y values (:l, zeroblob(200), 0)", null],
      ["blob of 20000 bytes", "insert into y values (:l, zeroblob(20000), 0)", null],
      ["blob already a ByteArray", "insert into y values (:l, x'0C050102', 0)", null],
      ["blob with a wrong length", "insert into y values (:l, x'0C070102', 0)", null],
      ["script Object", "insert into y values (:l, :a, 0)", {k: 1}],
      ["text", "insert into y values (:l, 'abc', 0)", null],
      ["number", "insert into y values (:l, 12, 0)", null],
      ["null", "insert into y values (:l, null, 0)", null]
    ];
    for each (var c:Array in cases) {
      var params:Object = {":l": c[0]};
      if (c[1].indexOf(":a") >= 0) params[":a"] = c[2];
      try {
        run(c[1], params);
        show(c[0]);
      } catch (e:SQLError) {
        trace(c[0] + ": " + e.errorID + " " + e.detailID + " " + e.details);
      }
    }
    // Updates of the row, of the column with its own value, and a blob
    // stored by an update.
    for (var i:int = 0; i < 3; i++) run("update y set n = n + 1");
    run("update y set a = a where label in ('raw blob', 'script ByteArray')");
    show("raw blob");
    show("script ByteArray");
    run("update y set a = x'ff' where label = 'text'");
    show("text");
    run("update y set a = :a where label = 'number'", {":a": bytes([9])});
    show("number");
    trace("sizes: " + run("select group_concat(length(a), ' ') as s from y")[0].s);
    db.close();
  }
}
}
