// movie: built
// qel: --frames 40
package {
import tevix.utils.ByteArray;
public class PrimedFlv extends ByteArray {}
}
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.utils.ByteArray;

// Screen video version 2 through appendBytes: a 128 x 128 key picture, then
// a block primed with the picture before it (the inflater's window holds
// its last 32 KiB), then a primed difference block that changes three rows.
// Each picture shown must be one of the three, pixel for pixel, in order.
public class ScreenPrimed extends Sprite {
  private static const SIDE:int = 128;
  private var video:Video = new Video(SIDE, SIDE);
  private var ns:NetStream;
  private var wanted:Array = [];
  private var last:int = -1;
  private var frame:int = 0;

  private static function firstByte(i:int):int {
    return (int(i / 97) * 31 + ((i * 7919) % 16 == 0 ? 1 : 0)) & 255;
  }

  private static function picture(which:int):BitmapData {
    var b:BitmapData = new BitmapData(SIDE, SIDE, false, 0);
    var bytes:int = SIDE * SIDE * 3, row:int = SIDE * 3;
    for (var y:int = 0; y < SIDE; ++y)
      for (var x:int = 0; x < SIDE; ++x) {
        // The block's rows go from the bottom up, blue, green, red.
        var at:int = ((SIDE - 1 - y) * SIDE + x) * 3;
        var c:Array = [];
        for (var k:int = 0; k < 3; ++k) {
          var i:int = at + k, v:int = firstByte(i);
          if (which == 1) v = firstByte((i + 15) % bytes) ^ (i % 7 == 0 ? 1 : 0);
          if (which == 2 && i >= 3 * row && i < 6 * row) v = 255 - v;
          c.push(v);
        }
        b.setPixel(x, y, c[2] << 16 | c[1] << 8 | c[0]);
      }
    return b;
  }

  public function ScreenPrimed() {
    for (var n:int = 0; n < 3; ++n) wanted.push(picture(n));
    addChild(video);
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    video.attachNetStream(ns);
    ns.play(null);
    ns.appendBytes(new PrimedFlv());
    // Nothing more comes: what is buffered plays out.
    ns.appendBytesAction(NetStreamAppendBytesAction.END_SEQUENCE);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    ++frame;
    if (video.videoWidth == 0) return;
    var shown:BitmapData = new BitmapData(SIDE, SIDE, false, 0);
    shown.draw(video);
    var match:int = -1;
    for (var n:int = 0; n < 3; ++n)
      if (shown.compare(wanted[n]) == 0) match = n;
    if (match == last) return;
    last = match;
    trace(match < 0 ? "a picture that is none of the three" : "picture " + (match + 1));
    if (match == 2) trace("done");
  }
}
}
