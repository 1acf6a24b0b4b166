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

// Pauses, resumes and seeks a progressive sound-only FLV (ten seconds): the
// notices, the stream time through each step, the seeks refused.
public class SeekPause extends Sprite {
  private var ns:NetStream;
  private var steps:Array;
  private var waitFor:String = null;
  private var then:Function = null;

  public function SeekPause() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  // Within two frames at 24 a second: a seek made by a 10 ms timer runs
  // between frames (the 60 Hz passes), and the stream plays on from its
  // target until the status of the next frame.
  private function near(t:Number):Boolean { return Math.abs(ns.time - t) < 0.085; }

  // Runs f once the stream reports the code.
  private function on(code:String, f:Function):void { waitFor = code; then = f; }

  // Runs f once the stream time has reached t.
  private function whenTime(t:Number, f:Function):void {
    var timer:Timer = new Timer(10);
    timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (ns.time >= t) { timer.stop(); f(); }
    });
    timer.start();
  }

  // Runs f after n frames.
  private function later(n:int, f:Function):void {
    var timer:Timer = new Timer(1, n);
    timer.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    timer.start();
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var i:Object = e.info;
      trace("status " + i.code + " " + i.level + (i.description ? " [" + i.description + "]" : "") +
            (i.details ? " details " + Number(i.details).toFixed(1) : ""));
      if (i.code == waitFor) { waitFor = null; var f:Function = then; then = null; f(); }
    });
    ns.seek(1);
    trace("seek before play: nothing");
    on("NetStream.Buffer.Full", function():void {
      whenTime(1, function():void {
        ns.pause();
        var at:Number = ns.time;
        trace("paused near 1 s " + (Math.abs(at - 1) < 0.1));
        later(20, function():void {
          trace("time stood still while paused " + (ns.time == at));
          ns.resume();
          whenTime(at + 0.5, function():void {
            trace("time runs again");
            ns.seek(6);
            on("NetStream.Buffer.Full", function():void {
              trace("after the seek near 6 s " + near(6));
              ns.seek(-1);
              ns.seek(50);
              on("NetStream.Seek.InvalidTime", function():void {
                trace("after the refused seeks still near 6 s " + (Math.abs(ns.time - 6) < 0.3));
                ns.seek(0.5);
                on("NetStream.Buffer.Full", function():void {
                  trace("back near 0.5 s " + near(0.5));
                  ns.togglePause();
                  ns.togglePause();
                  ns.close();
                  trace("closed: time " + ns.time + " bufferLength " + ns.bufferLength);
                  ns.seek(2);
                  ns.pause();
                  trace("seek and pause after close: nothing");
                  trace("done");
                });
              });
            });
          });
        });
      });
    });
    ns.play("http://127.0.0.1:" + port + "/tone.flv");
  }
}
}
