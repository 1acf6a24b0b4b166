// qel: --frames 2
package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;
import tevix.filesystem.File;
import tevix.utils.ByteArray;

// A re-key that the process does not live to finish. The first run stores
// rows under a key; the second starts `reencrypt` and is killed half-way
// (the test's runner asks the codec for that); the third finds the file
// opening with the old key, every row there, and re-keys it for good; in
// the fourth one write of a re-key fails.
public class SqlRekey extends Sprite {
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
      trace(label + ": SQLError " + e.errorID);
    }
    return null;
  }
  private function exec(c:SQLConnection, sql:String):Array {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = c;
    s.text = sql;
    s.execute();
    return s.getResult().data;
  }
  private function summary(c:SQLConnection):String {
    var r:Object = exec(c, "select count(*) as n, sum(length(word)) as l, max(word) as w from words")[0];
    return r.n + " " + r.l + " " + r.w;
  }

  public function SqlRekey() {
    var store:File = File.applicationStorageDirectory;
    var f:File = store.resolvePath("rekey.db");
    var attempted:File = store.resolvePath("attempted");
    if (!f.exists) {
      var c:SQLConnection = tryOpen("create", f, key(1));
      exec(c, "create table words (id integer primary key, word text)");
      c.begin();
      for (var i:int = 0; i < 400; i++) {
        var s:SQLStatement = new SQLStatement();
        s.sqlConnection = c;
        s.text = "insert into words (word) values (:w)";
        s.parameters[":w"] = "rekeyed-word-" + (1000 + i) + "-padding-to-fill-the-pages";
        s.execute();
      }
      c.commit();
      trace("stored: " + summary(c));
      c.close();
      return;
    }
    if (!attempted.exists) {
      attempted.createDirectory();
      var k:SQLConnection = tryOpen("before the re-key", f, key(1));
      k.reencrypt(key(2));
      trace("re-key finished (the process was to be killed)");
      k.close();
      return;
    }
    var rekeyed:File = store.resolvePath("rekeyed");
    if (rekeyed.exists) {
      // A re-key whose write fails half-way (the runner asks the codec
      // for that) is rolled back: the connection goes on under the old
      // key, and the file opens only with it.
      var on:SQLConnection = tryOpen("before the failing re-key", f, key(2));
      on.cacheSize = 5;
      try {
        on.reencrypt(key(3));
        trace("failing re-key: done");
      } catch (e:SQLError) {
        trace("failing re-key: " + e.errorID + " " + e.operation);
      }
      trace("rows after the failed re-key: " + summary(on));
      on.close();
      tryOpen("third key after the failed re-key", f, key(3));
      var back:SQLConnection = tryOpen("second key after the failed re-key", f, key(2));
      trace("rows: " + summary(back));
      back.close();
      return;
    }
    rekeyed.createDirectory();
    // The file as the killed re-key left it: the new key is refused (the
    // journal's old pages do not read under it, and the file is left as it
    // is), the old one opens it with every row.
    tryOpen("new key after the kill", f, key(2));
    var old:SQLConnection = tryOpen("old key after the kill", f, key(1));
    trace("rows: " + summary(old));
    exec(old, "update words set word = 'changed' where id = 1");
    // A cache far smaller than the file: pages reach the file under the new
    // key before the re-key commits, and are read back from it.
    old.cacheSize = 5;
    old.reencrypt(key(2));
    trace("re-keyed: " + summary(old));
    old.close();
    tryOpen("old key after the re-key", f, key(1));
    var fresh:SQLConnection = tryOpen("new key after the re-key", f, key(2));
    trace("rows: " + summary(fresh));
    fresh.close();
  }
}
}
