// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.events.VideoEvent;
import tevix.geom.Rectangle;
import tevix.media.StageVideo;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// A Video object shown the pictures of a stream that the platform video
// player plays (the stream is also on the stage's video plane) hears one
// "renderState", "accelerated", with its first picture, and none for the
// pictures of the same size after it.
public class VideoRenderState extends Sprite {
  private var ns:NetStream;
  private var video:Video = new Video(128, 96);
  private var events:int = 0;

  public function VideoRenderState() {
    addChild(video);
    video.addEventListener(VideoEvent.RENDER_STATE, function(e:VideoEvent):void {
      events++;
      trace("video " + e.type + " " + e.status + " bubbles " + e.bubbles + " cancelable " + e.cancelable +
            " codecInfo " + e.codecInfo + " " + video.videoWidth + "x" + video.videoHeight);
    });
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(port:String):void {
    var sv:StageVideo = stage.stageVideos[0];
    sv.viewPort = new Rectangle(0, 0, 128, 96);
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {};
    sv.attachNetStream(ns);
    video.attachNetStream(ns);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Buffer.Full") return;
      var timer:Timer = new Timer(5);
      timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
        // A second of pictures, all of one size.
        if (ns.time < 1) return;
        timer.stop();
        trace("events " + events);
        trace("done");
      });
      timer.start();
    });
    ns.play("http://127.0.0.1:" + port + "/avc.mp4");
  }
}
}
