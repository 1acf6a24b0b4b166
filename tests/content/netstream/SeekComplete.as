package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// When a seek of a progressive play is told complete: clip.flv (a picture
// at 15 fps with a key frame each second) completes a seek whose first
// picture is at or after the target, playing or paused, naming the target;
// tone.flv (sound only) completes one only when its sound starts at the
// target itself, and a seek to 6 s, between two pieces of sound, is not
// told complete.
public class SeekComplete extends Sprite {
  private var port:String;
  private var ns:NetStream;
  private var waitFor:String = null;
  private var then:Function = null;

  public function SeekComplete() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); clip(); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function near(t:Number):Boolean { return Math.abs(ns.time - t) < 0.3; }

  private function on(code:String, f:Function):void { waitFor = code; then = f; }

  private function later(n:int, f:Function):void {
    var timer:Timer = new Timer(1, n);
    timer.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    timer.start();
  }

  private function open(name:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var i:Object = e.info;
      // The buffer's notices go out at most every 100 ms: when, against
      // the others, is not what this movie looks at.
      if (i.code.indexOf("NetStream.Buffer.") != 0)
        trace(name + ": " + i.code + (i.description ? " [" + i.description + "]" : ""));
      if (i.code == waitFor) { waitFor = null; var f:Function = then; then = null; f(); }
    });
  }

  private function clip():void {
    open("clip");
    var video:Video = new Video(160, 120);
    addChild(video);
    video.attachNetStream(ns);
    on("NetStream.Buffer.Full", function():void {
      ns.seek(2);
      on("NetStream.Seek.Complete", function():void {
        trace("clip: near 2 s " + near(2));
        // The key frame after 1.5 s is at 2 s: still complete, naming 1.5 s.
        ns.seek(1.5);
        on("NetStream.Seek.Complete", function():void {
          trace("clip: near 2 s " + near(2));
          ns.pause();
          ns.seek(1);
          on("NetStream.Seek.Complete", function():void {
            trace("clip: paused near 1 s " + near(1));
            ns.close();
            tone();
          });
        });
      });
    });
    ns.play("http://127.0.0.1:" + port + "/clip.flv");
  }

  private function tone():void {
    open("tone");
    on("NetStream.Buffer.Full", function():void {
      ns.seek(6);
      on("NetStream.Buffer.Full", function():void {
        later(5, function():void {
          trace("tone: near 6 s " + near(6));
          ns.seek(0);
          on("NetStream.Seek.Complete", function():void {
            trace("tone: near 0 s " + near(0));
            ns.close();
            trace("done");
          });
        });
      });
    });
    ns.play("http://127.0.0.1:" + port + "/tone.flv");
  }
}
}
