// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.StageVideoAvailabilityEvent;
import tevix.geom.Rectangle;
import tevix.media.StageVideo;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;

// The bytes total of plays through the platform video player: a movie
// file's are the bytes of its tracks' samples (its "mdat" box without its
// header, as ffmpeg writes it), not the file's; a live stream's playlist
// lists no samples.
public class StageVideoBytes extends Sprite {
  private var port:String;
  private var sv:StageVideo;
  private var ns:NetStream;
  private var samples:Number = -1;
  private var fileSize:Number = -1;
  private var names:Array = ["avc.mp4", "hls/index.m3u8"];

  public function StageVideoBytes() {
    stage.addEventListener(StageVideoAvailabilityEvent.STAGE_VIDEO_AVAILABILITY, function(e:StageVideoAvailabilityEvent):void {
      sv = stage.stageVideos[0];
      sv.viewPort = new Rectangle(0, 0, 128, 96);
      var l:URLLoader = new URLLoader();
      l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); load(); });
      l.load(new URLRequest("http-port.txt"));
    });
  }

  // The movie file itself, for the size of its samples.
  private function load():void {
    var l:URLLoader = new URLLoader();
    l.dataFormat = URLLoaderDataFormat.BINARY;
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var b:ByteArray = l.data;
      fileSize = b.length;
      while (b.bytesAvailable >= 8) {
        var size:uint = b.readUnsignedInt();
        var kind:String = b.readUTFBytes(4);
        if (kind == "mdat") samples = size - 8;
        if (size < 8) break;
        b.position += size - 8;
      }
      start();
    });
    l.load(new URLRequest("http://127.0.0.1:" + port + "/avc.mp4"));
  }

  private function start():void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    sv.attachNetStream(ns);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Play.Start") return;
      if (names.length == 1)
        trace("avc.mp4 bytesTotal is its samples' " + (ns.bytesTotal == samples) + ", below the file's " +
              (samples > 0 && ns.bytesTotal < fileSize));
      else
        trace("playlist bytesTotal " + ns.bytesTotal);
      next();
    });
    next();
  }

  private function next():void {
    if (names.length == 0) {
      trace("done");
      return;
    }
    ns.play("http://127.0.0.1:" + port + "/" + names.shift());
  }
}
}
