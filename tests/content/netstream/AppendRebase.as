package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.utils.ByteArray;
import tevix.utils.setTimeout;

// Appended sound tags whose times do not start at 0: the stream's time
// starts at 0 from the first tag (10 s in the bytes), and after
// "resetSeek" bytes stamped 50 s go on from the last time played; the
// seek points (every tag of a file without pictures) name each tag by the
// time written in the bytes and its byte position.
public class AppendRebase extends Sprite {
  private var ns:NetStream;

  // Sound tags every 100 ms from `from` to `to` (ms): 8-bit PCM, 5512 Hz,
  // mono, 551 frames (100 ms) each.
  private static function tags(out:ByteArray, from:int, to:int):void {
    for (var t:int = from; t < to; t += 100) {
      var n:int = 1 + 551;
      out.writeByte(8);
      out.writeByte(0); out.writeByte(n >> 8); out.writeByte(n & 255);
      out.writeByte(t >> 16); out.writeByte(t >> 8); out.writeByte(t); out.writeByte(t >> 24);
      out.writeByte(0); out.writeByte(0); out.writeByte(0);
      out.writeByte(0x00);
      for (var i:int = 0; i < 551; i++) out.writeByte(128);
      out.writeUnsignedInt(11 + n);
    }
  }

  public function AppendRebase() {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    var points:Array = [];
    ns.client = {onSeekPoint: function(t:Number, p:Number):void { points.push(t + "@" + p); }};
    ns.play(null);
    ns.appendBytesAction(NetStreamAppendBytesAction.RESET_BEGIN);
    var flv:ByteArray = new ByteArray();
    flv.writeUTFBytes("FLV");
    flv.writeByte(1); flv.writeByte(4); flv.writeUnsignedInt(9); flv.writeUnsignedInt(0);
    tags(flv, 10000, 14000);
    ns.appendBytes(flv);
    // 13 header bytes, then 567 bytes a tag.
    trace("seek points " + points.length + ", first " + points[0] + ", second " + points[1] + ", last " + points[points.length - 1]);
    points.length = 0;
    setTimeout(function():void {
      var t:Number = ns.time;
      trace("after 3 s the time runs from 0: " + (t > 0.5 && t < 3.5));
      ns.appendBytesAction(NetStreamAppendBytesAction.RESET_SEEK);
      var more:ByteArray = new ByteArray();
      tags(more, 50000, 54000);
      ns.appendBytes(more);
      // Positions count from the reset.
      trace("after resetSeek seek points " + points.length + ", first " + points[0] + ", last " + points[points.length - 1]);
      setTimeout(function():void {
        trace("2 s later the time goes on from 4 s, not from 50 s: " + (ns.time > 4 && ns.time < 8));
        trace("done");
      }, 2000);
    }, 3000);
  }
}
}
