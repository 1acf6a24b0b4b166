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

// A member of a serverless group with IP multicast plays "live", which a
// test peer (group_stream_peer.py, "returns") publishes by datagrams alone
// in runs: it names the stream by its key, sends messages 100 k + 1 to
// 100 k + 15, ends the stream, and a second later publishes it again from
// fragment 1. Each time the stream ends the group hears it unpublished;
// the key of the next run makes the stream again at once, so the member
// hears it published and plays the whole run from its first message.
// The run the member joined in is not looked at; each later one is the
// run right after the one before.
public class RtmfpGroupKeyReturns extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var ns:NetStream;
  private var run:String;
  private var ends:int = 0;
  private var told:Array = [];
  private var got:Array = [];
  private var streamCodes:Array = [];
  private var lastRun:int = 0;

  public function RtmfpGroupKeyReturns() {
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
    var s:GroupSpecifier = new GroupSpecifier("key returns " + run);
    s.multicastEnabled = true;
    s.addIPMulticastAddress("239.254.52.22:30622");
    var spec:String = s.groupspecWithAuthorizations();
    group = new NetGroup(nc, spec);
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (code.indexOf("NetGroup.MulticastStream.") != 0 || e.info.name != "live") return;
      if (code == "NetGroup.MulticastStream.UnpublishNotify") ended();
      else if (ends > 0) told.push(code.substr(25));
    });
    ns = new NetStream(nc, spec);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (ends > 0 && e.info.code.indexOf("NetStream.Buffer.") != 0) streamCodes.push(e.info.code.substr(10));
    });
    ns.client = {onChunk: chunk};
    ns.play("live");
  }

  private function chunk(i:int, text:String):void {
    got.push(i);
  }

  // The end of a run: from the second on, what the run brought.
  private function ended():void {
    var runOf:int = got.length ? int(got[0] / 100) : 0;
    var next:Boolean = runOf == lastRun + 1;
    lastRun = got.length ? int(got[got.length - 1] / 100) : 0;
    if (ends++ == 0) {
      trace("the run joined in ended");
      got = [];
      return;
    }
    var inOrder:Boolean = got.length == 15;
    for (var k:int = 0; k < got.length; k++)
      if (got[k] != got[0] - got[0] % 100 + k + 1) inOrder = false;
    trace("run " + (ends - 1) + ": told " + told.join() + ", stream " + streamCodes.join() +
          ", messages " + got.length + (inOrder ? " from its first, in order" : ": " + got.join()) +
          (next ? ", the next run" : ", not the next run"));
    told = [];
    got = [];
    streamCodes = [];
    if (ends == 3) trace("done");
  }
}
}
