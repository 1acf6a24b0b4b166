// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.getTimer;

// The delay of live play: ffmpeg publishes "ff" in real time from the wall
// clock time in "publish-start.txt" (ms), so the picture of stream time T
// left it no earlier than start + T. Two streams play it, with buffer times
// 0 and 1 s; from half a second after each one's buffer filled, for four
// seconds, every frame takes the wall clock less start less the stream's
// time as the delay (an upper bound: ffmpeg's own start-up counts in it).
// Each must stay at most 1 s past the stream's buffer time (what a buffer
// of 1 s holds back is a second of delay by itself), with pictures coming.
public class LiveDelay extends Sprite {
  private var start:Number;
  private var players:Array = [];
  private var reported:Boolean = false;

  public function LiveDelay() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      start = Number(l.data);
      var p:URLLoader = new URLLoader();
      p.addEventListener(Event.COMPLETE, function(e:Event):void {
        for each (var bt:Number in [0, 1]) connect(String(p.data), bt);
        addEventListener(Event.ENTER_FRAME, step);
      });
      p.load(new URLRequest("rtmp-port.txt"));
    });
    l.load(new URLRequest("publish-start.txt"));
  }

  private function connect(port:String, bufferTime:Number):void {
    var nc:NetConnection = new NetConnection();
    var p:Object = {bt: bufferTime, full: -1, worst: -1, samples: 0, ns: null};
    players.push(p);
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") return;
      var ns:NetStream = new NetStream(nc);
      ns.bufferTime = bufferTime;
      ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetStream.Buffer.Full" && p.full < 0) p.full = getTimer();
      });
      var video:Video = new Video(320, 240);
      video.attachNetStream(ns);
      addChild(video);
      ns.play("ff", -1);
      p.ns = ns;
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/live");
  }

  private function step(e:Event):void {
    if (reported) return;
    var ready:int = 0;
    for each (var p:Object in players) {
      if (p.full < 0) continue;
      var since:int = getTimer() - p.full;
      if (since > 500 && since < 4500) {
        p.worst = Math.max(p.worst, new Date().time - start - p.ns.time * 1000);
        p.samples++;
      }
      if (since >= 4500) ready++;
    }
    if (ready < players.length && getTimer() < 40000) return;
    reported = true;
    for each (p in players) {
      trace("bufferTime " + p.bt + ": delay at most 1 s past the buffer time " +
            (p.samples > 20 && p.worst >= 0 && p.worst <= 1000 * (p.bt + 1)) +
            ", pictures " + (p.ns != null && p.ns.decodedFrames >= 30));
      trace("figures bufferTime " + p.bt + ": worst delay " + Math.round(p.worst) + " ms over " + p.samples + " frames");
      if (p.ns) p.ns.close();
    }
    trace("done");
  }
}
}
