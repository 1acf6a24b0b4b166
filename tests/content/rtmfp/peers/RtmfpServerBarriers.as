package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Streams of the rendezvous server whose two flows meet at a barrier: the
// note behind it on the first flow waits for the note the second flow brings
// before its barrier. In "barriers" the server names the barrier twice on
// each flow, so the first flow meets it again as soon as it is released and
// waits anew; in "barrierThenEnd" the first flow ends while it waits.
public class RtmfpServerBarriers extends Sprite {
  private var nc:NetConnection;
  private var names:Array = ["barriers", "barrierThenEnd"];

  public function RtmfpServerBarriers() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }
  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection: " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") next();
      else if (e.info.code == "NetConnection.Connect.Closed") trace("done");
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }
  private function next():void {
    if (names.length == 0) { nc.close(); return; }
    var name:String = names.shift();
    var s:NetStream = new NetStream(nc);
    var notes:Array = [];
    var over:Boolean = false;
    var end:Function = function(how:String):void {
      if (over) return;
      over = true;
      trace(name + ": notes " + how + notes.join(" "));
      s.close();
      next();
    };
    s.client = {note: function(t:String):void {
      notes.push(t);
      if (notes.length == 2) end("in order: ");
    }};
    s.play(name);
    // Both notes well within this, or none comes.
    var t:Timer = new Timer(3000, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { end("after 3 s: "); });
    t.start();
  }
}
}
