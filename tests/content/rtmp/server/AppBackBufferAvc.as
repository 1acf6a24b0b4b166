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

// Steps and seeks served from the buffers of an H.264 stream with
// B-pictures ("recorded-avc": ten pictures a second, a key picture every
// second, sent in decoding order):
// - a step of one lands on the next picture in showing order, back or
//   ahead, the first after a pause too (from the picture shown, not the
//   last one decoded);
// - a seek back into the middle of a second starts again at its key picture
//   with the decoder's configuration put back: pictures are decoded again.
public class AppBackBufferAvc extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;

  public function AppBackBufferAvc() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      nc = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") play();
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/seekable");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private static function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    t.start();
  }

  // After ms and then a few more frames: the stream shows the picture of a
  // pause or a step on a frame of its own, which a busy machine can put
  // after a timer of any length.
  private function settled(ms:int, f:Function):void {
    later(ms, function():void {
      var frames:int = 0;
      var tick:Function = function(e:Event):void {
        if (++frames < 4) return;
        removeEventListener(Event.ENTER_FRAME, tick);
        f();
      };
      addEventListener(Event.ENTER_FRAME, tick);
    });
  }

  private function when(test:Function, f:Function):void {
    if (test()) f();
    else later(20, function():void { when(test, f); });
  }

  private function play():void {
    ns = new NetStream(nc);
    ns.inBufferSeek = true;
    var v:Video = new Video(64, 48);
    v.attachNetStream(ns);
    addChild(v);
    ns.play("recorded-avc");
    when(function():Boolean { return ns.time >= 3.5; }, function():void {
      ns.pause();
      settled(200, steps);
    });
  }

  private function tenths(from:Number):int { return Math.round((ns.time - from) * 10); }

  // One step at a time, each after the picture of the last one is shown.
  private var moves:Array = [];
  private function steps(list:Array = null):void {
    if (list == null) list = [1, 1, 1, 1, -1, -1, -1, 2, -2, 3];
    if (list.length) {
      var t:Number = ns.time;
      var n:int = list.shift();
      ns.step(n);
      moves.push(n + ":" + tenths(t));
      settled(150, function():void { steps(list); });
      return;
    }
    trace("steps (frames:tenths moved) " + moves.join(" "));
    ns.resume();
    later(300, function():void {
      ns.seek(2.45);
      trace("time after seeking into the middle of a second: " + ns.time);
      var decoded:uint = ns.decodedFrames;
      later(600, function():void {
        trace("pictures decoded again after the seek: " + (ns.decodedFrames > decoded));
        trace("done");
      });
    });
  }
}
}
