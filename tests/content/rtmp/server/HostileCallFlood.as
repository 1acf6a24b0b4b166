package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.getTimer;

// A server that answers the call "flood" with 2,000 calls of 37 KB each
// (74 MB of AMF0 objects of 1,000 members, which the handler takes as text):
// the movie's frames keep their
// pace while the calls come in, since a frame gives incoming calls only a
// bounded share of its time. The mean frame interval over the flood stays
// within 10 % of the one measured before it, and every call arrives.
public class HostileCallFlood extends Sprite {
  private var m_last:int = -1;
  private var m_before:Array = [];
  private var m_during:Array = [];
  private var m_flooding:Boolean = false;
  private var m_calls:int = 0;
  private var m_nc:NetConnection;

  public function HostileCallFlood() {
    stage.frameRate = 30;
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      for each (var line:String in String(l.data).split("\n")) {
        var f:Array = line.split(" ");
        if (f[0] == "callflood") connect(f[1]);
      }
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function connect(port:String):void {
    m_nc = new NetConnection();
    m_nc.objectEncoding = 0;
    m_nc.client = {
      onFlood: function(o:String):void { m_calls++; },
      onFloodEnd: function():void { finish(); }
    };
    m_nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") addEventListener(Event.ENTER_FRAME, frame);
    });
    m_nc.connect("rtmp://127.0.0.1:" + port + "/app");
  }

  private function frame(e:Event):void {
    var now:int = getTimer();
    if (m_last >= 0) (m_flooding ? m_during : m_before).push(now - m_last);
    m_last = now;
    if (!m_flooding && m_before.length == 60) {
      m_flooding = true;
      m_nc.call("flood", null);
    }
  }

  private static function mean(a:Array):Number {
    var s:Number = 0;
    for each (var v:int in a) s += v;
    return s / a.length;
  }

  private function finish():void {
    removeEventListener(Event.ENTER_FRAME, frame);
    var before:Number = mean(m_before), during:Number = mean(m_during);
    trace("calls " + m_calls);
    trace("frames during the flood: " + (m_during.length >= 30 ? "30 or more" : String(m_during.length)));
    trace("mean frame interval within 10 %: " + (during <= before * 1.1) +
          (during <= before * 1.1 ? "" : " (" + before + " ms before, " + during + " ms during)"));
    trace("FIGURES before " + before.toFixed(2) + " during " + during.toFixed(2) + " frames " + m_during.length);
    m_nc.close();
    trace("done");
  }
}
}
