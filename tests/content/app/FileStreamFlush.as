// qel: --frames 4
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.utils.ByteArray;

// What a synchronous stream buffers reaches the file on a later turn
// without a close (another reader sees it), and a write the file system
// refuses is reported: by the write itself, or by the close that writes the
// last buffered bytes (the stream is closed all the same).
public class FileStreamFlush extends Sprite {
  private var frame:int = 0;
  private var kept:FileStream;

  private function tryIt(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID);
    }
  }

  public function FileStreamFlush() {
    var store:File = File.applicationStorageDirectory;
    var log:File = store.resolvePath("log.txt");
    kept = new FileStream();
    kept.open(log, FileMode.WRITE);
    kept.writeUTFBytes("first line\n");
    trace("size at once: " + log.size);

    // At 2^63, a position the file's handle cannot take: the one buffered
    // byte fails when the close writes it (it is not written elsewhere), a
    // large write fails at once.
    var far:File = store.resolvePath("far.bin");
    tryIt("close of an unwritable byte", function ():* {
      var s:FileStream = new FileStream();
      s.open(far, FileMode.WRITE);
      s.position = 9223372036854775807;
      s.writeByte(1);
      try {
        s.close();
      } finally {
        trace("  closed after the failure: " + tryRead(s) + ", file size " + far.size);
      }
      return "no error";
    });
    tryIt("large unwritable write", function ():* {
      var s:FileStream = new FileStream();
      s.open(far, FileMode.WRITE);
      s.position = 9223372036854775807;
      var b:ByteArray = new ByteArray();
      b.length = 10000;
      s.writeBytes(b);
      return "no error";
    });

    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      frame++;
      if (frame == 2) {
        var r:FileStream = new FileStream();
        r.open(log, FileMode.READ);
        trace("read by another stream a turn later: " + escape(r.readUTFBytes(r.bytesAvailable)));
        r.close();
        kept.writeUTFBytes("second line\n");
        kept.close();
        trace("size after close: " + log.size);
      }
    });
  }

  private function tryRead(s:FileStream):String {
    try {
      s.writeByte(2);
      return "still open";
    } catch (e:Error) {
      return e.name + " " + e.errorID;
    }
    return "";
  }
}
}
