package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Plays the FLV file whose URL is in "play-path.txt" beside the movie on a 640x480
// Video to its end, then traces "played T seconds decoded N" and "done".
public class NetStreamPlay extends Sprite {
  public function NetStreamPlay() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("play-path.txt"));
  }

  private function start(path:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.client = {};
    var video:Video = new Video(640, 480);
    addChild(video);
    video.attachNetStream(ns);
    var last:Number = 0;
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Play.Stop") last = ns.time;
      if (e.info.code == "NetStream.Buffer.Empty" || e.info.level == "error") {
        trace("played " + last + " seconds decoded " + ns.decodedFrames + " " + e.info.code);
        ns.close();
        trace("done");
      }
    });
    ns.play(path);
  }
}
}
