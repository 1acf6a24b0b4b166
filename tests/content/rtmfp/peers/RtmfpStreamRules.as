package {
import tevix.display.Sprite;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamPlayOptions;
import tevix.utils.Timer;

// The peer IDs a NetStream takes on a connection that is not RTMFP and on
// one that is, sample access of a stream that publishes for direct
// connections, and the names such a stream publishes.
public class RtmfpStreamRules extends Sprite {
  private static const FAR:String = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

  public function RtmfpStreamRules() {
    trace("a connection that is not RTMFP:");
    var local:NetConnection = new NetConnection();
    local.connect(null);
    for each (var id:* in [null, "connectToTMS", NetStream.DIRECT_CONNECTIONS, FAR, "G:0101"])
      make(local, id);
    var c:NetConnection = new NetConnection();
    c.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") rtmfp(c);
      else if (e.info.code == "NetConnection.Connect.Closed") trace("done");
    });
    c.connect("rtmfp:");
  }

  private static function show(id:*):String { return id == null ? "null" : id == FAR ? "a peer ID" : "'" + id + "'"; }

  private function make(c:NetConnection, id:*):NetStream {
    try {
      var s:NetStream = new NetStream(c, id);
      trace("  " + show(id) + ": a stream");
      return s;
    } catch (e:Error) {
      trace("  " + show(id) + ": " + e.errorID + " " + (e is ArgumentError) + " " + e.message);
    }
    return null;
  }

  private function access(label:String, s:NetStream):void {
    try {
      s.audioSampleAccess = true;
      trace("  " + label + ": " + s.audioSampleAccess + " " + s.videoSampleAccess);
    } catch (e:Error) {
      trace("  " + label + ": " + e.errorID + " " + (e is ArgumentError));
    }
  }

  private function rtmfp(c:NetConnection):void {
    trace("an RTMFP connection:");
    for each (var id:* in [null, NetStream.DIRECT_CONNECTIONS, FAR])
      make(c, id);
    trace("sample access:");
    var peer:NetStream = new NetStream(c, FAR);
    access("a stream to a peer", peer);
    var p:NetStream = new NetStream(c, NetStream.DIRECT_CONNECTIONS);
    var q:NetStream = new NetStream(c, NetStream.DIRECT_CONNECTIONS);
    p.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  first: " + e.info.code + " " + e.info.level + " (" + e.info.description + ")");
    });
    q.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  second: " + e.info.code + " " + e.info.level + " (" + e.info.description + ")");
    });
    access("before publishing", p);
    trace("names:");
    p.publish("");
    p.publish("a");
    access("publishing", p);
    p.publish("/b");
    // One publisher per name: the first one stops.
    q.publish("b");
    access("the first after that", p);
    // A publisher of direct connections cannot play, by play or play2.
    trace("play on a direct publisher:");
    q.play("b");
    var o:NetStreamPlayOptions = new NetStreamPlayOptions();
    o.streamName = "b";
    q.play2(o);
    var t:Timer = new Timer(50, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { c.close(); });
    t.start();
  }
}
}
