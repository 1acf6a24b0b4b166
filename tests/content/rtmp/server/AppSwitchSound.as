package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamPlayOptions;
import tevix.net.NetStreamPlayTransitions;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// A server switch while the sound plays: the application peer sends five
// seconds of a 440 Hz MP3 tone for "switching-tone", and on the play2 the
// switch event at its offset (1.7 s) and three seconds of an 880 Hz tone
// from there on. The mix (checked by check_switch_sound.py) hears the first
// tone up to the switch and then the second one only: nothing of the first
// tone's sound from past the switch, even where it was decoded ahead.
public class AppSwitchSound extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var waited:int = 0;
  private var switched:Boolean = false;

  public function AppSwitchSound() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      nc = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, connected);
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/streams");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function connected(e:NetStatusEvent):void {
    if (e.info.code != "NetConnection.Connect.Success") return;
    ns = new NetStream(nc);
    ns.bufferTime = 1;
    ns.play("switching-tone");
    var t:Timer = new Timer(10);
    t.addEventListener(TimerEvent.TIMER, tick);
    t.start();
  }

  private function tick(e:TimerEvent):void {
    ++waited;
    if (!switched && ns.time >= 1.4) {
      switched = true;
      trace("switching at 1.7 s: " + (ns.time < 1.7));
      var o:NetStreamPlayOptions = new NetStreamPlayOptions();
      o.streamName = "other";
      o.transition = NetStreamPlayTransitions.SWITCH;
      o.offset = 1.7;
      ns.play2(o);
    }
    // The second tone plays to 4.7 s.
    if ((switched && ns.time >= 4.6) || waited > 1500) {
      Timer(e.target).stop();
      trace("played past 4.6 s: " + (ns.time >= 4.6));
      nc.close();
      trace("done");
    }
  }
}
}
