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

// Live speech without a buffer (bufferTime 0) from the application peer,
// each play on a connection of its own:
// - "live-speex-short": 40 ms of Speex and then nothing, not even the
//   empty message that ends the sound: what arrived plays all the same;
// - "live-speex-nelly": Speex, then Nellymoser from 1.5 s: the stream plays
//   on across the change from speech to sound.
public class AppLiveSpeechEdges extends Sprite {
  private var lines:Object = {};
  private var names:Array = ["live-speex-short", "live-speex-nelly"];
  private var left:int = 2;

  public function AppLiveSpeechEdges() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var port:String = String(l.data);
      play(port, "live-speex-short", 1500, function(ns:NetStream):String {
        return "played " + (ns.time > 0);
      });
      play(port, "live-speex-nelly", 2800, function(ns:NetStream):String {
        return "plays on " + (ns.time > 2.2 && ns.time < 3.1);
      });
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function play(port:String, name:String, after:int, check:Function):void {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") return;
      var ns:NetStream = new NetStream(nc);
      ns.bufferTime = 0;
      var started:Boolean = false;
      ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code != "NetStream.Play.Start" || started) return;
        started = true;
        var t:Timer = new Timer(after, 1);
        t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void {
          lines[name] = check(ns);
          ns.close();
          nc.close();
          if (--left > 0) return;
          for each (var n:String in names) trace(n + ": " + lines[n]);
          trace("done");
        });
        t.start();
      });
      ns.play(name);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/app");
  }
}
}
