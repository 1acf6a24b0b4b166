package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;
import tevix.utils.getTimer;

// The member two RtmfpGroupStreamBoundPublisher name as their neighbour:
// they name 66 streams, and it knows at most 64. Once both are neighbours
// and no new name came for 3 s, it tells how many of their names it was
// told of; then it plays one of them and one it was not told of, for 4 s:
// the first plays, the other brings nothing. Then it leaves the group.
public class RtmfpGroupStreamBound extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var publishers:Array = [];
  private var told:Object = {};
  private var toldCount:int = 0;
  private var lastTold:int = 0;
  private var players:Array = [];

  public function RtmfpGroupStreamBound() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success")
        nc.call("register", new Responder(function(r:*):void { join(); }), "bound");
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private static function spec():String {
    var s:GroupSpecifier = new GroupSpecifier("stream bound");
    s.multicastEnabled = true;
    return s.groupspecWithAuthorizations();
  }

  private function join():void {
    group = new NetGroup(nc, spec());
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var info:Object = e.info;
      if (info.code == "NetGroup.Neighbor.Connect" && publishers.indexOf(info.peerID) < 0) {
        publishers.push(info.peerID);
      } else if (info.code == "NetGroup.MulticastStream.PublishNotify" && !told[info.name]) {
        told[info.name] = true;
        toldCount++;
        lastTold = getTimer();
      }
    });
    var watch:Timer = new Timer(250);
    watch.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (publishers.length < 2 || toldCount == 0 || getTimer() - lastTold < 3000) return;
      watch.stop();
      tell();
    });
    watch.start();
  }

  private function tell():void {
    var names:Array = [];
    for each (var p:String in publishers)
      for (var i:int = 0; i < 33; i++) names.push(p.substr(0, 8) + "-" + i);
    var untold:Array = [];
    for each (var n:String in names)
      if (!told[n]) untold.push(n);
    var strangers:int = toldCount - (names.length - untold.length);
    trace("names of the publishers: " + names.length + ", told of " + toldCount + ", not told of " + untold.length +
          ", told of others " + strangers);
    var toldName:String = null;
    for each (n in names)
      if (told[n]) { toldName = n; break; }
    var got:Array = [0, 0];
    var play:Function = function(name:String, k:int):void {
      if (name == null) return;
      var ns:NetStream = new NetStream(nc, spec());
      ns.client = {onTick: function(i:int):void { got[k]++; }};
      ns.play(name);
      players.push(ns);
    };
    play(toldName, 0);
    play(untold.length > 0 ? untold[0] : null, 1);
    var t:Timer = new Timer(4000, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      trace("a stream told of plays: " + (got[0] > 0) + "; one not told of: " + (got[1] > 0 ? "plays" : "nothing"));
      for each (var ns:NetStream in players) ns.close();
      group.close();
      var t2:Timer = new Timer(1000, 1);
      t2.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { trace("done"); });
      t2.start();
    });
    t.start();
  }
}
}
