// qel: --mic tone:440
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Microphone;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// The publisher of a multicast stream in a serverless group of four that
// find each other by IP multicast (kept on loopback by the test): once it
// has the three others as neighbours it publishes "live" with a window of
// 6 s, with the tone microphone's sound, and sends a numbered data message
// every 100 ms (every fifth of 3000 characters, more than one fragment).
// Each RtmfpGroupStreamSubscriber posts once it got ten in a row; after
// the three posts the stream is unpublished. The group's
// name holds the test run's server port (runs at the same time on one
// machine share the multicast address).
public class RtmfpGroupStreamPublisher extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var ns:NetStream;
  private var neighbours:Object = {};
  private var neighbourCount:int = 0;
  private var published:Boolean = false;
  private var finished:Object = {};
  private var finishedCount:int = 0;
  private var run:String;
  private var sender:Timer;
  private var sent:int = 0;

  public function RtmfpGroupStreamPublisher() {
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
    group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
    ns = new NetStream(nc, spec);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("stream: " + e.info.code + (e.info.description ? " " + e.info.description : ""));
    });
    trace("before publishing: info " + ns.multicastInfo + ", push limit " + ns.multicastPushNeighborLimit +
          ", window " + ns.multicastWindowDuration + ", fetch period " + ns.multicastFetchPeriod);
    ns.multicastWindowDuration = 6;
    trace("window " + ns.multicastWindowDuration);
  }

  private function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    if (info.code == "NetGroup.Neighbor.Connect" && !neighbours[info.peerID]) {
      neighbours[info.peerID] = true;
      if (++neighbourCount == 3 && !published) publish();
    } else if (info.code == "NetGroup.Posting.Notify" && info.message.got == 10 && !finished[info.message.from]) {
      finished[info.message.from] = true;
      if (++finishedCount < 3) return;
      trace("all three subscribers got the messages");
      sender.stop();
      var i:Object = ns.multicastInfo;
      // (Whether neighbours still needed fragments from here depends on
      // how fast the IP-multicast copies reached them.)
      trace("received from peers: " + (i.fragmentsPushedFromPeers + i.fragmentsRequestedFromPeers));
      ns.publish(null);
      var t:Timer = new Timer(1500, 1);
      t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
        ns.close();
        trace("done");
      });
      t.start();
    }
  }

  private function publish():void {
    published = true;
    var mic:Microphone = Microphone.getMicrophone();
    if (mic != null) {
      mic.rate = 22;
      ns.attachAudio(mic);
    }
    ns.publish("live");
    var info:Object = ns.multicastInfo;
    trace("published: info " + (info != null) + " " + String(info).substr(0, 23) + ", window " +
          ns.multicastWindowDuration);
    sender = new Timer(100);
    sender.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      var i:int = ++sent;
      var text:String = "";
      var length:int = i % 5 == 0 ? 3000 : 10 + i % 7;
      while (text.length < length) text += String.fromCharCode(97 + text.length % 26);
      ns.send("onChunk", i, text);
    });
    sender.start();
  }
}
}
