// qel: --frames 30
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.utils.ByteArray;

// FileStream.readBytes goes straight into the ByteArray; each read here is
// checked against the same bytes read one at a time through the stream's
// small buffer: odd sizes and positions, reads into arrays that already
// hold bytes or that end before the offset, reads past the end (EOFError
// 2030, nothing taken, the array unchanged), a random mix of reads and
// seeks, and the same on an asynchronous stream.
public class FileStreamReads extends Sprite {
  private static const SIZE:int = 3 * 65536 + 4099;
  private var file:File;
  private var plain:ByteArray = new ByteArray();

  private static function pattern(i:int):int { return (i * 131 + (i >> 9) * 7 + 3) & 255; }

  // What one read must give: "ok", or the first difference.
  private function check(s:FileStream, position:Number, target:ByteArray, offset:uint, length:uint,
                         fill:uint, fillLength:uint, keepPosition:uint):String {
    var expectLength:uint = Math.max(fillLength, offset + length);
    if (target.length != expectLength) return "length " + target.length + " not " + expectLength;
    if (target.position != keepPosition) return "array position " + target.position;
    if (s.position != position + length) return "stream position " + s.position;
    for (var i:uint = 0; i < expectLength; i++) {
      var want:int = i >= offset && i < offset + length ? plain[position + i - offset] : i < fillLength ? fill : 0;
      if (target[i] != want) return "byte " + i + ": " + target[i] + " not " + want;
    }
    return "ok";
  }

  private function filled(n:uint, value:uint, position:uint):ByteArray {
    var b:ByteArray = new ByteArray();
    for (var i:uint = 0; i < n; i++) b.writeByte(value);
    b.position = position;
    return b;
  }

  private function reads(s:FileStream, label:String):void {
    // position, offset, length, bytes already in the array, its position
    var cases:Array = [
      [0, 0, 1, 0, 0], [0, 0, 4095, 0, 0], [0, 0, 4096, 0, 0], [0, 0, 4097, 0, 0],
      [1, 0, 65536, 0, 0], [4095, 3, 65537, 10, 5], [4097, 0, 7, 100, 50],
      [70000, 20, 100000, 5, 0], [SIZE - 1, 0, 1, 0, 0], [SIZE - 5, 9, 5, 3, 3],
      [0, 0, SIZE, 0, 0], [12345, 65536, 4096, 0, 0], [100, 0, 3000, 70000, 60000]
    ];
    var bad:int = 0;
    for each (var c:Array in cases) {
      s.position = c[0];
      var t:ByteArray = filled(c[3], 0xEE, c[4]);
      s.readBytes(t, c[1], c[2]);
      var r:String = check(s, c[0], t, c[1], c[2], 0xEE, c[3], c[4]);
      if (r != "ok") {
        trace(label + " read " + c.join(",") + ": " + r);
        bad++;
      }
    }
    trace(label + ": " + cases.length + " reads, " + bad + " differ");
    // Past the end: nothing taken, the array as it was.
    for each (var p:Array in [[SIZE - 4, 5], [SIZE, 1], [0, SIZE + 1]]) {
      s.position = p[0];
      var before:ByteArray = filled(8, 0x11, 2);
      try {
        s.readBytes(before, 4, p[1]);
        trace(label + " past the end " + p.join(",") + ": no error");
      } catch (e:Error) {
        trace(label + " past the end " + p.join(",") + ": " + e.name + " " + e.errorID + ", position " +
              s.position + ", array " + before.length + "/" + before.position + "/" + before[4]);
      }
    }
  }

  // Reads, single bytes, ints and seeks in a random order, each checked.
  private function mix(s:FileStream, label:String):void {
    var seed:uint = 12345;
    var rnd:Function = function (n:uint):uint {
      seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
      return seed % n;
    };
    var bad:int = 0, steps:int = 0;
    s.position = 0;
    for (var k:int = 0; k < 400; k++) {
      var at:Number = s.position;
      var kind:uint = rnd(4);
      steps++;
      if (kind == 0) {
        var n:uint = Math.min(rnd(9000) + 1, s.bytesAvailable);
        var t:ByteArray = new ByteArray();
        s.readBytes(t, 0, n);
        if (check(s, at, t, 0, n, 0, 0, 0) != "ok") bad++;
      } else if (kind == 1 && s.bytesAvailable > 0) {
        if (s.readUnsignedByte() != plain[at]) bad++;
      } else if (kind == 2 && s.bytesAvailable >= 4) {
        var v:uint = s.readUnsignedInt();
        if (v != ((plain[at] << 24) | (plain[at + 1] << 16) | (plain[at + 2] << 8) | plain[at + 3]) >>> 0) bad++;
      } else {
        s.position = rnd(SIZE);
      }
    }
    trace(label + " mix: " + steps + " steps, " + bad + " differ");
  }

  // The byte-at-a-time read goes 40,000 bytes a frame and each later part
  // has a frame of its own: every frame keeps its own script time budget,
  // so a slow build (such as the sanitizer's) on a loaded machine stays
  // clear of the time-out.
  private var byteByByte:FileStream;
  private var part:int = 0;

  public function FileStreamReads() {
    file = File.applicationStorageDirectory.resolvePath("reads.bin");
    var data:ByteArray = new ByteArray();
    for (var i:int = 0; i < SIZE; i++) data.writeByte(pattern(i));
    var w:FileStream = new FileStream();
    w.open(file, FileMode.WRITE);
    w.writeBytes(data);
    w.close();

    // The plain way: one byte at a time through the stream's buffer.
    byteByByte = new FileStream();
    byteByByte.open(file, FileMode.READ);
    addEventListener(Event.ENTER_FRAME, step);
  }

  private function step(event:Event):void {
    var s:FileStream;
    if (part == 0) {
      for (var n:int = 0; n < 40000 && byteByByte.bytesAvailable > 0; n++)
        plain.writeByte(byteByByte.readUnsignedByte());
      if (byteByByte.bytesAvailable > 0) return;
      byteByByte.close();
      var same:Boolean = plain.length == SIZE;
      for (var i:int = 0; same && i < SIZE; i++) same = plain[i] == pattern(i);
      trace("byte by byte: " + plain.length + " bytes, " + (same ? "as written" : "differ"));
    } else if (part == 1) {
      s = new FileStream();
      s.open(file, FileMode.READ);
      reads(s, "sync");
      mix(s, "sync");
      s.close();
    } else if (part == 2) {
      s = new FileStream();
      s.open(file, FileMode.UPDATE);
      reads(s, "update");
      s.close();
    } else {
      removeEventListener(Event.ENTER_FRAME, step);
      readAsync();
    }
    part++;
  }

  private function readAsync():void {
    var a:FileStream = new FileStream();
    a.addEventListener(Event.COMPLETE, function (e:Event):void {
      var whole:ByteArray = filled(3, 0x22, 1);
      a.readBytes(whole, 2);
      trace("async: " + check(a, 0, whole, 2, SIZE, 0x22, 3, 1));
      try {
        a.readBytes(whole, 0, 1);
      } catch (err:Error) {
        trace("async past the end: " + err.name + " " + err.errorID + ", array " + whole.length);
      }
      a.close();
      trace("done");
    });
    a.openAsync(file, FileMode.READ);
  }
}
}
