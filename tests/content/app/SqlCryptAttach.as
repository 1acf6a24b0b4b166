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

// An encrypted file attached under its key to a connection whose main
// database is plain (a file, or in memory): its rows read and write, its
// journal and the file never hold them in the clear, a wrong key is
// refused, and the main database's store checks go on.
public class SqlCryptAttach extends Sprite {
  private static function key(seed:int):ByteArray {
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < 16; i++) b.writeByte(seed + i * 7);
    return b;
  }
  private static function exec(c:SQLConnection, sql:String):Array {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = c;
    s.text = sql;
    s.execute();
    return s.getResult().data;
  }
  private static function attempt(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:SQLError) {
      trace(label + ": SQLError " + e.errorID + " " + e.details);
    }
  }
  // Whether the file holds the word as the engine stores text (UTF-16).
  private static function holds(f:File, word:String):String {
    if (!f.exists) return "no file";
    var fs:FileStream = new FileStream();
    fs.open(f, FileMode.READ);
    var b:ByteArray = new ByteArray();
    fs.readBytes(b);
    fs.close();
    var wide:ByteArray = new ByteArray();
    for (var i:int = 0; i < word.length; i++) {
      wide.writeByte(word.charCodeAt(i));
      wide.writeByte(0);
    }
    for (var at:int = 0; at + wide.length <= b.length; at++) {
      var k:int = 0;
      while (k < wide.length && b[at + k] == wide[k]) k++;
      if (k == wide.length) return "plain text";
    }
    return "no plain text";
  }

  public function SqlCryptAttach() {
    var dir:File = File.applicationStorageDirectory;
    // A name with the characters a URI would read otherwise.
    var secret:File = dir.resolvePath("se%20cr?et#1.db");
    var journal:File = dir.resolvePath("se%20cr?et#1.db-journal");
    var c:SQLConnection = new SQLConnection();
    c.open(secret, "create", false, 1024, key(1));
    exec(c, "create table s (v text)");
    for (var i:int = 0; i < 20; i++) exec(c, "insert into s values ('hidden" + i + "')");
    c.close();
    for each (var mainFile:File in [dir.resolvePath("plain.db"), null]) {
      var m:SQLConnection = new SQLConnection();
      m.open(mainFile);
      trace(mainFile == null ? "in memory:" : "plain file:");
      exec(m, "create table if not exists t (n integer)");
      attempt("  wrong key", function ():* { m.attach("e", secret, null, key(2)); return "attached"; });
      attempt("  no key", function ():* { m.attach("e", secret); return "attached"; });
      attempt("  its key", function ():* { m.attach("e", secret, null, key(1)); return exec(m, "select count(*) as n from e.s")[0].n + " rows"; });
      m.begin();
      exec(m, "update e.s set v = 'changed'");
      trace("  journal " + holds(journal, "hidden") + ", file " + holds(secret, "hidden"));
      m.rollback();
      exec(m, "insert into e.s values ('added')");
      trace("  file " + holds(secret, "added") + ", rows " + exec(m, "select count(*) as n from e.s")[0].n);
      attempt("  store check of the main database", function ():* { exec(m, "insert into t values (1.5)"); return "stored"; });
      m.detach("e");
      m.close();
    }
    // Its temporary tables would go with the move into memory: refused.
    var w:SQLConnection = new SQLConnection();
    w.open(dir.resolvePath("plain.db"));
    exec(w, "create temp table scratch (x)");
    attempt("with a temporary table", function ():* { w.attach("e", secret, null, key(1)); return "attached"; });
    exec(w, "insert into scratch values (1)");
    trace("temporary table kept: " + exec(w, "select count(*) as n from scratch")[0].n);
    w.close();
    var again:SQLConnection = new SQLConnection();
    again.open(secret, "update", false, 1024, key(1));
    trace("reopened: " + exec(again, "select count(*) as n from s")[0].n);
  }
}
}
