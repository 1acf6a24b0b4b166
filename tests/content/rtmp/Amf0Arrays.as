// qel: --frames 1
package {
import tevix.display.Sprite;
import tevix.utils.ByteArray;

// Arrays in AMF0 (objectEncoding 0): each case's bytes in hexadecimal, then
// its members as script enumerates them ("|" between the two). The bytes
// are checked against the Python AMF0 reader of the RTMP test peers too
// (tests/net/rtmp/peers/check_amf0_arrays.py reads this movie's expected
// trace and compares what it decodes with the members listed). Then each
// case read back, and read cut short at every length (error and position).
public class Amf0Arrays extends Sprite {
  public function Amf0Arrays() {
    var numbers:Array = [];
    for (var i:int = 0; i < 40; i++) numbers.push(i * 1.5 - 7);
    var holes:Array = [1, 2, 3, 4];
    delete holes[1];
    var sized:Array = new Array(3);
    var late:Array = [];
    late[3] = 1;
    late[4] = 2;
    var shifted:Array = [1, 2, 3, 4];
    shifted.shift();
    var unshifted:Array = [2, 3];
    unshifted.unshift(1);
    // One name beside the indexes each: the order of several would be the
    // table's.
    var named:Array = [1, 2];
    named.name = "x";
    var negative:Array = [1, 2];
    negative["-1"] = 5;
    var leadingZero:Array = [1, 2];
    leadingZero["07"] = 6;
    var far:Array = [1];
    far[100000] = 2;
    var withFunction:Array = [1, function():void {}, 3];
    var o:Object = {x: 1};
    var twice:Array = [o, o];
    var self:Array = [1];
    self.push(self);
    var cases:Array = [
      ["empty", []],
      ["numbers", numbers],
      ["ints", [0, 1, -1, 2147483647, -2147483648, 4294967296]],
      ["doubles", [0.1, -0.5, 1e300, -0, NaN, Infinity, -Infinity]],
      ["mixed", [1, "a", true, false, null, undefined, {x: 1}, [2, 3]]],
      ["holes", holes],
      ["sized", sized],
      ["late", late],
      ["shifted", shifted],
      ["unshifted", unshifted],
      ["named", named],
      ["negative name", negative],
      ["leading zero", leadingZero],
      ["far", far],
      ["function", withFunction],
      ["twice", twice],
      ["self", self],
      ["object of arrays", {a: [[3], [1, 2]]}]
    ];
    for each (var c:Array in cases)
      trace(c[0] + ": " + hex(encode(c[1])) + " | " + members(c[1], []));

    // Read back: the same members again, and every value cut short at each
    // length fails with its error where the bytes end.
    for each (var r:Array in cases) {
      var b:ByteArray = encode(r[1]);
      b.position = 0;
      var back:* = b.readObject();
      var cuts:Array = [];
      for (var n:int = 0; n < b.length; n++) {
        var cut:ByteArray = new ByteArray();
        cut.objectEncoding = 0;
        if (n > 0) cut.writeBytes(b, 0, n);
        cut.position = 0;
        try {
          cut.readObject();
          cuts.push("ok");
        } catch (e:Error) {
          cuts.push(e.errorID + "@" + cut.position);
        }
      }
      trace("read " + r[0] + ": " + members(back, []) + (b.bytesAvailable == 0 ? "" : " left " + b.bytesAvailable) +
            " | cut " + cuts.join(" "));
    }
  }

  private static function encode(v:*):ByteArray {
    var b:ByteArray = new ByteArray();
    b.objectEncoding = 0;
    b.writeObject(v);
    return b;
  }

  private static function hex(b:ByteArray):String {
    var s:String = "";
    for (var i:int = 0; i < b.length; i++) s += (b[i] < 16 ? "0" : "") + b[i].toString(16).toUpperCase();
    return s;
  }

  // Members in enumeration order (functions left out); an object met again
  // is "@" and its place in the order objects were first met.
  private static function members(v:*, seen:Array):String {
    if (v is String) return "'" + v + "'";
    if (v === undefined) return "undefined";
    if (v === null || !(v is Object)) return String(v);
    if (v is Number || v is Boolean) return String(v);
    if (seen.indexOf(v) >= 0) return "@" + seen.indexOf(v);
    seen.push(v);
    var parts:Array = [];
    for (var k:String in v) {
      if (v[k] is Function) continue;
      parts.push(k + "=" + members(v[k], seen));
    }
    return "{" + parts.join(",") + "}";
  }
}
}
