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

// Two speech streams at once, each without a buffer: the A-law sound of
// the application peer and, a second later, the mu-law one (both with
// their faults). check_g711_pair.py finds in the mix one sound from the
// first's start to the second's end, without a gap.
public class AppG711Pair extends Sprite {
  public function AppG711Pair() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      // Each on a connection of its own (the peer sends one play at a time).
      var names:Array = ["live-alaw-jitter", "live-ulaw-jitter"];
      function playNext():void {
        var nc:NetConnection = new NetConnection();
        var name:String = names.shift();
        nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
          if (e.info.code != "NetConnection.Connect.Success") return;
          var ns:NetStream = new NetStream(nc);
          ns.bufferTime = 0;
          ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
            if (e.info.code != "NetStream.Play.Start") return;
            trace(name + " started");
            var t:Timer = new Timer(names.length > 0 ? 1000 : 4000, 1);
            t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void {
              if (names.length > 0) {
                playNext();
              } else {
                trace("done");
              }
            });
            t.start();
          });
          ns.play(name);
        });
        nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/app");
      }
      playNext();
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }
}
}
