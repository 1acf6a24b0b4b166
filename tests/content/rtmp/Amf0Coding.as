// qel: --frames 1
package {
import tevix.display.Sprite;
import tevix.display.MovieClip;
import tevix.utils.ByteArray;
import tevix.net.registerClassAlias;
import tevix.xml.XMLDocument;
import tevix.errors.EOFError;

public class Amf0Coding extends Sprite {
  public function Amf0Coding() {
    registerClassAlias("pt", Amf0Point);
    var self:Object = {};
    self.self = self;
    var mixed:Array = [1];
    mixed.x = true;
    var pt:Amf0Point = new Amf0Point();
    pt.x = 2;
    var cases:Array = [
      ["int 1", 1],
      ["double -0.5", -0.5],
      ["true", true],
      ["false", false],
      ["undefined", undefined],
      ["null", null],
      ["string", "ab"],
      ["empty string", ""],
      ["utf-8", "\u00e9"],
      ["self", self],
      ["array", [1, "a"]],
      ["array with key", mixed],
      ["typed", pt],
      ["function", function():void {}],
      ["clip", new MovieClip()],
      ["xml document", new XMLDocument("<a/>")]
    ];
    for each (var c:Array in cases)
      trace(c[0] + ": " + hex(encode(c[1])));

    var s:String = "";
    while (s.length < 65535) s += "x";
    var b:ByteArray = encode(s);
    trace("65535 bytes: marker " + b[0] + " total " + b.length);
    b = encode(s + "y");
    trace("65536 bytes: marker " + b[0] + " total " + b.length);

    var d:Date = new Date(86400000);
    b = encode(d);
    b.position = 1;
    var t:Number = b.readDouble();
    var zone:int = b.readShort();
    trace("date: marker " + b[0] + " time " + t + " zone matches " + (zone == d.timezoneOffset) + " length " + b.length);

    // Decoding.
    var reads:Array = [
      ["movieclip marker", "0400036162 63"],
      ["number", "00 4000000000000000"],
      ["boolean 7", "01 07"],
      ["long string", "0C 00000002 6869"],
      ["object", "03 0001 61 00 3FF0000000000000 0000 09"],
      ["ecma array", "08 00000002 0001 30 02 0001 7A 0001 79 05 0000 09"],
      ["strict array", "0A 00000002 01 01 06"],
      ["reference", "03 0001 61 03 0000 09 0001 62 07 0001 0000 09"],
      ["typed", "10 0002 7074 0001 78 00 4008000000000000 0000 09"],
      ["unknown alias", "10 0002 7171 0001 78 00 4008000000000000 0000 09"],
      ["recordset", "0E"],
      ["marker 18", "12"],
      ["date", "0B 4194997000000000 0000"],
      ["xml document", "0F 00000004 3C612F3E"],
      ["reference past the table", "07 0005"],
      ["string past the end", "02 0010 6162"],
      ["truncated object", "03 0001 61 00 3FF0"],
      ["strict array past the end", "0A 7FFFFFFF 05"],
      ["empty", ""]
    ];
    for each (var r:Array in reads)
      trace("read " + r[0] + ": " + decode(bytes(r[1])));

    var deep:ByteArray = new ByteArray();
    for (var i:int = 0; i < 100000; i++) { deep.writeByte(3); deep.writeShort(1); deep.writeByte(0x61); }
    trace("read 100000 deep: " + decode(deep));

    // Round trips keep references and types.
    var shared:Object = {n: 1};
    var graph:Object = {a: shared, b: shared, p: pt, when: new Date(1000), list: [shared, "s"]};
    var back:Object = roundTrip(graph);
    trace("round trip: same shared " + (back.a === back.b) + ", list shares " + (back.list[0] === back.a) +
          ", point " + (back.p is Amf0Point) + " x " + back.p.x + ", date " + (back.when is Date) + " " + back.when.time);
  }

  private static function encode(v:*):ByteArray {
    var b:ByteArray = new ByteArray();
    b.objectEncoding = 0;
    b.writeObject(v);
    return b;
  }

  private static function roundTrip(v:*):* {
    var b:ByteArray = encode(v);
    b.position = 0;
    return b.readObject();
  }

  private static function bytes(text:String):ByteArray {
    var b:ByteArray = new ByteArray();
    var h:String = text.split(" ").join("");
    for (var i:int = 0; i < h.length; i += 2) b.writeByte(parseInt(h.substr(i, 2), 16));
    b.position = 0;
    return b;
  }

  private static function decode(b:ByteArray):String {
    b.objectEncoding = 0;
    b.position = 0;
    try {
      var v:* = b.readObject();
      return describe(v) + " (position " + b.position + ")";
    } catch (e:Error) {
      return "error " + e.errorID + " " + (e is RangeError ? "RangeError" : e is EOFError ? "EOFError" : "other");
    }
    return "";
  }

  private static function describe(v:*):String {
    if (v === undefined) return "undefined";
    if (v === null) return "null";
    if (v is String) return "\"" + v + "\"";
    if (v is Amf0Point) return "Amf0Point{x:" + v.x + "}";
    if (v is Date) return "Date(" + v.time + ")";
    if (v is XMLDocument) return "XMLDocument(" + v.toString() + ")";
    if (v is Array) {
      var parts:Array = [];
      for (var k:String in v) parts.push(k + ":" + describe(v[k]));
      parts.sort();
      return "Array(" + v.length + ")[" + parts.join(",") + "]";
    }
    if (v is Object && !(v is Number) && !(v is Boolean)) {
      var ps:Array = [];
      for (var n:String in v) ps.push(n + ":" + (v[n] === v ? "self" : describe(v[n])));
      ps.sort();
      return "{" + ps.join(",") + "}";
    }
    return typeof(v) + " " + v;
  }

  private static function hex(b:ByteArray):String {
    var out:String = "";
    for (var i:int = 0; i < b.length; i++) {
      var h:String = b[i].toString(16).toUpperCase();
      out += (h.length < 2 ? "0" : "") + h;
    }
    return out;
  }
}
}

class Amf0Point {
  public var x:Number = 0;
}
