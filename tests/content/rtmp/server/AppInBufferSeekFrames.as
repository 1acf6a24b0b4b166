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

// An in-buffer seek shows its picture within one frame: "recorded-avc"
// (H.264, ten pictures a second, a key picture a second) plays from the
// application "seekable" with inBufferSeek; past 4 s a seek back to 2 s,
// and past 3 s one to 1.5 s (into the middle of a second), are served from
// the buffer, and
// each is followed at most one frame later by a picture other than the one
// before the seek, the stream's time at its target.
public class AppInBufferSeekFrames extends Sprite {
  private var ns:NetStream;
  private var video:Video;

  public function AppInBufferSeekFrames() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var nc:NetConnection = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") play(nc);
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/seekable");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function picture():BitmapData {
    var b:BitmapData = new BitmapData(64, 48, false, 0);
    b.draw(video);
    return b;
  }

  private function play(nc:NetConnection):void {
    ns = new NetStream(nc);
    ns.inBufferSeek = true;
    ns.bufferTime = 1;
    ns.backBufferTime = 5;
    video = new Video(64, 48);
    video.attachNetStream(ns);
    addChild(video);
    // The seek notices, those of seeks served from the buffer apart.
    var notices:int = 0, served:int = 0, waited:int = 0;
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Seek.Notify") return;
      notices++;
      if (String(e.info.description).indexOf(";client-inBufferSeek") >= 0) served++;
    });
    ns.play("recorded-avc");
    var targets:Array = [2, 1.5], after:Array = [4, 3];
    var frames:int = -1, before:BitmapData = null, target:Number = 0;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (targets == null) return;
      if (frames < 0 && targets.length == 0) {
        // The last notice may come a frame or a few after the picture.
        if (served < 2 && ++waited < 30) return;
        trace("notices " + notices + ", served from the buffer " + served);
        ns.close();
        trace("done");
        targets = null;
        return;
      }
      if (frames < 0) {
        if (ns.time < after[0]) return;
        after.shift();
        target = targets.shift();
        before = picture();
        ns.seek(target);
        frames = 0;
        return;
      }
      frames++;
      if (picture().compare(before) === 0 && frames <= 5) return;
      trace("seek(" + target + "): a new picture within one frame " + (frames <= 1) + ", time at the target " +
            (Math.abs(ns.time - target) < 0.15));
      frames = -1;
    });
  }
}
}
