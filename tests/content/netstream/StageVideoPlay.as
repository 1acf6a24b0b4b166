// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.StageVideoAvailabilityEvent;
import tevix.events.StageVideoEvent;
import tevix.events.TimerEvent;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.media.StageVideo;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// The stage's video plane: its availability, the checks of its setters,
// then avc.mp4 and the same as an HTTP live stream played on it through the
// platform video player (render state, notices, size, seeks refused and
// taken, the end), and a file that is not there.
public class StageVideoPlay extends Sprite {
  private var port:String;
  private var sv:StageVideo;
  private var ns:NetStream;
  private var waitFor:String = null;
  private var then:Function = null;
  private var duration:Number = 0;

  public function StageVideoPlay() {
    stage.addEventListener(StageVideoAvailabilityEvent.STAGE_VIDEO_AVAILABILITY, function(e:StageVideoAvailabilityEvent):void {
      trace("availability " + e.availability + ", planes " + stage.stageVideos.length);
      sv = stage.stageVideos[0];
      setters();
      var l:URLLoader = new URLLoader();
      l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); playFile(); });
      l.load(new URLRequest("http-port.txt"));
    });
  }

  private function attempt(label:String, f:Function):void {
    try {
      f();
      trace(label + ": ok");
    } catch (e:Error) {
      trace(label + ": " + (e is RangeError ? "RangeError" : e is ArgumentError ? "ArgumentError" : "TypeError") +
            " " + e.errorID);
    }
  }

  private function setters():void {
    attempt("viewPort 0 0 8191 8191", function():void { sv.viewPort = new Rectangle(0, 0, 8191, 8191); });
    attempt("viewPort 0 0 8192 10", function():void { sv.viewPort = new Rectangle(0, 0, 8192, 10); });
    attempt("viewPort 10 10 -5 5", function():void { sv.viewPort = new Rectangle(10, 10, -5, 5); });
    attempt("viewPort null", function():void { sv.viewPort = null; });
    attempt("zoom 1 16", function():void { sv.zoom = new Point(1, 16); });
    attempt("zoom 0.5 1", function():void { sv.zoom = new Point(0.5, 1); });
    attempt("pan NaN", function():void { sv.pan = new Point(NaN, 0); });
    trace("viewPort " + sv.viewPort + " zoom " + sv.zoom + " colorSpaces " + sv.colorSpaces.join(","));
    sv.zoom = new Point(1, 1);
    sv.viewPort = new Rectangle(0, 0, 128, 96);
  }

  private function on(code:String, f:Function):void { waitFor = code; then = f; }

  private function whenTime(t:Number, f:Function):void {
    var timer:Timer = new Timer(5);
    timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (ns.time >= t) { timer.stop(); f(); }
    });
    timer.start();
  }

  private function open():void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {onMetaData: function(m:Object):void {
      duration = m.duration;
      trace("onMetaData width " + m.width + " height " + m.height + " duration near 4 " + (Math.abs(m.duration - 4) < 0.1));
    }};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code + " " + e.info.level);
      if (e.info.code == waitFor) { waitFor = null; var f:Function = then; then = null; f(); }
    });
    sv.attachNetStream(ns);
  }

  private function playFile():void {
    sv.addEventListener(StageVideoEvent.RENDER_STATE, function(e:StageVideoEvent):void {
      trace("renderState " + e.status + " " + e.colorSpace);
    });
    open();
    on("NetStream.Buffer.Full", function():void {
      trace("plane video " + sv.videoWidth + "x" + sv.videoHeight);
      whenTime(1, function():void {
        // Not before the end: refused.
        ns.seek(duration);
        ns.seek(2.5);
        on("NetStream.Buffer.Full", function():void {
          trace("after the seek near 2.5 " + (Math.abs(ns.time - 2.5) < 0.2));
          // Paused, a seek moves the time but does not play on.
          ns.pause();
          ns.seek(1);
          later(30, function():void {
            var at:Number = ns.time;
            trace("paused seek near 1 " + (Math.abs(at - 1) < 0.05));
            later(10, function():void {
              trace("still paused " + (ns.time == at));
              ns.resume();
            });
          });
          on("NetStream.Play.Stop", function():void {
            trace("stopped near the end " + (Math.abs(ns.time - 4) < 0.2));
            ns.close();
            playLive();
          });
        });
      });
    });
    ns.play("http://127.0.0.1:" + port + "/avc.mp4");
  }

  private function later(n:int, f:Function):void {
    var timer:Timer = new Timer(1, n);
    timer.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    timer.start();
  }

  // Damaged and missing files: the platform player's status, and the
  // movie goes on.
  private var bad:Array = ["avc-damaged.mp4", "avc-noconfig.mp4", "missing.mp4", "notflv.mp4", "/no/such/file.mp4"];

  private function nextBad():void {
    if (bad.length == 0) {
      trace("done");
      return;
    }
    var name:String = bad.shift();
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var s:NetStream = new NetStream(nc);
    s.client = {};
    sv.attachNetStream(s);
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var c:String = e.info.code;
      if (c == "NetStream.Buffer.Full" || c == "NetStream.Buffer.Empty") return;
      trace(name + ": " + c + " " + e.info.level);
      if (c != "NetStream.Play.Start") {
        s.close();
        nextBad();
      }
    });
    s.play(name.charAt(0) == "/" ? name : "http://127.0.0.1:" + port + "/" + name);
  }

  private function playLive():void {
    open();
    on("NetStream.Play.Stop", function():void {
      trace("live stream stopped near the end " + (Math.abs(ns.time - 4) < 0.3));
      ns.close();
      nextBad();
    });
    // A playlist name in capitals, with a query.
    ns.play("http://127.0.0.1:" + port + "/hls/live.M3U8?token=1");
  }
}
}
