// swf-version: 10
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// A stream over a connection made to null in an SWF 10 movie: a progressive
// play tells no pause and no seek start; a stream of appended bytes tells
// its pauses. What a call raises at once is traced with the call.
public class NullModeOlder extends Sprite {
  private var told:Array = [];

  public function NullModeOlder() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function note(e:NetStatusEvent):void {
    var s:String = e.info.code;
    if (e.info.seekPoint != undefined) s += " seekPoint " + e.info.seekPoint;
    told.push(s);
  }

  private function call(what:String, f:Function):void {
    told = [];
    f();
    trace(what + ": " + (told.length ? told.join(", ") : "nothing"));
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.client = {};
    var full:Boolean = false;
    ns.addEventListener(NetStatusEvent.NET_STATUS, note);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Buffer.Full" || full) return;
      full = true;
      call("file: pause, resume, togglePause and a seek", function():void {
        ns.pause();
        ns.resume();
        ns.togglePause();
        ns.seek(2);
      });
      ns.close();
      append();
    });
    ns.play("http://127.0.0.1:" + port + "/tone.flv");
  }

  private function append():void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var a:NetStream = new NetStream(nc);
    a.addEventListener(NetStatusEvent.NET_STATUS, note);
    a.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Seek.Notify") return;
      trace("appended bytes: later " + e.info.code + " seekPoint " + e.info.seekPoint);
      trace("done");
    });
    a.play(null);
    call("appended bytes: pause, resume and a seek", function():void {
      a.pause();
      a.resume();
      a.seek(1.5);
    });
  }
}
}
