// qel: --frames 2
package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.utils.ByteArray;

// Damaged database files: truncated, a flipped byte in an encrypted page,
// an empty file, a header of another kind; each refused with an error.
public class SqlDamage extends Sprite {
  private var store:File = File.applicationStorageDirectory;
  private static function key():ByteArray {
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < 16; i++) b.writeByte(200 - i);
    return b;
  }
  private function exec(c:SQLConnection, sql:String):Array {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = c;
    s.text = sql;
    s.execute();
    return s.getResult().data;
  }
  private function make(name:String, k:ByteArray):File {
    var f:File = store.resolvePath(name);
    var c:SQLConnection = new SQLConnection();
    c.open(f, "create", false, 1024, k);
    exec(c, "create table t (v text)");
    for (var i:int = 0; i < 50; i++) exec(c, "insert into t values ('row " + i + " with some text to fill the pages')");
    c.close();
    return f;
  }
  private function cut(f:File, length:int):void {
    var s:FileStream = new FileStream();
    s.open(f, FileMode.UPDATE);
    s.position = length;
    s.truncate();
    s.close();
  }
  private function flip(f:File, at:int):void {
    var s:FileStream = new FileStream();
    s.open(f, FileMode.UPDATE);
    s.position = at;
    var b:int = s.readUnsignedByte();
    s.position = at;
    s.writeByte(b ^ 0x10);
    s.close();
  }
  private function attempt(label:String, f:File, k:ByteArray):void {
    var c:SQLConnection = new SQLConnection();
    try {
      c.open(f, "update", false, 1024, k);
      trace(label + ": rows " + exec(c, "select count(*) as n from t")[0].n);
    } catch (e:SQLError) {
      trace(label + ": SQLError " + e.errorID + " " + e.operation);
    }
    if (c.connected) c.close();
  }

  public function SqlDamage() {
    attempt("whole plain", make("plain.db", null), null);
    var p:File = make("cut.db", null);
    cut(p, 1500);
    attempt("plain cut mid-page", p, null);
    var e:File = make("enc.db", key());
    attempt("whole encrypted", e, key());
    flip(e, 1024 + 200);
    attempt("encrypted with a flipped byte", e, key());
    var e2:File = make("enc2.db", key());
    flip(e2, 5);
    attempt("encrypted with a flipped header byte", e2, key());
    var e3:File = make("enc3.db", key());
    cut(e3, 1024);
    attempt("encrypted cut to one page", e3, key());
    var empty:File = store.resolvePath("empty.db");
    var s:FileStream = new FileStream();
    s.open(empty, FileMode.WRITE);
    s.close();
    attempt("empty file", empty, null);
    var text:File = store.resolvePath("text.db");
    s.open(text, FileMode.WRITE);
    s.writeUTFBytes("SQLite format 2\u0000 not really a database at all, but long enough to have a header of a hundred bytes or more to read");
    s.close();
    attempt("another format", text, null);
  }
}
}
