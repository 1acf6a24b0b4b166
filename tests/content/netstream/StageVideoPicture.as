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

// The stage's video plane shows avc.mp4 under the display list: a red
// square drawn over the plane's corner stays on top. The stream is paused
// at about 1.5 s; the runner compares the stage's last picture with
// ffmpeg's decode of the frame due at the time traced.
public class StageVideoPicture extends Sprite {
  private var ns:NetStream;

  public function StageVideoPicture() {
    graphics.beginFill(0xff0000);
    graphics.drawRect(0, 0, 16, 16);
    graphics.endFill();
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
        if (ns.time < 1.5) return;
        timer.stop();
        ns.pause();
        later(10, function():void {
          trace("stage picture 0 0 " + ns.time);
          trace("done");
        });
      });
      timer.start();
    });
    ns.play("http://127.0.0.1:" + port + "/avc.mp4");
  }
}
}
