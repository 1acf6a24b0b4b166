// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.getTimer;

// A file plays beside a frame script that holds the main thread for 150 ms
// of every frame (the stage asks for 30 frames a second and gets about
// six): the runner finds tone.flv's whole sound in the mix at one offset
// (no gap, nothing lost or repeated), and the stream's time reads the time
// of the frame: never ahead of the sound heard, never a frame behind it.
public class HeavyScriptSound extends Sprite {
  private var ns:NetStream;
  private var started:int = -1;
  private var behind:Boolean = false;
  private var ahead:Boolean = false;
  private var lastFrame:int = -1;

  public function HeavyScriptSound() {
    trace("wav tone.flv");
    stage.frameRate = 30;
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { play(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function play(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.bufferTime = 0.5;
    ns.client = {onMetaData: function(m:Object):void {}};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Buffer.Full" && started < 0) started = getTimer() - int(ns.time * 1000);
      if (e.info.code != "NetStream.Play.Stop") return;
      trace("time at the stop " + Math.round(ns.time * 10) / 10);
      trace("time never ahead of the clock " + !ahead + ", behind it at most a frame " + !behind);
      trace("done");
    });
    ns.play("http://127.0.0.1:" + port + "/tone.flv");
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      var s:int = getTimer();
      var frame:int = lastFrame < 0 ? 0 : s - lastFrame;
      lastFrame = s;
      while (getTimer() - s < 150) {}
      if (started < 0 || ns.time <= 0 || ns.time >= 9.8) return;
      // The sound clock runs from the full buffer on; the time read is
      // that of this frame, so it trails the clock by at most the frame
      // just gone and this frame's script.
      var clock:Number = getTimer() - started;
      var t:Number = ns.time * 1000;
      if (t > clock + 50) ahead = true;
      if (clock - t > frame + (getTimer() - s) + 100) behind = true;
    });
  }
}
}
