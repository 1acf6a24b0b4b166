package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Camera;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.getTimer;

// Publishing the pattern camera with a buffer time of 1 s to a peer that
// reads about 16 KB a second: the publish buffer must hold what the
// connection cannot take, report "NetStream.Buffer.Full", drop pictures so
// that it never holds much more than twice its time, and, once the camera
// goes, drain and report "NetStream.Buffer.Empty".
public class AppSlowPublish extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var fullAt:int = -1;
  private var longest:Number = 0;
  private var detached:Boolean = false;

  public function AppSlowPublish() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") return;
      var cam:Camera = Camera.getCamera();
      if (cam == null) { trace("no camera"); trace("done"); return; }
      cam.setMode(320, 240, 15);
      cam.setQuality(0, 100);
      cam.setKeyFrameInterval(15);
      ns = new NetStream(nc);
      ns.bufferTime = 1;
      ns.addEventListener(NetStatusEvent.NET_STATUS, streamStatus);
      ns.attachCamera(cam);
      ns.publish("slowcam");
      addEventListener(Event.ENTER_FRAME, sample);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/slow");
  }

  private function streamStatus(e:NetStatusEvent):void {
    var code:String = e.info.code;
    if (code == "NetStream.Publish.Start") trace("publishing");
    else if (code == "NetStream.Buffer.Full" && fullAt < 0) {
      fullAt = getTimer();
      trace("the connection fell behind: NetStream.Buffer.Full");
    } else if (code == "NetStream.Buffer.Empty" && detached && ns.bufferLength == 0) {
      // (An earlier notice may come while the rest still drains.)
      trace("after the camera went: NetStream.Buffer.Empty, buffer length 0");
      removeEventListener(Event.ENTER_FRAME, sample);
      nc.close();
      trace("done");
    }
  }

  private function sample(e:Event):void {
    if (detached) return;
    longest = Math.max(longest, ns.bufferLength);
    // Four seconds after it first filled, the buffer is still bounded; the
    // camera goes while the buffer holds something to drain (a drop step
    // may just have emptied it), so that a last take empties it.
    if (fullAt >= 0 && getTimer() - fullAt > 4000 && ns.bufferLength >= 0.2) {
      trace("video sent: " + (ns.info.videoByteCount > 0));
      trace("held at most twice the buffer time (and a picture): " + (longest > 0.5 && longest <= 2.2) +
            (longest > 0.5 && longest <= 2.2 ? "" : " (" + longest + " s)"));
      detached = true;
      ns.attachCamera(null);
    }
  }
}
}
