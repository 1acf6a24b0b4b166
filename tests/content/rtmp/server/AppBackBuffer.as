package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// What a server stream has played stays in its back buffer, up to
// backBufferTime behind the play time, and serves seeks and steps back
// without the server (the application "seekable" announces in-buffer
// seeking; a play of "recorded-clip" brings twenty seconds of sound in
// tenths of a second at once):
// - after four seconds of play about three seconds are kept back;
// - a seek two seconds back is served from the buffer, the time is the
//   target at once, and the server hears "seekRaw";
// - steps back and ahead move a message (a tenth) at a time; the two
//   steps of one frame bring one "NetStream.Step.Notify" and a new start;
// - a seek before what is kept goes to the server ("seek").
public class AppBackBuffer extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  // The codes heard after the seek back, with how often (the server's
  // answers and the stream's own notices come in no fixed order).
  private var heard:Object = {};

  public function AppBackBuffer() {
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
    ns.inBufferSeek = true;
    trace("back buffer time " + ns.backBufferTime + ", kept before play " + ns.backBufferLength);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.SeekStart.Notify" || e.info.code.indexOf("NetStream.Buffer") == 0) return;
      var line:String = e.info.code + (e.info.description ? " (" + e.info.description.replace(/Seeking [0-9]+/, "Seeking <time>").replace(/Complete[0-9]+/, "Complete<time>") + ")" : "");
      if (e.info.code == "NetStream.Play.Start" && !heard.playing) {
        heard.playing = true;
        trace("status " + line);
      } else {
        heard[line] = (heard[line] || 0) + 1;
      }
    });
    ns.play("recorded-clip");
    when(function():Boolean { return ns.time >= 4; }, seekBack);
  }

  private function seekBack():void {
    var kept:Number = ns.backBufferLength;
    trace("kept back after four seconds about three: " + (kept >= 2.9 && kept <= 3.2));
    var target:Number = Math.floor(ns.time * 10) / 10 - 2;
    ns.seek(target);
    trace("time after seeking two seconds back is the target " + (Math.abs(ns.time - target) < 0.001));
    later(100, steps);
  }

  private function steps():void {
    ns.pause();
    var t:Number = ns.time;
    ns.step(-3);
    // The third message before the time (the time lies between two).
    trace("three steps back land on the third message before: " + (Math.abs(ns.time - (Math.floor(t * 10) / 10 - 0.2)) < 0.001));
    t = ns.time;
    ns.step(2);
    trace("two steps ahead from a message: " + Math.round((ns.time - t) * 10) + " tenths");
    ns.resume();
    // Before what is kept: the server.
    ns.seek(0);
    nc.call("streamLog", new Responder(function(text:String):void {
      for each (var line:String in text.split("\n"))
        if (line.indexOf("seek") >= 0) trace("  " + line.replace(/[0-9.]+$/, "<time>"));
      later(500, function():void {
        var codes:Array = [];
        for (var k:String in heard) if (k != "playing") codes.push(k + " x" + heard[k]);
        codes.sort();
        for each (var c:String in codes) trace("heard " + c);
        trace("done");
      });
    }));
  }
}
}
