package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// FLV files damaged in their tags, played over HTTP one after the other to
// their end: wrong previous-tag sizes (readers skip them: the whole clip
// plays), the last tag's size past the end of the file (the clip plays to
// the tag before), the times of the second half going two seconds back,
// and the pictures changing codec from Sorenson to VP6 halfway (the
// pictures after the change decode). Each ends with the stop and the empty
// buffer, and pictures of the size the last picture had.
public class DamagedFlv extends Sprite {
  private var port:String;
  private var files:Array = ["bad-sizes.flv", "past-end.flv", "back-in-time.flv", "codec-change.flv"];

  public function DamagedFlv() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); next(); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function next():void {
    if (files.length == 0) {
      trace("done");
      return;
    }
    var name:String = files.shift();
    trace(name);
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.client = {onMetaData: function(m:Object):void {}};
    var video:Video = new Video(160, 120);
    video.attachNetStream(ns);
    addChild(video);
    var codecs:Array = [];
    var frame:Function = function(e:Event):void {
      if (ns.videoCodec > 0 && codecs.indexOf(ns.videoCodec) < 0) codecs.push(ns.videoCodec);
    };
    addEventListener(Event.ENTER_FRAME, frame);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Video.DimensionChange")
        trace("  status " + e.info.code + " " + e.info.level);
      if (e.info.code == "NetStream.Buffer.Empty" || e.info.level == "error") {
        removeEventListener(Event.ENTER_FRAME, frame);
        trace("  decoded " + ns.decodedFrames + ", picture codecs " + codecs.join(" ") + ", last picture " +
              video.videoWidth + "x" + video.videoHeight + ", time " + Math.round(ns.time * 10) / 10);
        ns.close();
        removeChild(video);
        next();
      }
    });
    ns.play("http://127.0.0.1:" + port + "/" + name);
  }
}
}
