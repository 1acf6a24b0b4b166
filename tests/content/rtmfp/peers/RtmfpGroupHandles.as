package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Two members of a group with a posting password, introduced by the server.
// This one joins with the password (its authorizations); once its
// neighbour is there it joins twice more with specifiers that differ only
// after the marker: one without the authorizations, one with a bootstrap
// peer and an IP-multicast address. Those are the same group: each new
// NetGroup is told of the neighbour it already has before anything else,
// and every NetGroup hears the neighbour's post. The one without the
// password cannot post; the others can. RtmfpGroupHandlesB posts once
// it saw this member's post.
public class RtmfpGroupHandles extends Sprite {
  protected var nc:NetConnection;
  protected var first:NetGroup, unauthorized:NetGroup, more:NetGroup;
  private var events:Object = {};
  private var heard:Array = [];

  public function RtmfpGroupHandles() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  protected function specifier():GroupSpecifier {
    var s:GroupSpecifier = new GroupSpecifier("handles");
    s.postingEnabled = true;
    s.serverChannelEnabled = true;
    s.setPostingPassword("secret", "salt");
    return s;
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var c:String = e.info.code;
      if (c == "NetConnection.Connect.Success") joined();
      else if (c == "NetConnection.Connect.Closed") trace("done");
      else if (c != "NetGroup.Connect.Success") trace("connection: " + c);
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  protected function watch(g:NetGroup, name:String):void {
    events[name] = [];
    g.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var c:String = e.info.code;
      events[name].push(c.substr(c.lastIndexOf(".") + 1));
      if (c == "NetGroup.Neighbor.Connect") neighbour(name);
      else if (c == "NetGroup.Posting.Notify") posted(name, String(e.info.message));
    });
  }

  protected function joined():void {
    first = new NetGroup(nc, specifier().groupspecWithAuthorizations());
    watch(first, "first");
  }

  protected function neighbour(name:String):void {
    if (name != "first" || unauthorized != null) return;
    unauthorized = new NetGroup(nc, specifier().groupspecWithoutAuthorizations());
    watch(unauthorized, "unauthorized");
    var s:GroupSpecifier = specifier();
    s.addBootstrapPeer("00000000000000000000000000000000000000000000000000000000000000aa");
    s.addIPMulticastAddress("239.254.52.41:30641");
    more = new NetGroup(nc, s.groupspecWithAuthorizations());
    watch(more, "more");
    var t:Timer = new Timer(500, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      trace("first events: " + events["first"].join(" "));
      trace("unauthorized events: " + events["unauthorized"].join(" "));
      trace("more events: " + events["more"].join(" "));
      trace("posts: first " + (first.post("from first") != null) + ", unauthorized " +
            unauthorized.post("from unauthorized") + ", more " + (more.post("from more") != null));
    });
    t.start();
  }

  protected function posted(name:String, message:String):void {
    heard.push(name + " heard: " + message);
    if (heard.length != 3) return;
    // Anything more (a post twice, the one without the password) would
    // come within the second.
    var t:Timer = new Timer(1000, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      trace(heard.sort().join("\n"));
      trace("posts heard " + heard.length);
      nc.close();
    });
    t.start();
  }
}
}
