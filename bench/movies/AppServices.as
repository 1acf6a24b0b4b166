package {
import tevix.data.SQLConnection;
import tevix.data.SQLResult;
import tevix.data.SQLStatement;
import tevix.desktop.NativeApplication;
import tevix.display.Sprite;
import tevix.events.InvokeEvent;
import tevix.events.SQLEvent;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.utils.ByteArray;

// The application services' work for the benchmarks, picked by the first
// invoke argument (the second names a file or folder): "none"; "insert",
// "insert-crypt" and "insert-async" (100,000 parameterised inserts in one
// transaction, into a new database; the asynchronous ones all queued at
// once); "insert-each" (the asynchronous run's script on a synchronous
// connection: a new statement with a result listener per insert);
// "select" (the rows into objects);
// "read" (a synchronous FileStream reading a file whole, 64 KiB at a time);
// "copy" (File.copyTo). Traces "done" when the work is over.
public class AppServices extends Sprite {
  private static const ROWS:int = 100000;

  public function AppServices() {
    NativeApplication.nativeApplication.addEventListener(InvokeEvent.INVOKE, function (e:InvokeEvent):void {
      run(String(e.arguments[0]), String(e.arguments[1]));
    });
  }

  private function key():ByteArray {
    var k:ByteArray = new ByteArray();
    for (var i:int = 0; i < 16; i++) k.writeByte(i * 7 + 1);
    return k;
  }

  private function insertText():String { return "INSERT INTO t (a, b, c) VALUES (@a, @b, @c)"; }

  // Every insert queued at once, each its own statement (one that is
  // executing cannot run again before its result); the last result commits.
  // A method, as the synchronous runs' loops are.
  private function queueInserts(db:SQLConnection):void {
    var create:SQLStatement = new SQLStatement();
    create.sqlConnection = db;
    create.text = "CREATE TABLE t (a INTEGER, b TEXT, c REAL)";
    create.execute();
    db.begin();
    var left:int = ROWS;
    var done:Function = function (e:SQLEvent):void {
      if (--left == 0) db.commit();
    };
    for (var n:int = 0; n < ROWS; n++) {
      var insert:SQLStatement = new SQLStatement();
      insert.sqlConnection = db;
      insert.text = insertText();
      insert.parameters["@a"] = n;
      insert.parameters["@b"] = "row " + n;
      insert.parameters["@c"] = n * 0.5;
      insert.addEventListener(SQLEvent.RESULT, done);
      insert.execute();
    }
  }

  private function run(mode:String, path:String):void {
    var db:SQLConnection = new SQLConnection();
    var s:SQLStatement;
    var i:int;
    if (mode == "insert" || mode == "insert-crypt") {
      db.open(new File(path), "create", false, 1024, mode == "insert-crypt" ? key() : null);
      s = new SQLStatement();
      s.sqlConnection = db;
      s.text = "CREATE TABLE t (a INTEGER, b TEXT, c REAL)";
      s.execute();
      db.begin();
      s = new SQLStatement();
      s.sqlConnection = db;
      s.text = insertText();
      for (i = 0; i < ROWS; i++) {
        s.parameters["@a"] = i;
        s.parameters["@b"] = "row " + i;
        s.parameters["@c"] = i * 0.5;
        s.execute();
      }
      db.commit();
      db.close();
      trace("done");
    } else if (mode == "insert-each") {
      db.open(new File(path), "create");
      s = new SQLStatement();
      s.sqlConnection = db;
      s.text = "CREATE TABLE t (a INTEGER, b TEXT, c REAL)";
      s.execute();
      db.begin();
      var heard:int = 0;
      var each:Function = function (e:SQLEvent):void { heard++; };
      for (i = 0; i < ROWS; i++) {
        s = new SQLStatement();
        s.sqlConnection = db;
        s.text = insertText();
        s.parameters["@a"] = i;
        s.parameters["@b"] = "row " + i;
        s.parameters["@c"] = i * 0.5;
        s.addEventListener(SQLEvent.RESULT, each);
        s.execute();
      }
      db.commit();
      db.close();
      trace("heard " + heard);
      trace("done");
    } else if (mode == "insert-async") {
      db.addEventListener(SQLEvent.OPEN, function (e:SQLEvent):void { queueInserts(db); });
      db.addEventListener(SQLEvent.COMMIT, function (e:SQLEvent):void { db.close(); });
      db.addEventListener(SQLEvent.CLOSE, function (e:SQLEvent):void { trace("done"); });
      db.openAsync(new File(path), "create");
    } else if (mode == "select") {
      db.open(new File(path), "read");
      s = new SQLStatement();
      s.sqlConnection = db;
      s.text = "SELECT a, b, c FROM t";
      s.execute();
      var r:SQLResult = s.getResult();
      trace("rows " + r.data.length);
      db.close();
      trace("done");
    } else if (mode == "read") {
      var f:FileStream = new FileStream();
      f.open(new File(path), FileMode.READ);
      var buffer:ByteArray = new ByteArray();
      var total:Number = 0;
      while (f.bytesAvailable > 0) {
        var n:uint = Math.min(65536, f.bytesAvailable);
        buffer.position = 0;
        f.readBytes(buffer, 0, n);
        total += n;
      }
      f.close();
      trace("read " + total);
      trace("done");
    } else if (mode == "copy") {
      var parts:Array = path.split("|");
      new File(parts[0]).copyTo(new File(parts[1]), true);
      trace("done");
    } else {
      trace("done");
    }
  }
}
}
