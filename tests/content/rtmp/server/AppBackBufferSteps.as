package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Steps of more than five messages through the back buffer of a server
// stream (the application "seekable"; "recorded-clip" brings sound in
// tenths of a second), and what the back buffer reports:
// - without inBufferSeek the stream keeps nothing it reports: 0;
// - a step of n lands n messages away, for n past the margin too;
// - a step further than the buffers reach moves nothing;
// - the steps of one frame bring "NetStream.Step.Notify" and a new
//   "NetStream.Play.Start" once, a step of a later frame both again, each
//   followed by "NetStream.Step.Complete" naming where the last one landed.
public class AppBackBufferSteps extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var heard:Array = [];

  public function AppBackBufferSteps() {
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

  private function when(test:Function, f:Function):void {
    if (test()) f();
    else later(20, function():void { when(test, f); });
  }

  private function play():void {
    ns = new NetStream(nc);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Step.Notify" || e.info.code == "NetStream.Play.Start") heard.push(e.info.code);
      // The completion names the target, the paused stream's time.
      if (e.info.code == "NetStream.Step.Complete")
        heard.push(e.info.code + (e.info.description == "Step Complete" + Math.round(ns.time * 1000)
                                  ? " at the stream time" : " [" + e.info.description + "] at " + ns.time));
    });
    ns.play("recorded-clip");
    when(function():Boolean { return ns.time >= 2.5; }, function():void {
      trace("kept back without inBufferSeek: " + ns.backBufferLength);
      ns.inBufferSeek = true;
      trace("kept back with inBufferSeek: " + (ns.backBufferLength > 2));
      steps();
    });
  }

  private function tenths(from:Number):int { return Math.round((ns.time - from) * 10); }

  private function steps():void {
    ns.pause();
    // From a message's own time on.
    ns.step(-1);
    var cases:Array = [-7, 7, -6, 6, 9, -9];
    for each (var n:int in cases) {
      var t:Number = ns.time;
      ns.step(n);
      trace("step " + n + " moves " + tenths(t) + " tenths");
    }
    var at:Number = ns.time;
    ns.step(-400);
    trace("a step back past the buffer moves " + tenths(at));
    ns.step(400);
    trace("a step ahead past the buffer moves " + tenths(at));
    heard = [];
    later(300, function():void {
      trace("heard after the steps: " + heard.join(", "));
      heard = [];
      ns.step(1);
      later(300, function():void {
        trace("heard after one more step: " + heard.join(", "));
        trace("done");
      });
    });
  }
}
}
