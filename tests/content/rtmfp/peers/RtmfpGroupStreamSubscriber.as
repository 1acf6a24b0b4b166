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

// One of three members that play the multicast stream "live" of
// RtmfpGroupStreamPublisher's group (asked for before it is published):
// the group tells of the publish, the messages arrive whole and in order
// from where this member came in (the live edge), with the publisher's
// settings, the sound plays, this member posts once it got ten in a row,
// and the group tells of the unpublish.
public class RtmfpGroupStreamSubscriber extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var ns:NetStream;
  private var got:int = 0;
  private var last:int = 0;
  private var long:int = 0;
  private var wrong:Array = [];
  private var run:String;

  public function RtmfpGroupStreamSubscriber() {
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
    var s:GroupSpecifier = new GroupSpecifier("multicast stream " + run);
    s.postingEnabled = true;
    s.multicastEnabled = true;
    s.ipMulticastMemberUpdatesEnabled = true;
    s.addIPMulticastAddress("239.254.52.1:30052");
    var spec:String = s.groupspecWithAuthorizations();
    group = new NetGroup(nc, spec);
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code.indexOf("NetGroup.MulticastStream.") != 0) return;
      trace("group: " + e.info.code + " " + e.info.name);
      if (e.info.code == "NetGroup.MulticastStream.UnpublishNotify") trace("done");
    });
    ns = new NetStream(nc, spec);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      // The buffer's reports depend on when the sound comes.
      if (e.info.code.indexOf("NetStream.Buffer.") == 0) return;
      trace("stream: " + e.info.code + (e.info.description ? " " + e.info.description : ""));
    });
    ns.client = {onChunk: chunk};
    // (Once it plays, a stream of the name may be found at once: the group
    // may know it already.)
    trace("info before playing: " + ns.multicastInfo);
    ns.play("live");
  }

  private function chunk(i:int, text:String):void {
    if (got >= 10) return;
    var length:int = i % 5 == 0 ? 3000 : 10 + i % 7;
    var ok:Boolean = text.length == length;
    for (var k:int = 0; k < text.length; k++)
      if (text.charCodeAt(k) != 97 + k % 26) ok = false;
    if (!ok) wrong.push("message " + i + " has the wrong text");
    if (last != 0 && i != last + 1) wrong.push("message " + i + " after " + last);
    last = i;
    if (length == 3000) long++;
    if (++got < 10) return;
    trace("ten messages " + (wrong.length == 0 ? "whole and in order" : wrong.join(", ")) + ", " + long +
          " of 3000 characters");
    var info:Object = ns.multicastInfo;
    // The publisher's fragments come over IP multicast as well as from
    // neighbours: whichever comes first counts.
    trace("window " + ns.multicastWindowDuration + ", push limit " + ns.multicastPushNeighborLimit +
          ", fragments from peers or IP multicast at least 14 " +
          (info.fragmentsPushedFromPeers + info.fragmentsRequestedFromPeers + info.fragmentsReceivedFromIPMulticast >= 14) +
          ", bytes above 6000 " +
          (info.bytesPushedFromPeers + info.bytesRequestedFromPeers + info.bytesReceivedFromIPMulticast > 6000));
    trace("over IP multicast: fragments " + (info.fragmentsReceivedFromIPMulticast > 0) + ", bytes " +
          (info.bytesReceivedFromIPMulticast > 0));
    // The sound comes too (within about 10 s).
    var tries:int = 0;
    var t:Timer = new Timer(100);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (ns.info.audioByteCount == 0 && ++tries < 100) return;
      t.stop();
      trace(ns.info.audioByteCount > 0 ? "sound arrives" : "no sound");
      group.post({from: nc.nearID, got: got});
    });
    t.start();
  }
}
}
