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

// Speech without a buffer (bufferTime 0) from the application peer: three
// seconds of A-law and then three of mu-law, each in 20 ms messages at their
// pace with one lost, two swapped, one sent twice and one 50 ms late.
// check_g711_jitter.py finds in the mix written by --audio wav: two sounds
// of about three seconds, each without a gap.
public class AppG711Jitter extends Sprite {
  public function AppG711Jitter() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var nc:NetConnection = new NetConnection();
      var names:Array = ["live-alaw-jitter", "live-ulaw-jitter"];
      function playNext():void {
        var ns:NetStream = new NetStream(nc);
        ns.bufferTime = 0;
        var name:String = names.shift();
        ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
          if (e.info.code != "NetStream.Play.Start") return;
          var t:Timer = new Timer(4000, 1);
          t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void {
            trace(name + " played " + (ns.time > 2.5));
            ns.close();
            if (names.length > 0) {
              playNext();
            } else {
              nc.close();
              trace("done");
            }
          });
          t.start();
        });
        ns.play(name);
      }
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") playNext();
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/app");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }
}
}
