// swf-version: 15
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.setTimeout;

// A file play paused at its start, from a SWF 15 movie: the buffer's notices
// come while it is paused (Buffer.Full before the resume); PausedNotices, a
// SWF 14 movie, hears them after the resume.
public class PausedNoticesSwf15 extends Sprite {
  private var ns:NetStream;

  public function PausedNoticesSwf15() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Video.DimensionChange") return;
      trace("status " + e.info.code);
      if (e.info.code == "NetStream.Play.Start") {
        ns.pause();
        setTimeout(function():void {
          trace("resume, the time held " + ns.time);
          ns.resume();
        }, 1500);
        setTimeout(function():void { trace("done"); }, 3000);
      }
    });
    ns.play("http://127.0.0.1:" + port + "/clip.flv");
  }
}
}
