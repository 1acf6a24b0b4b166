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

// "live-speex-spurts" from the application peer without a buffer
// (bufferTime 0): two talk spurts of Speex, the second after 3 s with no
// sound at all. check_speex_spurts.py finds both whole in the mix.
public class AppSpeexSpurts extends Sprite {
  public function AppSpeexSpurts() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var nc:NetConnection = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code != "NetConnection.Connect.Success") return;
        var ns:NetStream = new NetStream(nc);
        ns.bufferTime = 0;
        var started:Boolean = false;
        ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
          if (e.info.code != "NetStream.Play.Start" || started) return;
          started = true;
          var t:Timer = new Timer(7500, 1);
          t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void {
            ns.close();
            nc.close();
            trace("done");
          });
          t.start();
        });
        ns.play("live-speex-spurts");
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/app");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }
}
}
