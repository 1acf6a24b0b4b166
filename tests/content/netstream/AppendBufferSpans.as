package {
import tevix.display.Sprite;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.net.NetStreamInfo;
import tevix.utils.ByteArray;

// The info's buffer lengths of appended bytes that wait in the buffer (its
// buffer time not reached): a list of one message, or of messages of one
// time, spans 1 ms; two messages 100 ms apart span 100 ms; an empty list 0.
public class AppendBufferSpans extends Sprite {
  private static function tag(out:ByteArray, type:int, time:int, body:ByteArray):void {
    out.writeByte(type);
    out.writeByte(body.length >> 16); out.writeByte(body.length >> 8); out.writeByte(body.length);
    out.writeByte(time >> 16); out.writeByte(time >> 8); out.writeByte(time); out.writeByte(time >> 24);
    out.writeByte(0); out.writeByte(0); out.writeByte(0);
    out.writeBytes(body);
    out.writeUnsignedInt(11 + body.length);
  }

  // 10 ms of 5.5 kHz 8-bit mono PCM.
  private static function sound():ByteArray {
    var b:ByteArray = new ByteArray();
    b.writeByte(0x30);
    for (var i:int = 0; i < 55; i++) b.writeByte(128);
    return b;
  }

  private function spans(label:String, times:Array):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.client = {};
    ns.bufferTime = 30;
    ns.play(null);
    var flv:ByteArray = new ByteArray();
    var head:Array = [0x46, 0x4C, 0x56, 1, 4, 0, 0, 0, 9, 0, 0, 0, 0];
    for each (var h:int in head) flv.writeByte(h);
    for each (var t:int in times) tag(flv, 8, t, sound());
    ns.appendBytesAction(NetStreamAppendBytesAction.RESET_BEGIN);
    ns.appendBytes(flv);
    var i:NetStreamInfo = ns.info;
    trace(label + ": sound " + i.audioBufferLength + " s, " + i.audioBufferByteLength + " bytes; pictures " +
          i.videoBufferLength + " s; data " + i.dataBufferLength + " s");
    ns.close();
  }

  public function AppendBufferSpans() {
    spans("one message", [40]);
    spans("two of one time", [40, 40]);
    spans("two 100 ms apart", [40, 140]);
    trace("done");
  }
}
}
