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

// One encrypted file open on several connections at once: whatever the
// others do (close, fail with a wrong key, attach and detach it), the
// connection still open keeps writing its rollback journal encrypted, so
// the old rows it holds never reach the disk in the clear.
public class SqlCryptShared extends Sprite {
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
      if (k == wide.length) return "plain text at " + at;
    }
    return "no plain text";
  }

  public function SqlCryptShared() {
    var dir:File = File.applicationStorageDirectory;
    var f:File = dir.resolvePath("shared.db");
    var journal:File = dir.resolvePath("shared.db-journal");
    var a:SQLConnection = new SQLConnection();
    a.open(f, "create", false, 1024, key(1));
    exec(a, "create table s (v text)");
    a.begin();
    for (var i:int = 0; i < 40; i++) exec(a, "insert into s values ('oldsecret" + i + "')");
    a.commit();
    // The journal of an update holds the old pages: encrypted, or not.
    var journalNow:Function = function (label:String):void {
      a.begin();
      exec(a, "update s set v = 'new'");
      trace(label + ": journal " + holds(journal, "oldsecret") + ", file " + holds(f, "oldsecret"));
      a.rollback();
    };
    journalNow("alone");
    var cases:Array = [
      ["a second connection with the key closes", function ():String {
        var b:SQLConnection = new SQLConnection();
        b.open(f, "update", false, 1024, key(1));
        var n:int = exec(b, "select count(*) as n from s")[0].n;
        b.close();
        return "read " + n;
      }],
      ["a second connection with a wrong key", function ():String {
        try {
          new SQLConnection().open(f, "update", false, 1024, key(9));
          return "opened";
        } catch (e:SQLError) {
          return "SQLError " + e.errorID;
        }
        return "";
      }],
      ["attached under its key, then detached", function ():String {
        var m:SQLConnection = new SQLConnection();
        m.open(dir.resolvePath("main.db"), "create", false, 1024, key(2));
        m.attach("other", f, null, key(1));
        var n:int = exec(m, "select count(*) as n from other.s")[0].n;
        m.detach("other");
        m.close();
        return "read " + n;
      }],
    ];
    for each (var c:Array in cases) {
      trace(c[0] + ": " + c[1]());
      journalNow("  then");
    }
    trace("rows: " + exec(a, "select count(*) as n from s where v like 'oldsecret%'")[0].n);
    a.close();
    var again:SQLConnection = new SQLConnection();
    again.open(f, "update", false, 1024, key(1));
    trace("reopened: " + exec(again, "select count(*) as n from s")[0].n);
    again.close();
  }
}
}
