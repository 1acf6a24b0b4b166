// qel: --frames 2
package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;
import tevix.filesystem.File;
import tevix.utils.ByteArray;

// An encrypted database across runs: the first run stores rows under a
// key; a later run (a second qel process on the same storage) reads them
// back, and a wrong key, no key, or a key on a plain file are refused.
public class SqlCrypt extends Sprite {
  private static function key(seed:int):ByteArray {
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < 16; i++) b.writeByte(seed + i * 7);
    return b;
  }
  private function tryOpen(label:String, f:File, k:ByteArray):SQLConnection {
    var c:SQLConnection = new SQLConnection();
    try {
      c.open(f, "create", false, 1024, k);
      trace(label + ": opened");
      return c;
    } catch (e:SQLError) {
      trace(label + ": SQLError " + e.errorID + " detail " + e.detailID);
    }
    return null;
  }
  private function exec(c:SQLConnection, sql:String, params:Object = null):Array {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = c;
    s.text = sql;
    for (var k:String in params) s.parameters[k] = params[k];
    s.execute();
    return s.getResult().data;
  }

  public function SqlCrypt() {
    var f:File = File.applicationStorageDirectory.resolvePath("crypt.db");
    if (!f.exists) {
      var c:SQLConnection = new SQLConnection();
      c.open(f, "create", false, 4096, key(1));
      exec(c, "create table secrets (id integer primary key, word text, n real)");
      c.begin();
      for (var i:int = 0; i < 200; i++) exec(c, "insert into secrets (word, n) values (:w, :n)", {":w": "secret-word-" + i, ":n": i * 0.5});
      c.commit();
      c.close();
      trace("stored: " + f.exists);
      var plain:SQLConnection = new SQLConnection();
      plain.open(File.applicationStorageDirectory.resolvePath("plain.db"));
      exec(plain, "create table p (x)");
      plain.close();
      return;
    }
    tryOpen("wrong key", f, key(2));
    tryOpen("no key", f, null);
    tryOpen("key on a plain file", File.applicationStorageDirectory.resolvePath("plain.db"), key(1));
    var r:SQLConnection = tryOpen("right key", f, key(1));
    var rows:Array = exec(r, "select count(*) as c, sum(n) as s, max(word) as w from secrets");
    trace("read back: " + rows[0].c + " " + rows[0].s + " " + rows[0].w);
    trace("page size: " + r.pageSize);
    exec(r, "update secrets set word = 'changed' where id = 1");
    trace("after update: " + exec(r, "select word from secrets where id = 1")[0].word);
    var other:File = File.applicationStorageDirectory.resolvePath("other.db");
    r.attach("other", other, null, key(5));
    exec(r, "create table other.o (v text)");
    exec(r, "insert into other.o values ('attached-secret')");
    trace("attached: " + exec(r, "select v from other.o")[0].v);
    // A re-encryption that cannot finish leaves the file and the
    // connection as they were.
    var blocker:File = File.applicationStorageDirectory.resolvePath("crypt.db.rekey");
    blocker.createDirectory();
    try {
      r.reencrypt(key(4));
      trace("blocked reencrypt: done");
    } catch (e:SQLError) {
      trace("blocked reencrypt: " + e.errorID + " " + e.operation);
    }
    blocker.deleteDirectory(true);
    trace("after the failed reencrypt: " + exec(r, "select count(*) as c from secrets")[0].c + " " +
          exec(r, "select v as v from other.o")[0].v);
    r.columnNameStyle = "long";
    r.reencrypt(key(3));
    trace("reencrypted, still open: " + exec(r, "select count(*) as c from secrets")[0].c);
    // The connection keeps what it was set to: its attached database, its
    // column names.
    trace("attached after reencrypt: " + exec(r, "select v as v from other.o")[0].v);
    var names:Array = [];
    for (var k:String in exec(r, "select id from secrets where id = 1")[0]) names.push(k);
    trace("column names after reencrypt: " + r.columnNameStyle + " " + names.join(","));
    r.columnNameStyle = "default";
    r.detach("other");
    r.close();
    tryOpen("old key after reencrypt", f, key(1));
    var again:SQLConnection = tryOpen("new key after reencrypt", f, key(3));
    trace("rows: " + exec(again, "select count(*) as c from secrets")[0].c);
    again.close();
    var p:SQLConnection = new SQLConnection();
    p.open(File.applicationStorageDirectory.resolvePath("plain.db"));
    try {
      p.reencrypt(key(3));
    } catch (e:SQLError) {
      trace("reencrypt a plain file: " + e.errorID);
    }
    p.close();
    var o:SQLConnection = tryOpen("attached file with its key", other, key(5));
    trace("attached rows: " + exec(o, "select v from o")[0].v);
    o.close();
  }
}
}
