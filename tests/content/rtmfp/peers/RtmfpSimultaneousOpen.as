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

// Plays "sim" by peer ID from two peers of the rendezvous server, each of
// which opens a session back to this player as soon as its hello arrives,
// so that the two handshakes cross: the first peer's certificate sorts
// higher than the player's, the second one's lower. The session of the end
// whose certificate sorts lower is the one that stays, the other attempt
// is dropped, and the stream plays over the one session pair left; each
// peer tells what it saw. Then the same with peers that answer the
// player's hello only once their own keying has gone, so that it finds the
// player's attempt still saying hello ("late").
public class RtmfpSimultaneousOpen extends Sprite {
  private var nc:NetConnection;
  private var ways:Array = ["higher", "lower", "higher late", "lower late"];

  public function RtmfpSimultaneousOpen() {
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
      var code:String = e.info.code;
      if (e.info.stream is NetStream) return;
      trace("connection: " + code);
      if (code == "NetConnection.Connect.Success") next();
      else if (code == "NetConnection.Connect.Closed") trace("done");
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function next():void {
    if (ways.length == 0) {
      nc.call("report", new Responder(function(r:String):void {
        trace("report: " + r);
        nc.close();
      }));
      return;
    }
    var way:String = ways.shift();
    nc.call("simultaneousPeer", new Responder(function(id:String):void { play(way, id); }), way);
  }

  private function play(way:String, id:String):void {
    var s:NetStream = new NetStream(nc, id);
    var client:Object = {};
    client.greet = function(text:String, n:Number):void {
      trace(way + ": greet(" + text + ")");
      result(way, id, s);
    };
    s.client = client;
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace(way + ": " + e.info.code);
    });
    s.play("sim");
  }

  private function result(way:String, id:String, s:NetStream):void {
    nc.call("simultaneousResult", new Responder(function(r:String):void {
      if (r == "waiting") {
        later(500, function():void { result(way, id, s); });
        return;
      }
      trace(way + ": " + r);
      s.close();
      next();
    }), id);
  }
}
}
