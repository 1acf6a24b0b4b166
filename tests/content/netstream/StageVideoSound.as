// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetDataEvent;
import tevix.events.NetStatusEvent;
import tevix.geom.Rectangle;
import tevix.media.StageVideo;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.events.TimerEvent;
import tevix.utils.Timer;

// avc.mp4 on the stage's video plane to its end: the platform player's
// sound goes into the mix (the runner compares it with ffmpeg's decode).
public class StageVideoSound extends Sprite {
  public function StageVideoSound() {
    trace("wav avc.mp4");
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(port:String):void {
    var sv:StageVideo = stage.stageVideos[0];
    sv.viewPort = new Rectangle(0, 0, 128, 96);
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.client = {onPlayStatus: function(i:Object):void { trace("client onPlayStatus " + i.code + " " + i.level); }};
    sv.attachNetStream(ns);
    ns.addEventListener(NetDataEvent.MEDIA_TYPE_DATA, function(e:NetDataEvent):void {
      trace("mediaTypeData " + e.info.handler + " " + e.info.args[0].code + " " + e.info.args[0].level +
            " near the end " + (Math.abs(e.timestamp - 4) < 0.2));
    });
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code + " " + e.info.level);
      if (e.info.code == "NetStream.Play.Stop") {
        trace("audio codec " + ns.audioCodec + ", video codec " + ns.videoCodec);
        ns.close();
        // The mix goes on a little, so that all of it is written.
        var t:Timer = new Timer(1, 30);
        t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { trace("done"); });
        t.start();
      }
    });
    ns.play("http://127.0.0.1:" + port + "/avc.mp4");
  }
}
}
