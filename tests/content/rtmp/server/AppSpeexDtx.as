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

// Speech with silence suppression without a buffer (bufferTime 0) from the
// application peer: three seconds of Speex at their pace, a tone from 0.4 s
// to 1 s of each second and the encoder's smallest frames between.
// check_speex_dtx.py finds in the mix written by --audio wav: once the
// first talk spurt has set the delay, each spurt plays whole.
public class AppSpeexDtx extends Sprite {
  public function AppSpeexDtx() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var nc:NetConnection = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code != "NetConnection.Connect.Success") return;
        var ns:NetStream = new NetStream(nc);
        ns.bufferTime = 0;
        ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
          if (e.info.code != "NetStream.Play.Start") return;
          var t:Timer = new Timer(4000, 1);
          t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void {
            trace("played " + (ns.time > 2.5));
            ns.close();
            nc.close();
            trace("done");
          });
          t.start();
        });
        ns.play("live-speex-dtx");
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/app");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }
}
}
