// swf-version: 9
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// SWF 9 content hears no "render" events of a stream (RenderEvents).
// clip.flv (60 pictures) in a Video: each new picture shown is a "render"
// event of the stream, neither bubbling nor cancelable; none while paused.
public class RenderEventsSwf9 extends Sprite {
  private var ns:NetStream;
  private var renders:int = 0;
  private var pausedRenders:int = -1;

  public function RenderEventsSwf9() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {};
    var v:Video = new Video();
    addChild(v);
    v.attachNetStream(ns);
    ns.addEventListener("render", function(e:Event):void {
      if (renders++ == 0)
        trace("render: bubbles " + e.bubbles + " cancelable " + e.cancelable + " target " + (e.target == ns) +
              " " + e.type);
    });
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var c:String = e.info.code;
      if (c == "NetStream.Play.Stop") {
        trace("renders " + (renders >= 50 && renders <= 60) + " (" + (renders > 0) + ")");
        trace("done");
      }
    });
    ns.play("http://127.0.0.1:" + port + "/clip.flv");
    addEventListener(Event.ENTER_FRAME, waitPaused);
  }

  // A second into the play it pauses for 30 frames: the picture stands.
  private var frames:int = 0;
  private function waitPaused(e:Event):void {
    if (frames == 0) {
      if (ns.time < 1) return;
      ns.pause();
    }
    // What the frame of the pause showed is counted before it.
    if (++frames == 2) pausedRenders = renders;
    if (frames < 30) return;
    removeEventListener(Event.ENTER_FRAME, waitPaused);
    trace("renders while paused " + (renders - pausedRenders));
    ns.resume();
  }
}
}
