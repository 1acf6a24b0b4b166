package {
import tevix.display.Sprite;
import tevix.events.NetStatusEvent;
import tevix.media.SoundTransform;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.net.NetStreamInfo;
import tevix.net.NetStreamPlayOptions;
import tevix.net.NetStreamPlayTransitions;
import tevix.utils.ByteArray;

// The script rules of NetStream and its helper classes, without a server:
// the errors of construction and of each member, the client, the buffer
// time of a connection made to null, the info snapshot and the play options.
public class ScriptRules extends Sprite {
  private function attempt(what:String, f:Function):void {
    try {
      f();
      trace(what + ": no error");
    } catch (e:Error) {
      trace(what + ": " + e.name + " " + e.errorID);
    }
  }

  public function ScriptRules() {
    var nc:NetConnection = new NetConnection();
    attempt("new NetStream(null)", function():void { new NetStream(null); });
    attempt("new NetStream on an unconnected connection", function():void { new NetStream(nc); });
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    trace("constants " + NetStream.CONNECT_TO_TMS + " " + NetStream.DIRECT_CONNECTIONS);
    attempt("play()", function():void { ns.play(); });
    attempt("play asfunction:", function():void { ns.play("asfunction:trace,x"); });
    attempt("appendBytes before play(null)", function():void { ns.appendBytes(new ByteArray()); });
    attempt("appendBytesAction before play(null)", function():void { ns.appendBytesAction("resetBegin"); });
    attempt("client = null", function():void { ns.client = null; });
    trace("client is the stream itself " + (ns.client === ns));
    var c:Object = {};
    ns.client = c;
    trace("client set " + (ns.client === c));
    ns.client = ns;
    trace("client set back to the stream " + (ns.client === ns));
    trace("time " + ns.time + " bufferLength " + ns.bufferLength + " bytes " + ns.bytesLoaded + "/" + ns.bytesTotal);
    for each (var t:Number in [0.5, 0, 2.5, -1]) {
      ns.bufferTime = t;
      trace("bufferTime " + t + " on a connection made to null: " + ns.bufferTime);
    }
    ns.useHardwareDecoder = false;
    trace("useHardwareDecoder before play " + ns.useHardwareDecoder);
    ns.soundTransform = new SoundTransform(0.5, 0);
    trace("soundTransform volume " + ns.soundTransform.volume);
    // Nothing played yet: nothing says the stream is recorded.
    trace("info before a play live " + ns.info.isLive);
    ns.play(null);
    attempt("useHardwareDecoder after play", function():void { ns.useHardwareDecoder = true; });
    attempt("appendBytes(null)", function():void { ns.appendBytes(null); });
    attempt("appendBytesAction(null)", function():void { ns.appendBytesAction(null); });
    attempt("appendBytes of no FLV", function():void {
      var b:ByteArray = new ByteArray();
      b.writeUTFBytes("not a video at all");
      ns.appendBytes(b);
    });
    attempt("appendBytesAction resetSeek", function():void { ns.appendBytesAction(NetStreamAppendBytesAction.RESET_SEEK); });
    var info:NetStreamInfo = ns.info;
    trace("info live " + info.isLive + " metaData " + info.metaData + " byteCount " + info.byteCount +
          " resourceName " + info.resourceName);
    trace("info text starts " + info.toString().substr(0, 44));
    var shortInfo:NetStreamInfo = new NetStreamInfo(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                                    null, null, "u", "r");
    trace("info of 24 values live " + shortInfo.isLive + " SRTT " + shortInfo.SRTT + " dataBufferLength " +
          shortInfo.dataBufferLength + " audioBufferByteLength " + shortInfo.audioBufferByteLength);
    var o:NetStreamPlayOptions = new NetStreamPlayOptions();
    trace("play options start " + o.start + " len " + o.len + " offset " + o.offset + " streamName " + o.streamName +
          " transition " + o.transition);
    o.transition = NetStreamPlayTransitions.STOP;
    attempt("play2 of a stop without a name", function():void { ns.play2(o); });
    attempt("play2(null)", function():void { ns.play2(null); });
    nc.close();
    attempt("time after the connection closed", function():void { var t:Number = ns.time; });
    attempt("play after the connection closed", function():void { ns.play("x.flv"); });
    attempt("close after the connection closed", function():void { ns.close(); });
    trace("client still readable " + (ns.client === ns));
  }
}
}
