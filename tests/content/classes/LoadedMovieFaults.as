// qel: --frames 150
// env: XDG_DATA_HOME=@OUT@/data
package {
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;
import tevix.utils.Endian;
import tevix.utils.Timer;
import tevix.utils.getQualifiedClassName;

// Damaged movies that a Loader brings in, from bytes and from a URL alike: a
// file header that cannot be read (version 0) completes and then is an
// unknown type; a movie cut short plays the frames that came whole, and is no
// content when its first frame did not come; a tag that runs past the end
// of the file ends the movie there. None of them ends the loading movie,
// whose frames go on.
public class LoadedMovieFaults extends Sprite {
  private var rows:Array;
  private var frames:int = 0;

  // A movie of `count` frames at 24 fps, each frame (34 bytes) a binary data
  // tag of 20 bytes and a ShowFrame.
  private static function body(count:int):ByteArray {
    var b:ByteArray = new ByteArray();
    b.endian = Endian.LITTLE_ENDIAN;
    b.writeByte(0); b.writeShort(24 << 8); b.writeShort(count);
    for (var i:int = 0; i < count; i++) {
      b.writeShort((87 << 6) | 0x3f); b.writeUnsignedInt(26);
      b.writeShort(100 + i); b.writeUnsignedInt(0);
      for (var k:int = 0; k < 20; k++) b.writeByte(k);
      b.writeShort(1 << 6);
    }
    b.writeShort(0);
    return b;
  }
  private static function movie(sig:String, version:int, data:ByteArray, length:int):ByteArray {
    var m:ByteArray = new ByteArray();
    m.endian = Endian.LITTLE_ENDIAN;
    m.writeUTFBytes(sig); m.writeByte(version); m.writeUnsignedInt(length);
    m.writeBytes(data);
    return m;
  }
  // The first `keep` bytes of the body of `count` frames, the header
  // announcing them all.
  private static function cut(count:int, keep:int):ByteArray {
    var b:ByteArray = body(count);
    var part:ByteArray = new ByteArray();
    part.writeBytes(b, 0, keep);
    return movie("FWS", 10, part, 8 + b.length);
  }
  // The whole movie of `count` frames whose last frame's tag claims 100
  // bytes more than the file holds.
  private static function overlong(count:int):ByteArray {
    var b:ByteArray = body(count);
    b.endian = Endian.LITTLE_ENDIAN;
    b.position = 5 + 34 * (count - 1) + 2;
    b.writeUnsignedInt(126);
    return movie("FWS", 10, b, 8 + b.length);
  }
  private static function zlibCut(count:int, drop:int):ByteArray {
    var b:ByteArray = body(count);
    var z:ByteArray = body(count);
    z.compress();
    var part:ByteArray = new ByteArray();
    part.writeBytes(z, 0, z.length - drop);
    return movie("CWS", 10, part, 8 + b.length);
  }

  public function LoadedMovieFaults() {
    var one:int = 5 + 34; // the frame header and the first frame
    rows = [
      ["whole", movie("FWS", 10, body(2), 8 + body(2).length)],
      ["version 0", movie("FWS", 0, body(2), 8 + body(2).length)],
      ["cut in frame 2", cut(2, one + 10)],
      ["cut in frame 1", cut(2, one - 10)],
      ["zlib cut in frame 1", zlibCut(2, 40)],
      ["a tag past the end in frame 2", overlong(2)]
    ];
    addEventListener(Event.ENTER_FRAME, function(e:Event):void { frames++; });
    next();
  }

  private function next():void {
    if (rows.length == 0) {
      trace("the loading movie's frames go on: " + (frames > 0));
      return;
    }
    var row:Array = rows.shift();
    var f:File = File.applicationStorageDirectory.resolvePath("movie" + rows.length + ".swf");
    var s:FileStream = new FileStream();
    s.open(f, FileMode.WRITE);
    s.writeBytes(row[1]);
    s.close();
    watch(row[0] + " from bytes", function(l:Loader):void { l.loadBytes(row[1]); }, function():void {
      watch(row[0] + " from a URL", function(l:Loader):void { l.load(new URLRequest(f.url)); }, next);
    });
  }

  private function watch(name:String, start:Function, then:Function):void {
    var l:Loader = new Loader();
    var i:LoaderInfo = l.contentLoaderInfo;
    var seen:Array = [];
    i.addEventListener(Event.INIT, function(e:Event):void {
      seen.push("init " + getQualifiedClassName(l.content) + " " + i.bytesLoaded + "/" + i.bytesTotal);
    });
    i.addEventListener(Event.COMPLETE, function(e:Event):void { seen.push("complete"); });
    i.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { seen.push("ioError " + e.errorID); });
    start(l);
    var t:Timer = new Timer(200, 1);
    t.addEventListener("timer", function(e:Event):void {
      trace(name + ": " + seen.join(", "));
      then();
    });
    t.start();
  }
}
}
