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

// A seek served from the buffer puts the stream's metadata back at the
// target ("recorded-data": onMetaData at 0, and at 1 s an onCuePoint whose
// name is "onMetaData", then sound in tenths of a second):
// - a seek back past the cue point brings onMetaData again, not the cue
//   point that merely names it;
// - once the metadata has left the back buffer, a seek to where no data
//   message follows still brings it.
public class AppBackBufferMetadata extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var heard:Array = [];

  public function AppBackBufferMetadata() {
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
    ns.client = {
      onMetaData: function(info:Object):void { heard.push("onMetaData duration " + info.duration); },
      onCuePoint: function(info:Object):void { heard.push("onCuePoint " + info.name); }
    };
    ns.play("recorded-data");
    when(function():Boolean { return ns.time >= 2.5; }, function():void {
      report("before any seek");
      ns.seek(1.5);
      later(300, function():void {
        report("after a seek back past the cue point");
        when(function():Boolean { return ns.time >= 5; }, function():void {
          ns.seek(4);
          later(300, function():void {
            report("after a seek once the metadata left the back buffer");
            trace("done");
          });
        });
      });
    });
  }

  private function report(what:String):void {
    trace(what + ": " + (heard.length ? heard.join(", ") : "nothing"));
    heard = [];
  }
}
}
