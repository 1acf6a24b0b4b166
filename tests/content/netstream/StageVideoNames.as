// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.StageVideoEvent;
import tevix.geom.Rectangle;
import tevix.media.StageVideo;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Names played on the stage's video plane: relative names and the
// application's folders resolve beside the movie ("app:/" in any case; a
// parent step stays inside the folder), a missing file is not found, schemes the platform player
// does not read fail without being opened, and a playlist of the web
// reaches only the web (its pieces named as local files are refused). A
// name without an extension goes to the platform player when its bytes are
// a movie file or a playlist.
public class StageVideoNames extends Sprite {
  private var port:String;
  private var sv:StageVideo;
  private var names:Array;

  public function StageVideoNames() {
    sv = stage.stageVideos[0];
    sv.viewPort = new Rectangle(0, 0, 128, 96);
    sv.addEventListener(StageVideoEvent.RENDER_STATE, function(e:StageVideoEvent):void {
      trace("renderState " + e.status);
    });
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      var http:String = "http://127.0.0.1:" + port + "/";
      names = ["avc.mp4", "hls/index.m3u8", "APP:/avc.mp4", "app:/hls/live.M3U8?token=1", "app:/missing.mp4",
               "app:/hls/../avc.mp4", "app-storage:/avc.mp4", "concat:avc.mp4|avc.mp4", "pipe:0.mp4",
               "tcp://127.0.0.1:" + port + "/avc.mp4", "ftp://127.0.0.1:" + port + "/avc.mp4",
               http + "avc.mp4", http + "hls/local-pieces.m3u8", http + "movie-noext", http + "hls/playlist",
               http + "flv-noext"];
      next();
    });
    l.load(new URLRequest("http-port.txt"));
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
    sv.attachNetStream(s);
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var c:String = e.info.code;
      if (c == "NetStream.Play.Start" || c == "NetStream.Play.StreamNotFound" || c == "NetStream.Play.Failed") {
        trace(shown + ": " + c + " " + e.info.level);
        s.close();
        next();
      }
    });
    s.play(name);
  }
}
}
