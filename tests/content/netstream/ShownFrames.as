package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Plays vp6.flv (VP6 pictures and MP3 sound), clip.flv (Sorenson and MP3)
// and vp6-q30.flv (vp6.flv's stream at a coarser quantiser, with residuals
// of several hundred) from the HTTP server, each to its end, and writes down the
// picture its Video shows at every frame from the first picture on, with
// the stream's time: the runner matches each with ffmpeg's decode of the
// frame due then. The status codes come in order; the metadata is ffprobe's;
// the first picture shows within 3 frames of "NetStream.Buffer.Full".
public class ShownFrames extends Sprite {
  private var port:String;

  public function ShownFrames() {
    trace("wav vp6.flv");
    // Faster than either clip's pictures: each is seen at least once.
    stage.frameRate = 50;
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      play("vp6.flv", 64, 48, function():void {
        play("clip.flv", 160, 120, function():void { play("vp6-q30.flv", 64, 48, function():void { trace("done"); }); });
      });
    });
    l.load(new URLRequest("http-port.txt"));
  }

  private function play(name:String, w:int, h:int, then:Function):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    var video:Video = new Video(w, h);
    addChild(video);
    video.attachNetStream(ns);
    ns.bufferTime = 1;
    var last:BitmapData = null;
    var stopped:Boolean = false;
    // Frames counted from the play: the first one showing a picture and the
    // one of the buffer's full notice.
    var frames:int = 0, firstPicture:int = -1, full:int = -1;
    ns.client = {onMetaData: function(m:Object):void {
      trace(name + " onMetaData");
      for each (var k:String in ["duration", "width", "height", "framerate", "videocodecid", "audiosamplerate",
                                 "stereo", "audiocodecid", "filesize"])
        trace("meta " + k + "=" + m[k]);
    }};
    var frame:Function = function(e:Event):void {
      frames++;
      if (video.videoWidth == 0 || stopped) return;
      if (firstPicture < 0) firstPicture = frames;
      var b:BitmapData = new BitmapData(w, h, false, 0);
      b.draw(video);
      // The same picture as the frame before: its time is checked against it.
      if (last != null && last.compare(b) === 0) {
        trace("frame " + name + " " + ns.time + " same");
        return;
      }
      last = b;
      var rows:Array = [];
      for (var y:int = 0; y < h; y++)
        for (var x:int = 0; x < w; x++) {
          var hex:String = b.getPixel(x, y).toString(16);
          rows.push("000000".substr(hex.length) + hex);
        }
      trace("frame " + name + " " + ns.time + " " + w + " " + h + " " + rows.join(""));
    };
    addEventListener(Event.ENTER_FRAME, frame);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace(name + " status " + e.info.code + " " + e.info.level);
      if (e.info.code == "NetStream.Buffer.Full" && full < 0) full = frames;
      if (e.info.code == "NetStream.Play.Stop") {
        stopped = true;
        trace(name + " decoded " + ns.decodedFrames + ", codecs " + ns.videoCodec + " " + ns.audioCodec +
              ", first picture within 3 frames of the buffer's full notice " +
              (full >= 0 && firstPicture >= 0 && firstPicture - full <= 3));
      }
      if (e.info.code == "NetStream.Buffer.Empty") {
        removeEventListener(Event.ENTER_FRAME, frame);
        ns.close();
        removeChild(video);
        then();
      }
    });
    ns.play("http://127.0.0.1:" + port + "/" + name);
  }
}
}
