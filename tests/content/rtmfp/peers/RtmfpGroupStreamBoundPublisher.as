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

// One of two members that publish 33 multicast streams each ("<the first 8
// digits of its peer ID>-0" to "-32") in a group without a server channel,
// and only then name RtmfpGroupStreamBound with addNeighbor: that member
// hears of 66 streams and knows at most 64 (a member knows at most 64
// streams, its own and those its neighbours name). So does this one: it
// takes 31 of the other's streams. Every stream sends a numbered message
// every 500 ms. When the member it named leaves, it tells how many of the
// other's names it was told of.
public class RtmfpGroupStreamBoundPublisher extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var boundId:String;
  private var streams:Array = [];
  private var told:Object = {};
  private var toldCount:int = 0;
  private var finished:Boolean = false;

  public function RtmfpGroupStreamBoundPublisher() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") lookup();
      else if (e.info.code == "NetGroup.Connect.Success") publish();
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function lookup():void {
    nc.call("lookup", new Responder(function(id:*):void {
      if (id == null) {
        var t:Timer = new Timer(50, 1);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { lookup(); });
        t.start();
        return;
      }
      boundId = id;
      group = new NetGroup(nc, spec());
      group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
    }), "bound");
  }

  private static function spec():String {
    var s:GroupSpecifier = new GroupSpecifier("stream bound");
    s.multicastEnabled = true;
    return s.groupspecWithAuthorizations();
  }

  private function publish():void {
    var tag:String = nc.nearID.substr(0, 8);
    var published:int = 0;
    for (var i:int = 0; i < 33; i++) {
      var ns:NetStream = new NetStream(nc, spec());
      ns.publish(tag + "-" + i);
      if (ns.multicastInfo != null) published++;
      streams.push(ns);
    }
    trace("published " + published);
    var sent:int = 0;
    var sender:Timer = new Timer(500);
    sender.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      sent++;
      for each (var s:NetStream in streams) s.send("onTick", sent);
    });
    sender.start();
    trace("addNeighbor " + group.addNeighbor(boundId));
  }

  private function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    if (info.code == "NetGroup.MulticastStream.PublishNotify" && !told[info.name]) {
      told[info.name] = true;
      toldCount++;
    } else if (info.code == "NetGroup.Neighbor.Disconnect" && info.peerID == boundId && !finished) {
      finished = true;
      trace("told of the other's names: " + toldCount);
      trace("done");
    }
  }
}
}
