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

// Plays RtmfpRelayPublisher's "cam" by its peer ID; the two players'
// namespaces do not reach each other, so the session and the stream's
// messages go through the TURN relay (RtmfpRelaySubscriber.qzs.cfg).
public class RtmfpRelaySubscriber extends Sprite {
  private var nc:NetConnection;
  private var stream:NetStream;
  private var greets:int = 0;

  public function RtmfpRelaySubscriber() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-server.txt"));
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function start(server:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      trace("connection: " + code);
      if (code == "NetConnection.Connect.Success") waitForRelay();
      else if (code == "NetConnection.Connect.Closed") trace("done");
    });
    nc.connect("rtmfp://" + server + "/app");
  }

  private function waitForRelay():void {
    nc.call("relayed", new Responder(function(yes:Boolean):void {
      if (!yes) { later(200, waitForRelay); return; }
      trace("the server knows the relayed address");
      lookup();
    }));
  }

  private function lookup():void {
    nc.call("lookup", new Responder(function(id:*):void {
      if (id == null) { later(100, lookup); return; }
      play(String(id));
    }), "pub");
  }

  private function play(farID:String):void {
    stream = new NetStream(nc, farID);
    stream.client = {greet: function(text:String, n:Number):void {
      greets++;
      trace("greet(" + text + ", " + n + ")");
      if (greets == 3) {
        trace("farID is the publisher's: " + (stream.farID == farID));
        stream.close();
        later(300, function():void { nc.close(); });
      }
    }};
    stream.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("stream: " + e.info.code);
    });
    stream.play("cam");
  }
}
}
