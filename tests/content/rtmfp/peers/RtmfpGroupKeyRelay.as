package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Three members of a serverless group: a test peer (group_stream_peer.py,
// "relay") publishes "live" by IP-multicast datagrams alone on one
// address; this member hears them there and is also on a second address,
// where the other member (RtmfpGroupKeyRelayB) alone is. The two find each
// other on the second address and link; the other hears no datagram of the
// stream, so what it plays comes through this member, which relays the
// stream it knows by the key alone. Each plays twenty messages: all there,
// each once, in order. The other then closes its group, and this member
// ends when it sees its neighbour go.
public class RtmfpGroupKeyRelay extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var ns:NetStream;
  private var run:String;
  private var got:int = 0;
  private var last:int = 0;
  private var wrong:Array = [];
  private var finished:Boolean = false;

  // The IP-multicast addresses this member is on, and whether it ends by
  // closing its group (else when its neighbour goes).
  protected function addresses():Array { return ["239.254.52.23:30623", "239.254.52.24:30624"]; }
  protected function closes():Boolean { return false; }

  public function RtmfpGroupKeyRelay() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      run = String(l.data);
      connect();
    });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function connect():void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") join();
    });
    nc.connect("rtmfp:");
  }

  private function join():void {
    var s:GroupSpecifier = new GroupSpecifier("key relay " + run);
    s.multicastEnabled = true;
    s.ipMulticastMemberUpdatesEnabled = true;
    for each (var a:String in addresses()) s.addIPMulticastAddress(a);
    var spec:String = s.groupspecWithAuthorizations();
    group = new NetGroup(nc, spec);
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (code == "NetGroup.Neighbor.Disconnect" && got >= 20 && !closes() && !finished) {
        finished = true;
        trace("the neighbour went");
        trace("done");
      }
    });
    ns = new NetStream(nc, spec);
    ns.client = {onChunk: chunk};
    ns.play("live");
  }

  private function chunk(i:int, text:String):void {
    if (got >= 20) return;
    var ok:Boolean = text.length == 10 + i % 7;
    for (var k:int = 0; k < text.length; k++)
      if (text.charCodeAt(k) != 97 + k % 26) ok = false;
    if (!ok) wrong.push("message " + i + " has the wrong text");
    if (last != 0 && i != last + 1) wrong.push("message " + i + " after " + last);
    last = i;
    if (++got < 20) return;
    trace("twenty messages " + (wrong.length == 0 ? "whole, each once and in order" : wrong.join(", ")));
    var info:Object = ns.multicastInfo;
    var fromPeers:Number = info.fragmentsPushedFromPeers + info.fragmentsRequestedFromPeers;
    trace("over IP multicast " + (info.fragmentsReceivedFromIPMulticast >= 20 ? "all" :
                                  info.fragmentsReceivedFromIPMulticast == 0 ? "none" : "some") +
          ", from peers " + (fromPeers >= 20 ? "all" : fromPeers == 0 ? "none" : "some") +
          ", neighbours " + group.neighborCount);
    if (!closes()) return;
    group.close();
    var t:Timer = new Timer(1000, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { trace("done"); });
    t.start();
  }
}
}
