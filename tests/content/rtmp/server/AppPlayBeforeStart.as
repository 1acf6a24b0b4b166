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
import tevix.utils.getTimer;

// A server play does not start before the server says it plays: the
// application peer sends a second of sound for "unstarted" and its
// NetStream.Play.Start 1.5 s later. Until then the stream's time stays 0
// and nothing is told; after it, the second that waited plays (with and
// without a buffer time).
public class AppPlayBeforeStart extends Sprite {
  private var nc:NetConnection;

  public function AppPlayBeforeStart() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      nc = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") play(0, function():void { play(0.5, function():void { trace("done"); }); });
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/streams");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function play(bufferTime:Number, then:Function):void {
    var ns:NetStream = new NetStream(nc);
    ns.bufferTime = bufferTime;
    var label:String = "buffer time " + bufferTime + ":";
    var started:int = -1, maxBefore:Number = 0, told:Array = [];
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (started < 0 && e.info.code != "NetStream.Play.Start") told.push(e.info.code);
      if (e.info.code == "NetStream.Play.Start" && started < 0) {
        started = getTimer();
        trace(label + " before the start: time " + maxBefore + ", told " + (told.length ? told.join(" ") : "nothing"));
      }
    });
    var begun:int = getTimer();
    addEventListener(Event.ENTER_FRAME, function tick(e:Event):void {
      if (started < 0) {
        maxBefore = Math.max(maxBefore, ns.time);
        return;
      }
      if (getTimer() - started < 1500) return;
      removeEventListener(Event.ENTER_FRAME, tick);
      trace(label + " after it the time reached " + (ns.time > 0.8 ? "the second that waited" : String(ns.time)));
      ns.close();
      then();
    });
    ns.play("unstarted");
  }
}
}
