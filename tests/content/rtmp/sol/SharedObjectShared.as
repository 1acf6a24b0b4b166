package {
import tevix.display.Sprite;
import tevix.net.SharedObject;
import tevix.utils.ByteArray;
import tevix.utils.Dictionary;

// Values repeated across the properties of one object are written once and
// referred to later, and read back as the same values in a second run: a
// string equal to an earlier property's name, an object held by two
// properties (at the top and nested), in AMF3 and AMF0. The references
// also fit a coder per property (where they would name other values), so
// the files must be read in the layout they were written in. Beside the
// cases by hand, generated values ("gen<encoding>_<seed>": strings from a
// small pool, numbers, objects, arrays, dates, byte arrays in AMF3, and
// values made earlier) of seeds that were once read back wrong.
public class SharedObjectShared extends Sprite {
  private static const POOL:Array = ["a", "b", "x", "name", "a", "", "long text here", "\u00e9", "0", "1", "v"];
  private static const SEEDS:Array = [[3, 384], [3, 619], [0, 89], [0, 156], [0, 358], [0, 511], [0, 734], [0, 760],
                                      [0, 853], [0, 868]];
  private var seed:uint;
  private var made:Array;
  private var encoding:uint;

  public function SharedObjectShared() {
    var cases:Array = [
      ["name3", 3, function (d:Object):void { d["1"] = {k: false, label: "1"}; d.v = false; }],
      ["object3", 3, function (d:Object):void { var o:Object = {n: 1}; d.p = o; d.q = {inner: o}; }],
      ["object0", 0, function (d:Object):void { var o:Object = {at: new Date(1000)}; d.first = o; d.list = [o, "b", -3]; }],
      ["list0", 0, function (d:Object):void { var a:Array = [[false]]; d.top = a; d.x = "0"; d.more = {v: 6, inner: [a]}; }]
    ];
    for each (var pair:Array in SEEDS)
      cases.push(["gen" + pair[0] + "_" + pair[1], pair[0], generated(pair[0], pair[1])]);
    for each (var c:Array in cases) {
      var so:SharedObject = SharedObject.getLocal(c[0]);
      var marker:SharedObject = SharedObject.getLocal("marker");
      if (!marker.data[c[0]]) {
        marker.data[c[0]] = true;
        so.objectEncoding = c[1];
        c[2](so.data);
        trace(c[0] + " written: " + show(so.data, "data", new Dictionary()) + ", flush " + so.flush());
      } else {
        trace(c[0] + " read: " + show(so.data, "data", new Dictionary()));
        so.clear();
      }
    }
  }

  private function rnd(n:int):int {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return int((seed >> 8) % n);
  }

  private function generated(enc:uint, s:int):Function {
    return function (d:Object):void {
      seed = s * 7919 + enc;
      made = [];
      encoding = enc;
      var n:int = 1 + rnd(6);
      for (var i:int = 0; i < n; i++) d[POOL[rnd(POOL.length)]] = value(0);
    };
  }

  private function value(depth:int):* {
    switch (rnd(depth > 3 ? 7 : 12)) {
      case 0: return POOL[rnd(POOL.length)];
      case 1: return rnd(1000) - 500;
      case 2: return rnd(100000) / 7;
      case 3: return rnd(2) == 0;
      case 4: return null;
      case 5: return POOL[rnd(POOL.length)] + POOL[rnd(POOL.length)];
      case 6: return made.length > 0 ? made[rnd(made.length)] : "none";
      case 7: case 8: {
        var o:Object = {};
        made.push(o);
        var n:int = rnd(4);
        for (var i:int = 0; i < n; i++) o[POOL[rnd(POOL.length)] + "k"] = value(depth + 1);
        return o;
      }
      case 9: {
        var a:Array = [];
        made.push(a);
        var m:int = rnd(4);
        for (var j:int = 0; j < m; j++) a.push(value(depth + 1));
        return a;
      }
      case 10: return new Date(rnd(100000) * 1000);
      default: {
        if (encoding == 0) return "bytes";
        var b:ByteArray = new ByteArray();
        b.writeUTFBytes(POOL[rnd(POOL.length)]);
        return b;
      }
    }
  }

  // Shared objects and cycles are shown by the first path (in name order)
  // that reached them.
  private static function show(v:*, path:String, seen:Dictionary):String {
    if (v === null || v === undefined || !(v is Object) || v is String || v is Number || v is Boolean)
      return typeof v == "string" ? '"' + v + '"' : String(v);
    if (v is Date) return "date(" + v.time + ")";
    if (v is ByteArray) return "bytes(" + v.toString() + ")";
    if (seen[v] != undefined) return "@" + seen[v];
    seen[v] = path;
    var keys:Array = [];
    for (var k:String in v) keys.push(k);
    keys.sort();
    var parts:Array = [];
    for each (var key:String in keys) parts.push(key + ": " + show(v[key], path + "." + key, seen));
    return (v is Array ? "[" : "{") + parts.join(", ") + (v is Array ? "]" : "}");
  }
}
}
