// qel: --mic tone:440
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Camera;
import tevix.media.Microphone;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Two members of a serverless group found by IP multicast (kept on
// loopback by the test), each with one multicast stream that plays and
// publishes in turn: a stream that publishes while it plays, or plays
// while it publishes, is closed first: its counts start again and what it
// played is forgotten. This member publishes "a" (the tone microphone's
// sound, the camera's pictures when there is a camera, and a numbered data
// message every 100 ms); RtmfpGroupSwitchB
// plays it, then publishes "b" on the same stream and posts; this member
// then plays "b" on its stream, and posts once it got five messages.
// The group's name holds the test run's server port (runs at the same time
// on one machine share the multicast address).
public class RtmfpGroupSwitch extends Sprite {
  protected var nc:NetConnection;
  protected var group:NetGroup;
  protected var ns:NetStream;
  private var run:String;
  private var sender:Timer;
  private var sent:int = 0;
  private var got:int = 0;
  private var published:Boolean = false;

  public function RtmfpGroupSwitch() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      run = String(l.data);
      connect();
    });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function connect():void {
    nc = new NetConnection();
    // Values are AMF0, as legacy members speak them.
    nc.objectEncoding = 0;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") join();
    });
    nc.connect("rtmfp:");
  }

  private function join():void {
    var s:GroupSpecifier = new GroupSpecifier("group stream switch " + run);
    s.postingEnabled = true;
    s.multicastEnabled = true;
    s.ipMulticastMemberUpdatesEnabled = true;
    s.addIPMulticastAddress("239.254.52.31:30631");
    var spec:String = s.groupspecWithAuthorizations();
    group = new NetGroup(nc, spec);
    group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
    ns = new NetStream(nc, spec);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var c:String = e.info.code;
      if (c.indexOf("NetStream.Buffer.") == 0 || c.indexOf("NetStream.Connect.") == 0) return;
      trace("stream: " + c);
    });
    ns.client = {onChunk: chunk};
    started();
  }

  // This member publishes once it has a neighbour.
  protected function started():void {}

  protected function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    if (info.code == "NetGroup.Neighbor.Connect" && !published) {
      published = true;
      publish();
    } else if (info.code == "NetGroup.Posting.Notify" && info.message == "b published") {
      sender.stop();
      var before:Number = ns.info.byteCount;
      ns.play("b");
      trace("a play while publishing starts the counts again: " + (before > 1000 && ns.info.byteCount < 1000));
    }
  }

  private function publish():void {
    var mic:Microphone = Microphone.getMicrophone();
    if (mic != null) {
      mic.rate = 22;
      ns.attachAudio(mic);
    }
    var camera:Camera = Camera.getCamera();
    if (camera != null) ns.attachCamera(camera);
    ns.publish("a");
    sender = new Timer(100);
    sender.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { ns.send("onChunk", ++sent, "a"); });
    sender.start();
  }

  protected function chunk(i:int, from:String):void {
    if (from != "b" || ++got != 5) return;
    trace("five messages of b");
    group.post("got b");
    // The post goes out before the end.
    var t:Timer = new Timer(1500, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { trace("done"); });
    t.start();
  }
}
}
