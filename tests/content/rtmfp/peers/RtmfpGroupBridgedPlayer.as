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

// A member that hears RtmfpGroupBridgedPublisher's stream "live" only by
// IP multicast (on the address the test peer carries it to), and is also
// on a second address, where RtmfpGroupBridgedPlayerB alone is: the two
// link, and the other gets the stream only through this member. Both play
// "live" through the publisher's two runs: each run's messages in order,
// each once, through its last. When the second run's last message came
// (or 20 s after the join, whichever is first), each tells what it got and
// where from (the second run's stream, as last seen), and the settings
// each run's stream had (the publisher's); the other then closes its group,
// and this member ends when it sees its neighbour go.
public class RtmfpGroupBridgedPlayer extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var ns:NetStream;
  private var run:String;
  private var runs:Array = [[], []];
  private var told:Boolean = false;
  private var info:Object = null; // the second run's stream's, as last seen
  private var settings:Array = ["none", "none"]; // each run's stream's, at its first message
  private var finished:Boolean = false;

  protected function addresses():Array { return ["239.254.52.27:30627", "239.254.52.28:30628"]; }
  protected function closes():Boolean { return false; }

  public function RtmfpGroupBridgedPlayer() {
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
    var s:GroupSpecifier = new GroupSpecifier("bridged stream " + run);
    s.multicastEnabled = true;
    s.ipMulticastMemberUpdatesEnabled = true;
    for each (var a:String in addresses()) s.addIPMulticastAddress(a);
    var spec:String = s.groupspecWithAuthorizations();
    group = new NetGroup(nc, spec);
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (code == "NetGroup.Neighbor.Disconnect" && told && !closes() && !finished) {
        finished = true;
        trace("the neighbour went");
        trace("done");
      }
    });
    ns = new NetStream(nc, spec);
    ns.client = {onChunk: chunk};
    ns.play("live");
    var t:Timer = new Timer(20000, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { tell(); });
    t.start();
  }

  private function chunk(i:int):void {
    var k:int = i > 100 ? 1 : 0;
    if (runs[k].length == 0)
      settings[k] = "window " + ns.multicastWindowDuration + ", fetch period " + ns.multicastFetchPeriod +
                    ", availability period " + ns.multicastAvailabilityUpdatePeriod + " to all " +
                    ns.multicastAvailabilitySendToAll;
    runs[k].push(i);
    // (The stream may have ended by the time the last message is here: the
    // handle then has no stream and no information.)
    if (i > 100 && ns.multicastInfo != null) info = ns.multicastInfo;
    if (i == 130) tell();
  }

  private function describe(k:int):String {
    var got:Array = runs[k];
    if (got.length == 0) return "nothing";
    for (var n:int = 1; n < got.length; n++)
      if (got[n] != got[n - 1] + 1) return "out of order: " + got.join(" ");
    return got[got.length - 1] == 100 * k + 30 ? "in order through its last" : "in order up to " + got[got.length - 1];
  }

  private function tell():void {
    if (told) return;
    told = true;
    trace("run 1: " + describe(0) + "; run 2: " + describe(1));
    trace("run 1 settings: " + settings[0] + "; run 2: " + (settings[1] == settings[0] ? "the same" : settings[1]));
    if (info == null) trace("no multicast information");
    else {
      var fromPeers:Number = info.fragmentsPushedFromPeers + info.fragmentsRequestedFromPeers;
      var ip:Number = info.fragmentsReceivedFromIPMulticast;
      trace("run 2 over IP multicast " + (ip >= 20 ? "all" : ip == 0 ? "none" : "some") +
            ", from peers " + (fromPeers == 0 ? "none" : "yes") +
            ", neighbours " + group.neighborCount);
      // What the relaying member passed on.
      var toPeers:Number = info.fragmentsPushedToPeers + info.fragmentsRequestedByPeers;
      if (!closes()) trace("run 2 passed on to peers: " + (toPeers > 0 ? "yes" : "no"));
    }
    if (!closes()) return;
    group.close();
    var t:Timer = new Timer(1000, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { trace("done"); });
    t.start();
  }
}
}
