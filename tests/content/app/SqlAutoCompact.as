package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.filesystem.File;
import tevix.utils.ByteArray;
// A new database opened with auto compact keeps the page size asked for
// (1000, no power of two, leaves the default 1024), in memory, in a file and
// in an encrypted file, and the file reopened reads both back.
public class SqlAutoCompact extends Sprite {
  public function SqlAutoCompact() {
    var key:ByteArray = new ByteArray();
    for (var i:int = 0; i < 16; i++) key.writeByte(i * 7);
    var folder:File = File.applicationStorageDirectory;
    for each (var where:String in ["memory", "file", "encrypted"]) {
      for each (var size:int in [1024, 2048, 8192, 1000]) {
        var f:File = folder.resolvePath("compact-" + where + "-" + size + ".db");
        if (f.exists) f.deleteFile();
        var db:SQLConnection = new SQLConnection();
        db.open(where == "memory" ? null : f, "create", true, size, where == "encrypted" ? key : null);
        var s:SQLStatement = new SQLStatement();
        s.sqlConnection = db;
        s.text = "create table t (a)";
        s.execute();
        var line:String = where + " " + size + ": page " + db.pageSize + " autoCompact " + db.autoCompact;
        db.close();
        if (where != "memory") {
          db.open(f, "update", false, 1024, where == "encrypted" ? key : null);
          line += ", reopened page " + db.pageSize + " autoCompact " + db.autoCompact;
          db.close();
        }
        trace(line);
      }
    }
  }
}
}
