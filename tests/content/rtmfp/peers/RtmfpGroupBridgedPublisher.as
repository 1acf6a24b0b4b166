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

// The publisher of a serverless group whose members hear it only by IP
// multicast: it is alone on its address, and a test peer
// (group_bridge_peer.py) carries its datagrams to the others' address
// without its announcements, so none of them links to it. Three seconds
// after the join (the join's announcements are over) it publishes "live"
// and sends messages 1 to 30, 100 ms apart; then it unpublishes, and a
// second later publishes "live" again and sends 101 to 130
// (RtmfpGroupBridgedPlayer plays them). Its stream's settings are not the
// defaults: window 6 s, fetch period 1.5 s, availability every 0.2 s, to
// all neighbours.
public class RtmfpGroupBridgedPublisher extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var ns:NetStream;
  private var spec:String;
  private var run:String;

  public function RtmfpGroupBridgedPublisher() {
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
      else if (e.info.code == "NetGroup.Connect.Success") later(3000, function():void { publish(1); });
    });
    nc.connect("rtmfp:");
  }

  private function join():void {
    var s:GroupSpecifier = new GroupSpecifier("bridged stream " + run);
    s.multicastEnabled = true;
    s.ipMulticastMemberUpdatesEnabled = true;
    s.addIPMulticastAddress("239.254.52.26:30626");
    spec = s.groupspecWithAuthorizations();
    group = new NetGroup(nc, spec);
    ns = new NetStream(nc, spec);
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function publish(k:int):void {
    ns.multicastWindowDuration = 6;
    ns.multicastFetchPeriod = 1.5;
    ns.multicastAvailabilityUpdatePeriod = 0.2;
    ns.multicastAvailabilitySendToAll = true;
    ns.publish("live");
    var sent:int = 0;
    var sender:Timer = new Timer(100, 30);
    sender.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      ns.send("onChunk", 100 * (k - 1) + ++sent);
    });
    sender.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void {
      later(500, function():void {
        ns.publish(null);
        trace("published run " + k);
        if (k == 1) later(1000, function():void { publish(2); });
        else later(2000, function():void { trace("done"); });
      });
    });
    sender.start();
  }
}
}
