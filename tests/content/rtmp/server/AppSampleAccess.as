package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.SoundMixer;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;
import tevix.utils.Timer;

// The sound of a server's stream may be read by content (the mixer's
// spectrum) only once the server granted it in "|RtmpSampleAccess": the
// application peer sends that message with the flags of the names
// "access-<audio>-<video>" before their sound, and none for
// "access-none". A close forgets the grant. Then bufferTimeMax, which a
// server stream keeps only with a buffer time and while it is not recorded.
public class AppSampleAccess extends Sprite {
  private var base:String;
  private var nc:NetConnection;
  private var ns:NetStream;
  private var names:Array = ["access-none", "access-true-false", "access-false-true", "access-true-true"];

  public function AppSampleAccess() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      base = "rtmp://127.0.0.1:" + String(l.data) + "/";
      nc = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") start();
      });
      nc.connect(base + "live");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private static function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function playing(f:Function, tries:int = 100):void {
    later(100, function():void {
      if (ns.time >= 0.2 || tries == 0) f();
      else playing(f, tries - 1);
    });
  }

  private static function spectrum():String {
    var inaccessible:Boolean = SoundMixer.areSoundsInaccessible();
    try {
      SoundMixer.computeSpectrum(new ByteArray());
      return "inaccessible " + inaccessible + ", spectrum read";
    } catch (e:SecurityError) {
      return "inaccessible " + inaccessible + ", spectrum refused " + e.errorID;
    }
    return "";
  }

  private function start():void {
    trace("before any play: " + spectrum());
    ns = new NetStream(nc);
    ns.bufferTime = 0.5;
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Play.Start" || names.length == 0) return;
      // Once the sound plays, what came before it (at time 0) is delivered.
      playing(function():void {
        trace(names[0] + ": " + spectrum());
        names.shift();
        if (names.length > 0) {
          ns.play(names[0]);
          return;
        }
        ns.close();
        later(200, function():void {
          trace("closed: " + spectrum());
          ns.play("access-none");
          playing(function():void {
            trace("played again without a grant: " + spectrum());
            ns.close();
            limits();
          });
        });
      });
    });
    ns.play(names[0]);
  }

  private function limits():void {
    var live:NetStream = new NetStream(nc);
    live.bufferTimeMax = 4;
    trace("bufferTimeMax without a buffer time: " + live.bufferTimeMax);
    live.bufferTime = 1;
    live.bufferTimeMax = 4;
    trace("bufferTimeMax with a buffer time: " + live.bufferTimeMax);
    live.bufferTimeMax = -1;
    trace("bufferTimeMax below 0: " + live.bufferTimeMax);
    var recorded:NetStream = new NetStream(nc);
    recorded.bufferTime = 1;
    recorded.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Play.Start") return;
      recorded.bufferTimeMax = 4;
      trace("bufferTimeMax of a recorded stream: " + recorded.bufferTimeMax);
      recorded.close();
      trace("done");
    });
    recorded.play("recorded");
  }
}
}
