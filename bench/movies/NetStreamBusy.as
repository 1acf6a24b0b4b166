package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.getTimer;

// A busy frame script beside a playing stream, at 60 frames a second on the
// real clock. "play-path.txt" beside the movie holds the file URL to play
// ("none": the script alone for the same time) and the milliseconds the
// script works each frame. Each frame the script spins for that long; the
// movie counts the frames, those that came late (more than 1.5 frame
// periods after the one before) and, for the stream, the pictures decoded
// and how far its time fell behind the wall clock at the end. It traces
// "frames F late L decoded D behind B" and "done".
public class NetStreamBusy extends Sprite {
  private static const SECONDS:Number = 8;

  public function NetStreamBusy() {
    stage.frameRate = 60;
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var words:Array = String(l.data).split(/\s+/);
      start(words[0], Number(words[1]));
    });
    l.load(new URLRequest("play-path.txt"));
  }

  private function start(path:String, busyMs:Number):void {
    var ns:NetStream = null;
    var began:int = -1;
    if (path != "none") {
      var nc:NetConnection = new NetConnection();
      nc.connect(null);
      ns = new NetStream(nc);
      ns.client = {};
      var video:Video = new Video(stage.stageWidth, stage.stageHeight);
      addChild(video);
      video.attachNetStream(ns);
      ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetStream.Play.Start") began = getTimer();
      });
      ns.play(path);
    } else {
      began = getTimer();
    }
    var frames:int = 0, late:int = 0, last:int = -1, sink:Number = 0;
    addEventListener(Event.ENTER_FRAME, function tick(e:Event):void {
      var now:int = getTimer();
      // The busy script: arithmetic for busyMs.
      while (getTimer() - now < busyMs) sink += Math.sqrt(sink + 1);
      if (began < 0 || now - began < 500) {
        last = now;
        return;
      }
      frames++;
      if (last >= 0 && now - last > 25) late++;
      last = now;
      if (now - began < SECONDS * 1000 + 500) return;
      removeEventListener(Event.ENTER_FRAME, tick);
      var behind:Number = ns ? (now - began) / 1000 - ns.time : 0;
      trace("frames " + frames + " late " + late + " decoded " + (ns ? ns.decodedFrames : 0) +
            " behind " + behind.toFixed(3));
      if (ns) ns.close();
      trace("done");
    });
  }
}
}
