package {
import tevix.display.Sprite;
import tevix.events.NetStatusEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.NetStream;
import tevix.utils.setTimeout;

// Groups closed before the connection's next pump, on one serverless
// member: the connection hears each closed and never that it joined
// afterwards, nor a multicast stream closed at once. A group that could
// not be joined keeps its failure, and a group closed later hears both, in
// their order.
public class RtmfpGroupClosedAtOnce extends Sprite {
  private var nc:NetConnection;
  private var first:NetGroup, bad:NetGroup, later:NetGroup;
  private var stream:NetStream;

  public function RtmfpGroupClosedAtOnce() {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var g:Object = e.info.group;
      trace("connection: " + e.info.code + (g == null ? "" : g == first ? " (first)" : g == bad ? " (bad)" :
                                             g == later ? " (later)" : " (another)") +
            (e.info.stream == null ? "" : e.info.stream == stream ? " (stream)" : " (another stream)"));
      if (e.info.code == "NetConnection.Connect.Success") steps();
    });
    nc.connect("rtmfp:");
  }

  private function steps():void {
    var s:GroupSpecifier = new GroupSpecifier("closed at once");
    s.postingEnabled = true;
    first = new NetGroup(nc, s.groupspecWithAuthorizations());
    first.close();
    // A closed group has let go of its connection.
    var n:String;
    try {
      n = String(first.neighborCount);
    } catch (e:Error) {
      n = "error " + e.errorID;
    }
    trace("first closed, neighbours " + n);
    bad = new NetGroup(nc, "not a group");
    bad.close();
    trace("bad closed");
    var m:GroupSpecifier = new GroupSpecifier("closed at once");
    m.multicastEnabled = true;
    stream = new NetStream(nc, m.groupspecWithAuthorizations());
    stream.close();
    trace("stream closed");
    later = new NetGroup(nc, s.groupspecWithAuthorizations());
    setTimeout(function():void {
      later.close();
      setTimeout(function():void { trace("done"); }, 500);
    }, 500);
  }
}
}
