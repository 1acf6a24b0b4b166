package {
import tevix.display.Sprite;
import tevix.net.SharedObject;
import tevix.net.registerClassAlias;
import tevix.utils.ByteArray;
import tevix.utils.Dictionary;

// Run twice in one storage folder: the first run stores a value of every
// kind in an AMF0 and in an AMF3 object, the second reads them back in a
// fresh player (no vector or class of them made before the read).
public class SharedObjectKinds extends Sprite {
  public function SharedObjectKinds() {
    registerClassAlias("kinds.Point", KindsPoint);
    for each (var encoding:int in [0, 3]) {
      var so:SharedObject = SharedObject.getLocal("kinds" + encoding);
      if (so.data.stored == undefined) {
        so.objectEncoding = encoding;
        store(so.data);
        trace("encoding " + encoding + ": flush " + so.flush());
      } else {
        trace("encoding " + encoding + " read back:");
        show(so.data);
      }
    }
  }

  private static function store(d:Object):void {
    d.stored = true;
    d.int = 7;
    d.negative = -3;
    d.beyondInt = 4294967296;
    d.fraction = 0.5;
    d.nan = NaN;
    d.negativeZero = -0;
    d.minusInfinity = -Infinity;
    d.yes = true;
    d.no = false;
    d.nothing = null;
    d.notSet = undefined;
    d.empty = "";
    d.text = "\u00e9\u4e2d\ud83d\ude00";
    d.when = new Date(Date.UTC(2020, 1, 29, 12, 0, 0, 5));
    var list:Array = [1, "two", null];
    list["key"] = "named";
    d.list = list;
    var sparse:Array = [];
    sparse[5] = 5;
    d.sparse = sparse;
    var shared:Object = {v: 1};
    d.twice = {a: shared, b: shared};
    var cycle:Object = {name: "cycle"};
    cycle.self = cycle;
    d.cycle = cycle;
    d.xml = new XML("<a b='1'><c>t</c></a>");
    var bytes:ByteArray = new ByteArray();
    bytes.writeByte(1);
    bytes.writeByte(255);
    d.bytes = bytes;
    var ints:Vector.<int> = new Vector.<int>();
    ints.push(1, -2);
    d.ints = ints;
    var uints:Vector.<uint> = new Vector.<uint>();
    uints.push(4000000000);
    d.uints = uints;
    var numbers:Vector.<Number> = new Vector.<Number>();
    numbers.push(-1.5);
    d.numbers = numbers;
    var points:Vector.<KindsPoint> = new Vector.<KindsPoint>();
    points.push(new KindsPoint(5, 6));
    d.points = points;
    d.point = new KindsPoint(3, 4);
    var dict:Dictionary = new Dictionary();
    dict["k"] = 1;
    d.dict = dict;
    d.skipped = function():void {};
    d["name with space"] = 1;
    d["7"] = "number as name";
  }

  private static function show(d:Object):void {
    var keys:Array = [];
    for (var key:String in d) keys.push(key);
    keys.sort();
    for each (key in keys) {
      var v:* = d[key];
      var shown:String;
      if (v is Date) shown = "Date " + v.time;
      else if (v is ByteArray) shown = "ByteArray " + v.length + " " + v[0] + "," + v[1];
      else if (v is XML) shown = "XML " + v.toXMLString().replace(/\s+/g, "");
      else if (key == "list") shown = "Array " + v.length + " " + v.join("/") + " key=" + v["key"];
      else if (key == "sparse") shown = "Array " + v.length + " [5]=" + v[5];
      else if (key == "twice") shown = "one object twice " + (v.a === v.b) + " " + v.a.v;
      else if (key == "cycle") shown = "self " + (v.self === v) + " " + v.name;
      else if (v is KindsPoint) shown = "KindsPoint " + v.x + "," + v.y;
      else if (v is Vector.<int>) shown = "Vector.<int> " + v;
      else if (v is Vector.<uint>) shown = "Vector.<uint> " + v;
      else if (v is Vector.<Number>) shown = "Vector.<Number> " + v;
      else if (v is Vector.<KindsPoint>) shown = "Vector.<KindsPoint> " + v[0].x + "," + v[0].y;
      else if (v is Dictionary) shown = "Dictionary " + v["k"];
      else if (key == "negativeZero") shown = "1/v " + (1 / v);
      else if (key == "text") shown = String(v == "\u00e9\u4e2d\ud83d\ude00");
      else shown = typeof(v) + " " + v;
      trace("  " + key + ": " + shown);
    }
    trace("  notSet kept " + d.hasOwnProperty("notSet") + ", function kept " + d.hasOwnProperty("skipped"));
  }
}
}

class KindsPoint {
  public var x:int;
  public var y:int;
  public function KindsPoint(x:int = 0, y:int = 0) { this.x = x; this.y = y; }
}
