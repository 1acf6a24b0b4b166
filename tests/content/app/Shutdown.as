// qel: --frames 2
package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.desktop.NativeApplication;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;

// What the end of a run keeps: the first run leaves a synchronous and an
// asynchronous FileStream and a database connection open, and writes to
// them again while "exiting" is dispatched; the next run finds every byte
// and row written, and the uncommitted transaction rolled back.
public class Shutdown extends Sprite {
  private static const BIG:int = 300000;
  private var sync:FileStream, async:FileStream, db:SQLConnection;

  private function exec(sql:String):void {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    s.execute();
  }

  public function Shutdown() {
    var dir:File = File.applicationStorageDirectory;
    var syncFile:File = dir.resolvePath("sync.txt"), asyncFile:File = dir.resolvePath("async.txt");
    db = new SQLConnection();
    db.open(dir.resolvePath("shutdown.db"));
    if (!syncFile.exists) {
      trace("first run");
      sync = new FileStream();
      sync.open(syncFile, FileMode.WRITE);
      sync.writeUTFBytes("before exit;");
      async = new FileStream();
      async.openAsync(asyncFile, FileMode.WRITE);
      var chunk:String = "0123456789";
      for (var i:int = 0; i < BIG / chunk.length; i++) async.writeUTFBytes(chunk);
      exec("create table t (n integer)");
      exec("insert into t values (1)");
      NativeApplication.nativeApplication.addEventListener(Event.EXITING, function (e:Event):void {
        trace("exiting cancelable " + e.cancelable);
        sync.writeUTFBytes("in exiting;");
        async.writeUTFBytes("!");
        exec("insert into t values (2)");
        db.begin();
        exec("insert into t values (3)");
      });
      return;
    }
    trace("second run");
    var r:FileStream = new FileStream();
    r.open(syncFile, FileMode.READ);
    trace("sync: " + r.readUTFBytes(r.bytesAvailable));
    r.close();
    trace("async: " + asyncFile.size + " bytes, last " + lastByte(asyncFile));
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = "select group_concat(n) as rows from t";
    s.execute();
    trace("rows: " + s.getResult().data[0].rows);
  }

  private static function lastByte(f:File):String {
    var r:FileStream = new FileStream();
    r.open(f, FileMode.READ);
    r.position = f.size - 1;
    var c:String = r.readUTFBytes(1);
    r.close();
    return c;
  }
}
}
