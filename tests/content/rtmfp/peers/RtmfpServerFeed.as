package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// A member of a group with a server channel plays the multicast stream
// "feed", which nobody in the group publishes: the rendezvous server feeds
// it into the group on a data flow of its own, messages 1 to 20, leaving
// out message 7 and telling that it holds it. No neighbour has it, so the
// member asks the server for it and the messages arrive whole and in
// order; a fragment the member holds already is refused, and the member's
// statistics reach the server. RtmfpServerFeedPair runs this with a
// neighbour (see there).
public class RtmfpServerFeed extends Sprite {
  protected var nc:NetConnection;
  protected var group:NetGroup;
  protected var ns:NetStream;
  private var got:int = 0;
  private var last:int = 0;
  private var wrong:Array = [];
  private var run:String;
  private var playing:Boolean = false;

  // The neighbours to wait for before playing; whether the server tells
  // of message 7 (and fills it when asked).
  protected function neighbours():int { return 0; }
  protected function serverHoldsTheGap():Boolean { return true; }
  protected function groupName():String { return "feed alone "; }

  public function RtmfpServerFeed() {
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
      if (e.info.code.indexOf("NetStream.") == 0) return;
      trace("connection: " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") join();
      else if (e.info.code == "NetGroup.Connect.Success" && neighbours() == 0) play();
    });
    nc.connect("rtmfp://127.0.0.1:" + run + "/app");
  }

  private function join():void {
    var s:GroupSpecifier = new GroupSpecifier(groupName() + run);
    s.serverChannelEnabled = true;
    s.multicastEnabled = true;
    s.postingEnabled = true;
    var spec:String = s.groupspecWithAuthorizations();
    group = new NetGroup(nc, spec);
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetGroup.Neighbor.Connect" && group.neighborCount >= neighbours()) play();
      else if (e.info.code == "NetGroup.Posting.Notify") posted(e.info.message);
    });
    ns = new NetStream(nc, spec);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code.indexOf("NetStream.Buffer.") == 0) return;
      trace("stream: " + e.info.code);
    });
    ns.client = {onChunk: chunk};
  }

  private function play():void {
    if (playing) return;
    playing = true;
    ns.play("feed");
    nc.call("feedStream", null, "feed", 20, 7, serverHoldsTheGap());
  }

  private function chunk(i:int, text:String):void {
    var ok:Boolean = text.length == 10 + i % 7;
    for (var k:int = 0; k < text.length; k++)
      if (text.charCodeAt(k) != 97 + k % 26) ok = false;
    if (!ok) wrong.push("message " + i + " has the wrong text");
    if (i != last + 1) wrong.push("message " + i + " after " + last);
    last = i;
    if (++got < 20) return;
    trace("messages 1 to 20 " + (wrong.length == 0 ? "whole and in order" : wrong.join(", ")));
    arrived();
  }

  protected function arrived():void {
    var info:Object = ns.multicastInfo;
    trace("from neighbours: " + (info.fragmentsPushedFromPeers + info.fragmentsRequestedFromPeers));
    // Every fragment came on the server's data flow, and its rate is part
    // of the stream's.
    trace("from the server: " + info.fragmentsReceivedFromServer + " fragments, " + info.bytesReceivedFromServer +
          " bytes, at a rate " + (info.receiveDataBytesPerSecondFromServer > 0) + ", within the stream's " +
          (info.receiveDataBytesPerSecond >= info.receiveDataBytesPerSecondFromServer));
    report(0);
  }

  protected function shown(report:String):String { return report; }
  protected function finish():void { trace("done"); }
  protected function posted(message:Object):void {}

  // The server's account of the feed, once the member's statistics came.
  protected function report(tries:int):void {
    nc.call("feedReport", new Responder(function(r:String):void {
      if (r == "waiting" && tries < 100) {
        var t:Timer = new Timer(100, 1);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { report(tries + 1); });
        t.start();
        return;
      }
      trace("server: " + shown(r));
      finish();
    }));
  }
}
}
