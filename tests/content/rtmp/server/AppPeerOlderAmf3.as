// swf-version: 9
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Dictionary;

// SWF 9 content over an AMF3 connection to the application peer, which
// echoes the arguments of "echo": the player's reader of the answer refuses
// vectors (RangeError 2006 in the reader: the value and what follows it are
// lost, what came before stays), and its writer sends a dictionary as a
// plain object, so that one comes back as an Object.
public class AppPeerOlderAmf3 extends Sprite {
  private var nc:NetConnection;
  private var cases:Array;

  public function AppPeerOlderAmf3() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      nc = new NetConnection();
      nc.objectEncoding = 3;
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") next();
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/app");
    });
    l.load(new URLRequest("rtmp-port.txt"));
    var ints:Vector.<int> = new Vector.<int>();
    ints.push(1, 2);
    var uints:Vector.<uint> = new Vector.<uint>();
    uints.push(3);
    var numbers:Vector.<Number> = new Vector.<Number>();
    numbers.push(0.5);
    var texts:Vector.<String> = new Vector.<String>();
    texts.push("a");
    var d:Dictionary = new Dictionary();
    d["k"] = "v";
    cases = [["ints", [ints]], ["uints", [uints]], ["numbers", [numbers]], ["objects", [texts]],
             ["inside an object", [{list: ints}]], ["a number, then ints", [7, ints]], ["dictionary", [d]]];
  }

  private static function shown(v:*):String {
    if (v === undefined) return "undefined";
    if (v is Dictionary) return "a Dictionary";
    if (v is Number) return "the number " + v;
    var keys:Array = [];
    for (var k:String in v) keys.push(k + "=" + v[k]);
    return "an Object {" + keys.join(", ") + "}";
  }

  private function next():void {
    if (cases.length == 0) {
      nc.close();
      trace("done");
      return;
    }
    var c:Array = cases.shift();
    var args:Array = ["echo", new Responder(function(... r):void {
      trace(c[0] + ": " + shown(r[0]));
      next();
    })].concat(c[1]);
    nc.call.apply(nc, args);
  }
}
}
