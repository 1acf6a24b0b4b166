// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.geom.Rectangle;
import tevix.media.StageVideo;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// A stream closed while the stage's video plane shows it: the plane shows
// nothing after, the stage colour is seen through where it was.
public class StageVideoClose extends Sprite {
  private var ns:NetStream;

  public function StageVideoClose() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function later(n:int, f:Function):void {
    var timer:Timer = new Timer(1, n);
    timer.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    timer.start();
  }

  private function start(port:String):void {
    var sv:StageVideo = stage.stageVideos[0];
    sv.viewPort = new Rectangle(0, 0, 128, 96);
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {};
    sv.attachNetStream(ns);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Buffer.Full") return;
      var timer:Timer = new Timer(5);
      timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
        if (ns.time < 0.5) return;
        timer.stop();
        ns.close();
        later(10, function():void {
          trace("stage cleared 0 0 128 96");
          trace("done");
        });
      });
      timer.start();
    });
    ns.play("http://127.0.0.1:" + port + "/avc.mp4");
  }
}
}
