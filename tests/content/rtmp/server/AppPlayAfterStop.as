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

// A live stream played with a buffer, then another play on it (which adds
// to what is buffered): the server first says "NetStream.Play.Stop" of the
// stream it played, then "NetStream.Play.Start". The stop is shown, but the
// start that follows takes its end back: the play goes on with no
// "NetStream.Buffer.Flush" (the application peer sends five seconds of
// sound behind each start).
public class AppPlayAfterStop extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;

  public function AppPlayAfterStop() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      nc = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") start();
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/live");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private static function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function start():void {
    ns = new NetStream(nc);
    ns.bufferTime = 1;
    var second:Boolean = false;
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace((second ? "second play: " : "first play: ") + e.info.code);
      if (e.info.code == "NetStream.Buffer.Full" && !second) {
        later(500, function():void {
          second = true;
          ns.play("after-stop");
          later(3000, function():void {
            trace("three seconds on: " + (ns.time > 1.5 ? "it plays on" : "time " + ns.time));
            trace("done");
          });
        });
      }
    });
    ns.play("live");
  }
}
}
