package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetDataEvent;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.net.ObjectEncoding;
import tevix.utils.ByteArray;

// Data messages in appended FLV bytes: what reaches the client and the
// "mediaTypeData" events, the reserved names, the value limit, the stored
// metadata, the sample-access message and AMF3 data messages.
public class AppendDataMessages extends Sprite {
  private var frames:int = 0;

  private static function tag(out:ByteArray, type:int, time:int, body:ByteArray):void {
    out.writeByte(type);
    out.writeByte(body.length >> 16); out.writeByte(body.length >> 8); out.writeByte(body.length);
    out.writeByte(time >> 16); out.writeByte(time >> 8); out.writeByte(time); out.writeByte(time >> 24);
    out.writeByte(0); out.writeByte(0); out.writeByte(0);
    out.writeBytes(body);
    out.writeUnsignedInt(11 + body.length);
  }

  private static function amf0(values:Array):ByteArray {
    var b:ByteArray = new ByteArray();
    b.objectEncoding = ObjectEncoding.AMF0;
    for each (var v:* in values) b.writeObject(v);
    return b;
  }

  private static function describe(o:Object):String {
    var keys:Array = [];
    for (var k:String in o) keys.push(k + "=" + o[k]);
    keys.sort();
    return "{" + keys.join(",") + "}";
  }

  public function AppendDataMessages() {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    var client:Object = {
      onMetaData: function(m:Object):void { trace("client onMetaData " + describe(m)); },
      onCuePoint: function(c:Object):void { trace("client onCuePoint " + describe(c) + " when the stream reached it " + (ns.time >= c.time)); },
      onWide: function(...args):void { trace("client onWide with " + args.length + " arguments, last " + args[args.length - 1]); },
      play: function(...args):void { trace("client play called"); },
      PLAY: function(...args):void { trace("client PLAY called"); },
      appendBytes: function(...args):void { trace("client appendBytes called"); }
    };
    client["|RtmpSampleAccess"] = function(...args):void { trace("client |RtmpSampleAccess called"); };
    ns.client = client;
    ns.addEventListener(NetDataEvent.MEDIA_TYPE_DATA, function(e:NetDataEvent):void {
      trace("mediaTypeData " + e.info.handler + " with " + e.info.args.length + " arguments at " + e.timestamp);
    });
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code);
    });
    ns.play(null);
    ns.appendBytesAction(NetStreamAppendBytesAction.RESET_BEGIN);
    var flv:ByteArray = new ByteArray();
    flv.writeUTFBytes("FLV");
    flv.writeByte(1); flv.writeByte(4); flv.writeUnsignedInt(9); flv.writeUnsignedInt(0);
    tag(flv, 18, 0, amf0(["onMetaData", {width: 640, height: -1, framerate: 12, title: "first"}]));
    tag(flv, 18, 0, amf0(["onMetaData", {width: 320, height: 240, title: "second"}]));
    tag(flv, 18, 0, amf0(["play", 1]));
    tag(flv, 18, 0, amf0(["PLAY", 1]));
    tag(flv, 18, 0, amf0(["appendBytes", 1]));
    tag(flv, 18, 0, amf0(["|RtmpSampleAccess", true, false]));
    tag(flv, 18, 0, amf0([7, "onCuePoint"]));
    var wide:Array = ["onWide"];
    for (var i:int = 1; i < 70; i++) wide.push(i);
    tag(flv, 18, 0, amf0(wide));
    tag(flv, 18, 0, amf0(["onNobody", "x"]));
    // AMF3 data messages: their values follow a zero byte; one without it
    // is dropped.
    var zero:ByteArray = new ByteArray();
    zero.writeByte(0);
    zero.writeBytes(amf0(["onCuePoint", {name: "amf3", time: 0}]));
    tag(flv, 15, 0, zero);
    var noZero:ByteArray = new ByteArray();
    noZero.writeByte(2);
    noZero.writeBytes(amf0(["onCuePoint", {name: "amf3 without its zero byte"}]));
    tag(flv, 15, 0, noZero);
    var switched:ByteArray = new ByteArray();
    switched.writeByte(0);
    switched.writeBytes(amf0(["onCuePoint"]));
    switched.writeByte(0x11);
    switched.objectEncoding = ObjectEncoding.AMF3;
    switched.writeObject({name: "amf3 values", time: 0});
    tag(flv, 15, 0, switched);
    tag(flv, 18, 1500, amf0(["onCuePoint", {name: "cue", time: 1.5}]));
    ns.appendBytes(flv);
    ns.appendBytesAction(NetStreamAppendBytesAction.END_SEQUENCE);
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (++frames != 90) return;
      trace("info metaData " + (ns.info.metaData ? ns.info.metaData.title : null));
      trace("done");
    });
  }
}
}
