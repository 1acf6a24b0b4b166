// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// A live stream playlist played without a StageVideo plane (on a Video
// object, or on nothing): only the platform player plays one, so the play
// waits: no start, no "not found", the time stays 0, while the playlist's
// bytes are loaded. The same stream then plays a file as usual.
public class HlsWithoutPlane extends Sprite {
  private var port:String;
  private var names:Array;

  public function HlsWithoutPlane() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      names = ["hls/index.m3u8", "http://127.0.0.1:" + port + "/hls/playlist"];
      next();
    });
    l.load(new URLRequest("http-port.txt"));
  }

  private static function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function next():void {
    if (names.length == 0) {
      trace("done");
      return;
    }
    var name:String = names.shift();
    var shown:String = name.replace(port, "PORT");
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var s:NetStream = new NetStream(nc);
    s.client = {};
    var v:Video = new Video(160, 120);
    addChild(v);
    v.attachNetStream(s);
    var playingFile:Boolean = false;
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace(shown + ": " + e.info.code + " " + e.info.level);
      if (playingFile && e.info.code == "NetStream.Play.Start") {
        s.close();
        removeChild(v);
        next();
      }
    });
    s.play(name);
    later(1500, function():void {
      trace(shown + ": after 1.5 s time " + s.time + ", bytes loaded " + (s.bytesLoaded > 0) +
            ", bytes total " + (s.bytesTotal == s.bytesLoaded));
      shown = "clip.flv";
      playingFile = true;
      s.play("clip.flv");
    });
  }
}
}
