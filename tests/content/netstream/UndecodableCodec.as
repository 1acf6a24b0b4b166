package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;

// Media of codecs nothing here decodes: pictures of codec id 8 and sound
// of the reserved format 9, over HTTP and appended. The play cannot start:
// "NetStream.Play.Failed" then "NetStream.Play.Stop", both of level
// "status", no buffer notice and no play-complete data; the stream's clock
// stays where it was and the stream plays what comes next.
public class UndecodableCodec extends Sprite {
  private var port:String;
  private var ns:NetStream;
  private var steps:Array;
  private var waiting:Boolean = false;
  private var frames:int = 0;

  public function UndecodableCodec() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(p:String):void {
    port = p;
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {onPlayStatus: function(o:Object):void { trace("  onPlayStatus " + o.code); }};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  status " + e.info.code + " " + e.info.level);
      // The last play, of a file that plays, ends with its buffer empty.
      if (e.info.code == (steps.length > 0 ? "NetStream.Play.Stop" : "NetStream.Buffer.Empty")) waiting = false;
    });
    var v:Video = new Video();
    addChild(v);
    v.attachNetStream(ns);
    steps = [
      function():void { ns.play("http://127.0.0.1:" + port + "/codec8.flv"); },
      function():void { ns.play(null); ns.appendBytes(flv(9, 0x18)); },
      function():void { ns.play(null); ns.appendBytes(flv(8, 0x92)); },
      function():void { ns.play(null); ns.appendBytes(flv(8, 0x92, 9, 0x12)); },
      function():void { ns.play("http://127.0.0.1:" + port + "/truncated.flv"); }
    ];
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    if (waiting && frames < 600) return;
    if (steps.length == 0) {
      trace("  played on " + (ns.time > 1.5));
      trace("done");
      removeEventListener(Event.ENTER_FRAME, tick);
      return;
    }
    if (steps.length < 5) trace("  time " + ns.time);
    trace(["codec8.flv", "appended codec 8", "appended sound format 9",
           "appended sound format 9 with Sorenson", "truncated.flv"][5 - steps.length]);
    frames = 0;
    waiting = true;
    steps.shift()();
  }

  // An FLV of 30 tags 100 ms apart (two at each time with a second type),
  // each a header byte and 40 bytes.
  private function flv(type:int, first:int, type2:int = 0, first2:int = 0):ByteArray {
    var b:ByteArray = new ByteArray();
    b.writeUTFBytes("FLV");
    b.writeByte(1); b.writeByte(5); b.writeUnsignedInt(9); b.writeUnsignedInt(0);
    for (var i:int = 0; i < 30; i++) {
      tag(b, type, first, i * 100);
      if (type2 != 0) tag(b, type2, first2, i * 100);
    }
    return b;
  }

  private function tag(b:ByteArray, type:int, first:int, t:int):void {
    var body:ByteArray = new ByteArray();
    body.writeByte(first);
    for (var k:int = 0; k < 40; k++) body.writeByte(k * 7);
    b.writeByte(type);
    b.writeByte(body.length >> 16); b.writeByte(body.length >> 8); b.writeByte(body.length);
    b.writeByte(t >> 16); b.writeByte(t >> 8); b.writeByte(t); b.writeByte(t >> 24);
    b.writeByte(0); b.writeByte(0); b.writeByte(0);
    b.writeBytes(body);
    b.writeUnsignedInt(11 + body.length);
  }
}
}
