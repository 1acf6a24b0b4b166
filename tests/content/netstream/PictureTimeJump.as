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
import tevix.utils.setTimeout;

// A file of pictures without sound whose times jump 15 s ahead after its
// first two seconds (jump.flv: 0 to 1.93 s, then 17 to 18.93 s): the
// stream's time goes on from the pictures after the jump, which show at
// once, where waiting out the 15 s would leave the picture standing.
public class PictureTimeJump extends Sprite {
  private var ns:NetStream;
  private var started:int;

  public function PictureTimeJump() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    var v:Video = new Video(160, 120);
    addChild(v);
    v.attachNetStream(ns);
    ns.client = {};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Play.Stop") {
        trace("stopped at " + ns.time.toFixed(1) + " after less than 6 s " + (getTimer() - started < 6000) +
              ", every picture decoded " + (ns.decodedFrames == 60));
        trace("done");
      }
    });
    setTimeout(function():void {
      trace("at 1.5 s before the jump: " + (ns.time > 1 && ns.time < 1.93));
    }, 1500);
    setTimeout(function():void {
      trace("at 3 s past the jump: " + (ns.time > 17 && ns.time < 18.93) + ", pictures after it decoded " + (ns.decodedFrames > 31));
    }, 3000);
    started = getTimer();
    ns.play("http://127.0.0.1:" + port + "/jump.flv");
  }
}
}
