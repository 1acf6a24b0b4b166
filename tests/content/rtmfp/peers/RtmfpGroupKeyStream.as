package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// A member of a serverless group with IP multicast plays the multicast
// stream "live", which a test peer (group_stream_peer.py) publishes by
// datagrams alone: nobody links to this member. The peer's datagrams name
// the group's streams by their keys; the member learns of them from those
// (the group hears each name; a group knows at most 16 streams, so the
// seventeenth, "extra", is not taken) and takes the fragments of "live"
// that follow: the messages arrive whole and in order. The group's name
// holds the test run's server port: runs at the same time on one machine
// share the multicast address.
public class RtmfpGroupKeyStream extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var ns:NetStream;
  private var run:String;
  private var names:Array = [];
  private var got:int = 0;
  private var last:int = 0;
  private var wrong:Array = [];

  public function RtmfpGroupKeyStream() {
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
      trace("connection: " + e.info.code + (e.info.stream != null ? " (" + (e.info.stream == ns) + ")" : ""));
      if (e.info.code == "NetConnection.Connect.Success") join();
    });
    nc.connect("rtmfp:");
  }

  private function join():void {
    var s:GroupSpecifier = new GroupSpecifier("key stream " + run);
    s.multicastEnabled = true;
    s.addIPMulticastAddress("239.254.52.21:30621");
    var spec:String = s.groupspecWithAuthorizations();
    group = new NetGroup(nc, spec);
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetGroup.MulticastStream.PublishNotify") names.push(e.info.name);
    });
    ns = new NetStream(nc, spec);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code.indexOf("NetStream.Buffer.") == 0) return;
      trace("stream: " + e.info.code + (e.info.description ? " " + e.info.description : ""));
    });
    ns.client = {onChunk: chunk};
    ns.play("live");
  }

  private function chunk(i:int, text:String):void {
    if (got >= 10) return;
    var ok:Boolean = text.length == 10 + i % 7;
    for (var k:int = 0; k < text.length; k++)
      if (text.charCodeAt(k) != 97 + k % 26) ok = false;
    if (!ok) wrong.push("message " + i + " has the wrong text");
    if (last != 0 && i != last + 1) wrong.push("message " + i + " after " + last);
    last = i;
    if (++got < 10) return;
    trace("ten messages " + (wrong.length == 0 ? "whole and in order" : wrong.join(", ")));
    trace("streams told of: " + names.length + ", each once " + (names.join().split("live").length == 2) +
          ", live " + (names.indexOf("live") >= 0) + ", other14 " + (names.indexOf("other14") >= 0) +
          ", extra " + (names.indexOf("extra") >= 0));
    var info:Object = ns.multicastInfo;
    trace("over IP multicast: fragments at least 10 " + (info.fragmentsReceivedFromIPMulticast >= 10) +
          ", from peers " + (info.fragmentsPushedFromPeers + info.fragmentsRequestedFromPeers) +
          ", neighbours " + group.neighborCount);
    trace("done");
  }
}
}
