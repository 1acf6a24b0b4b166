package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Plays the FLV that play.txt names ("name size seekSeconds duration")
// from the HTTP server whose port the test wrote beside the movie, seeks
// into it once the buffer is full (the seek waits for the download to reach
// the target), and plays it to its end.
public class LargeDownload extends Sprite {
  private var ns:NetStream;
  private var video:Video;
  private var size:Number, seekTo:Number, duration:Number;
  private var full:Boolean = false, sought:Boolean = false;

  public function LargeDownload() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var port:String = String(l.data);
      var m:URLLoader = new URLLoader();
      m.addEventListener(Event.COMPLETE, function(e:Event):void { start(port, String(m.data).split(" ")); });
      m.load(new URLRequest("play.txt"));
    });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(port:String, what:Array):void {
    size = Number(what[1]);
    seekTo = Number(what[2]);
    duration = Number(what[3]);
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.bufferTime = 1;
    video = new Video(320, 240);
    addChild(video);
    video.attachNetStream(ns);
    ns.client = {onMetaData: function(m:Object):void {}};
    ns.addEventListener(NetStatusEvent.NET_STATUS, status);
    ns.play("http://127.0.0.1:" + port + "/" + what[0]);
  }

  private function status(e:NetStatusEvent):void {
    var code:String = e.info.code;
    if (code == "NetStream.Play.Start" || code == "NetStream.Play.StreamNotFound" ||
        code == "NetStream.Seek.InvalidTime")
      trace("status " + code);
    if (code == "NetStream.Buffer.Full" && !full) {
      full = true;
      trace("buffer full");
      trace("seek to " + seekTo);
      ns.seek(seekTo);
    }
    if (code == "NetStream.Seek.Notify") {
      sought = true;
      trace("status " + code + ", at the target " + (Math.abs(ns.time - seekTo) < 0.5));
    }
    if (code == "NetStream.Play.Stop") {
      trace("status " + code + " after the seek " + sought);
      trace("  time near the end " + (Math.abs(ns.time - duration) < 0.3) + ", loaded all " +
            (ns.bytesLoaded == size && ns.bytesTotal == size) + ", pictures shown after the seek " +
            (ns.decodedFrames > 0) + " of " + video.videoWidth + "x" + video.videoHeight);
      ns.close();
      trace("done");
    }
  }
}
}
