package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;

// Seek and pause of a stream over a connection made to null, in an SWF 13
// movie: a progressive file takes ten seeks a frame; a pause that changes
// nothing is still told; a stream of appended bytes tells where its seeks
// went and hears of seek points while the bytes are read. What a call
// raises at once is traced with the call.
public class NullModeEdges extends Sprite {
  private var port:String;
  private var file:ByteArray;
  private var ns:NetStream;
  private var told:Array = [];

  public function NullModeEdges() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); load(); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function load():void {
    var l:URLLoader = new URLLoader();
    l.dataFormat = URLLoaderDataFormat.BINARY;
    l.addEventListener(Event.COMPLETE, function(e:Event):void { file = l.data as ByteArray; progressive(); });
    l.load(new URLRequest("http://127.0.0.1:" + port + "/tone.flv"));
  }

  private function note(e:NetStatusEvent):void {
    var s:String = e.info.code;
    if (e.info.description != undefined) s += " [" + e.info.description + "]";
    if (e.info.seekPoint != undefined) s += " seekPoint " + e.info.seekPoint;
    told.push(s);
  }

  // Runs f and traces what it raised at once.
  private function call(what:String, f:Function):void {
    told = [];
    f();
    trace(what + ": " + (told.length ? told.join(", ") : "nothing"));
  }

  private function progressive():void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {};
    var phase:int = 0;
    ns.addEventListener(NetStatusEvent.NET_STATUS, note);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Buffer.Full") return;
      if (phase == 0) {
        phase = 1;
        call("eleven seeks in one frame", function():void {
          for (var i:int = 0; i < 11; i++) ns.seek(1 + i * 0.1);
        });
        addEventListener(Event.ENTER_FRAME, function later(e:Event):void {
          removeEventListener(Event.ENTER_FRAME, later);
          phase = 2;
          call("a seek on the next frame", function():void { ns.seek(3); });
        });
      } else if (phase == 2) {
        phase = 3;
        call("pause twice", function():void { ns.pause(); ns.pause(); });
        call("togglePause twice", function():void { ns.togglePause(); ns.togglePause(); });
        call("resume twice", function():void { ns.resume(); ns.resume(); });
        call("a seek before the start", function():void { ns.seek(-1); });
        ns.close();
        append();
      }
    });
    ns.play("http://127.0.0.1:" + port + "/tone.flv");
  }

  private function append():void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var a:NetStream = new NetStream(nc);
    var points:int = 0;
    var notices:int = 0;
    a.client = { onSeekPoint: function(t:Number, p:Number):void { points++; } };
    a.addEventListener(NetStatusEvent.NET_STATUS, note);
    a.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Seek.Notify") return;
      trace("appended bytes: later " + e.info.code + " seekPoint " + e.info.seekPoint);
      if (++notices < 2) return;
      call("appended bytes: an append after the seeks", function():void { a.appendBytes(file); });
      trace("appended bytes: seek points of bytes appended after a seek and no reset " + points);
      a.appendBytesAction(NetStreamAppendBytesAction.RESET_BEGIN);
      var head:ByteArray = new ByteArray();
      head.writeBytes(file, 0, 20000);
      a.appendBytes(head);
      trace("appended bytes: every tag of a file without video is a seek point, told by the time " +
            "appendBytes returns: " + (points > 20));
      trace("done");
    });
    a.play(null);
    call("appended bytes: seek(2.5)", function():void { a.seek(2.5); });
    call("appended bytes: seek(-1)", function():void { a.seek(-1); });
    call("appended bytes: pause and resume", function():void { a.pause(); a.resume(); });
  }
}
}
