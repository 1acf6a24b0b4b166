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

// Plays "live", which two members publish at once (see
// RtmfpGroupTwinPublisher), each stream's fragments reaching this member
// from its publisher and over IP multicast: the thirty messages it takes
// are all one publisher's, each once, in order. Then it posts, and the
// publishers end.
public class RtmfpGroupTwinPlayer extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var ns:NetStream;
  private var run:String;
  private var names:int = 0;
  private var got:int = 0;
  private var from:String = null;
  private var last:int = 0;
  private var wrong:Array = [];

  public function RtmfpGroupTwinPlayer() {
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
    var s:GroupSpecifier = new GroupSpecifier("twin publishers " + run);
    s.postingEnabled = true;
    s.multicastEnabled = true;
    s.ipMulticastMemberUpdatesEnabled = true;
    s.addIPMulticastAddress("239.254.52.25:30625");
    var spec:String = s.groupspecWithAuthorizations();
    group = new NetGroup(nc, spec);
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetGroup.MulticastStream.PublishNotify") names++;
    });
    ns = new NetStream(nc, spec);
    ns.client = {onChunk: chunk};
    ns.play("live");
  }

  private function chunk(peer:String, i:int):void {
    if (got >= 30) return;
    if (from == null) from = peer;
    if (peer != from) wrong.push("message " + i + " of the other publisher");
    else if (last != 0 && i != last + 1) wrong.push("message " + i + " after " + last);
    if (peer == from) last = i;
    if (++got < 30) return;
    trace("thirty messages " + (wrong.length == 0 ? "of one publisher, each once and in order" : wrong.join(", ")));
    trace("the name told once " + (names == 1));
    group.post({enough: true, from: nc.nearID});
    var t:Timer = new Timer(1000, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { trace("done"); });
    t.start();
  }
}
}
