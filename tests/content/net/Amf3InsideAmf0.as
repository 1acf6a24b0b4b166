// AMF3 values inside an AMF0 message (marker 17) keep reference tables of
// their own: an AMF3 object or string reference counts only the AMF3 values
// before it, never the AMF0 objects around them. Read through
// ByteArray.readObject in AMF0, which is also how stream data messages reach
// a client.
package {
import tevix.display.Sprite;
import tevix.utils.ByteArray;

public class Amf3InsideAmf0 extends Sprite {
  public function Amf3InsideAmf0() {
    var b:ByteArray = new ByteArray();
    b.objectEncoding = 0;
    // An AMF0 object (the first AMF0 object, index 0 of its list) holding
    // another AMF0 object, then AMF3 values behind marker 17.
    b.writeByte(3);
    key(b, "first"); b.writeByte(3); key(b, "n"); b.writeByte(2); b.writeUTF("zero"); end(b);
    // a: an AMF3 anonymous object {x: 1}, the first AMF3 object.
    key(b, "a"); bytes(b, [0x11, 0x0A, 0x0B, 0x01, 0x03, 0x78, 0x04, 0x01, 0x01]);
    // b: AMF3 object reference 0.
    key(b, "b"); bytes(b, [0x11, 0x0A, 0x00]);
    // s: AMF3 string "hi"; t: AMF3 string reference 1 ("hi": the member
    // name "x" is string 0), u: reference 0.
    key(b, "s"); bytes(b, [0x11, 0x06, 0x05, 0x68, 0x69]);
    key(b, "t"); bytes(b, [0x11, 0x06, 0x02]);
    key(b, "u"); bytes(b, [0x11, 0x06, 0x00]);
    // c: an AMF0 reference to object 1 (the "first" object): AMF3 objects
    // do not count in the AMF0 list either.
    key(b, "c"); bytes(b, [0x07, 0x00, 0x01]);
    end(b);
    b.position = 0;
    var o:Object = b.readObject();
    trace("a.x", o.a.x);
    trace("b is a", o.b === o.a, "b.x", o.b.x);
    trace("s", o.s, "t", o.t, "u", o.u);
    trace("c is first", o.c === o.first, "c.n", o.c.n);
    trace("position at the end", b.position == b.length);

    var bad:ByteArray = new ByteArray();
    bad.objectEncoding = 0;
    bad.writeByte(3);
    key(bad, "a"); bytes(bad, [0x11, 0x0A, 0x0B, 0x01, 0x01]);
    // d: AMF3 object reference 1, past the AMF3 list (two AMF0 objects
    // before it would have made it valid): RangeError.
    key(bad, "d"); bytes(bad, [0x11, 0x0A, 0x02]);
    end(bad);
    bad.position = 0;
    try {
      bad.readObject();
      trace("reference past the AMF3 list: no error");
    } catch (e:RangeError) {
      trace("reference past the AMF3 list:", e.errorID);
    }
  }

  private static function key(b:ByteArray, name:String):void { b.writeUTF(name); }
  private static function end(b:ByteArray):void { b.writeShort(0); b.writeByte(9); }
  private static function bytes(b:ByteArray, list:Array):void {
    for each (var v:int in list) b.writeByte(v);
  }
}
}
