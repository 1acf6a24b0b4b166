package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Plays RtmfpLatePublisher's "late" before it is published, and waits.
public class RtmfpLateSubscriber extends Sprite {
  private var nc:NetConnection;
  private var s:NetStream;

  public function RtmfpLateSubscriber() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection: " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") lookup();
      else if (e.info.code == "NetStream.Connect.Closed") later(100, function():void { nc.close(); });
      else if (e.info.code == "NetConnection.Connect.Closed") trace("done");
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function lookup():void {
    nc.call("lookup", new Responder(function(id:*):void {
      if (id == null) { later(100, lookup); return; }
      s = new NetStream(nc, id);
      var client:Object = {};
      client["|RtmpSampleAccess"] = function(audio:Boolean, video:Boolean):void {
        trace("sample access " + audio + " " + video);
      };
      client.greet = function(text:String):void {
        trace("greet " + text);
        s.send("hi", text);
      };
      s.client = client;
      s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        trace("stream: " + e.info.code + " (" + e.info.description + ")");
      });
      s.play("late");
    }), "late");
  }
}
}
