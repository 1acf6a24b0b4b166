package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.setTimeout;

// Local coverage of two members (RtmfpGroupCoverageB is the other). "b"
// turns to the nearest receive mode: its coverage is the whole ring while
// its neighbour is exact, and "a", still exact, hears nothing. Then "a"
// turns to nearest too: each covers the half of the ring nearer to it.
// "a" leaves: "b" covers the whole ring again and is told so.
public class RtmfpGroupCoverage extends Sprite {
  protected function names():Array { return ["a", "b"]; }
  private var me:String;
  private var nc:NetConnection;
  private var group:NetGroup;
  private var otherId:String;
  private var own:String;
  private var other:String;
  private var notifies:int = 0;
  private var left:Boolean = false;

  public function RtmfpGroupCoverage() {
    me = names()[0];
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success")
        nc.call("register", new Responder(function(r:*):void { lookup(); }), me);
      else if (e.info.code == "NetGroup.Connect.Success")
        group.addNeighbor(otherId);
      else if (e.info.code == "NetGroup.Connect.Closed")
        trace("done");
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function lookup():void {
    nc.call("lookup", new Responder(function(id:*):void {
      if (id == null) {
        setTimeout(lookup, 50);
        return;
      }
      otherId = id;
      var s:GroupSpecifier = new GroupSpecifier("coverage");
      s.routingEnabled = true;
      group = new NetGroup(nc, s.groupspecWithAuthorizations());
      group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
    }), names()[1]);
  }

  private function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    switch (info.code) {
    case "NetGroup.Neighbor.Connect":
      own = group.convertPeerIDToGroupAddress(nc.nearID);
      other = group.convertPeerIDToGroupAddress(otherId);
      trace("neighbour connected, receiveMode " + group.receiveMode + ", coverage is the own address " +
            (group.localCoverageFrom == own && group.localCoverageTo == own));
      if (me == "b") group.receiveMode = "nearest";
      break;
    case "NetGroup.LocalCoverage.Notify":
      notifies++;
      if (left) {
        trace("coverage after the neighbour left: the whole ring " + wholeRing());
        setTimeout(function():void { trace("done"); }, 200);
      } else if (group.receiveMode == "nearest" && me == "b" && notifies == 1) {
        trace("nearest: the whole ring " + wholeRing());
        trace("to a: " + group.sendToNearest("turn to nearest", other));
      } else {
        // The neighbour's receive mode may come after its message.
        if (me == "a" && !halfway()) return;
        trace("nearest beside a nearest neighbour: half-way to it on both sides " + halfway());
        if (me == "b") trace("to a: " + group.sendToNearest("leave", other));
      }
      break;
    case "NetGroup.SendTo.Notify":
      trace("from the other: " + info.message +
            (info.message == "turn to nearest" ? ", coverage notices so far " + notifies : ""));
      if (info.message == "turn to nearest") group.receiveMode = "nearest";
      else if (info.message == "leave") group.close();
      break;
    case "NetGroup.Neighbor.Disconnect":
      left = true;
      trace("neighbour gone");
      break;
    }
  }

  // [own + 2^255, own + 2^255 - 1]
  private function wholeRing():Boolean {
    var half:Array = bytes("8");
    var from:Array = add(bytes(own), half);
    return group.localCoverageFrom == hex(from) && group.localCoverageTo == hex(sub(from, bytes(zeros(63) + "1")));
  }

  // [own - (own - other) / 2, own + (other - own) / 2]
  private function halfway():Boolean {
    var o:Array = bytes(own), n:Array = bytes(other);
    return group.localCoverageFrom == hex(sub(o, halve(sub(o, n)))) &&
           group.localCoverageTo == hex(add(o, halve(sub(n, o))));
  }

  private static function zeros(n:int):String {
    var s:String = "";
    while (s.length < n) s += "0";
    return s;
  }
  // A 256-bit number from hexadecimal digits (missing ones are zero).
  private static function bytes(text:String):Array {
    text = (text + zeros(64)).substr(0, 64);
    var out:Array = [];
    for (var i:int = 0; i < 32; i++) out.push(parseInt(text.substr(2 * i, 2), 16));
    return out;
  }
  private static function hex(b:Array):String {
    var s:String = "";
    for each (var v:int in b) s += "0123456789abcdef".charAt(v >> 4) + "0123456789abcdef".charAt(v & 15);
    return s;
  }
  private static function add(a:Array, b:Array):Array {
    var out:Array = [], carry:int = 0;
    for (var i:int = 31; i >= 0; i--) {
      var v:int = a[i] + b[i] + carry;
      out[i] = v & 255;
      carry = v >> 8;
    }
    return out;
  }
  private static function sub(a:Array, b:Array):Array {
    var out:Array = [], borrow:int = 0;
    for (var i:int = 31; i >= 0; i--) {
      var v:int = a[i] - b[i] - borrow;
      borrow = v < 0 ? 1 : 0;
      out[i] = (v + 256) & 255;
    }
    return out;
  }
  private static function halve(a:Array):Array {
    var out:Array = [], carry:int = 0;
    for (var i:int = 0; i < 32; i++) {
      out[i] = (a[i] >> 1) | (carry << 7);
      carry = a[i] & 1;
    }
    return out;
  }
}
}
