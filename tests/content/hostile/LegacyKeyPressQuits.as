// qel: --frames 14 --input @DIR@/LegacyKeyPressQuits.input
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.Endian;
// A loaded legacy movie's clip (a 50-pixel red square at the origin) whose
// only clip-action record, for the key press of "a", declares more action
// bytes than its block holds. The key-press record makes the clip act as a
// button, so the keyboard's key-press step offers it the key: the key press
// reads the record, which fails the content: the player tells the host to
// quit and the root's frames stop. Until the key nothing reads the record.
public class LegacyKeyPressQuits extends Sprite {
  private static var bytes:Array;
  private static var acc:uint;
  private static var nacc:int;
  private static function bits(value:int, n:int):void {
    for (var i:int = n - 1; i >= 0; i--) {
      acc = (acc << 1) | ((value >> i) & 1);
      if (++nacc == 8) { bytes.push(acc & 0xff); acc = 0; nacc = 0; }
    }
  }
  private static function flush(out:ByteArray):void {
    if (nacc > 0) bits(0, 8 - nacc);
    for each (var b:int in bytes) out.writeByte(b);
    bytes = [];
  }
  private static function tag(out:ByteArray, code:int, body:ByteArray):void {
    out.writeShort((code << 6) | 0x3f);
    out.writeUnsignedInt(body.length);
    out.writeBytes(body);
  }
  private static function le():ByteArray {
    var b:ByteArray = new ByteArray();
    b.endian = Endian.LITTLE_ENDIAN;
    return b;
  }
  private static function legacyMovie():ByteArray {
    bytes = []; acc = 0; nacc = 0;
    var tags:ByteArray = le();
    // DefineShape 1: a red square of 1000 twips.
    var shape:ByteArray = le();
    shape.writeShort(1);
    bits(12, 5); bits(0, 12); bits(1000, 12); bits(0, 12); bits(1000, 12); flush(shape);
    shape.writeByte(1); shape.writeByte(0); shape.writeByte(0xff); shape.writeByte(0); shape.writeByte(0);
    shape.writeByte(0);    // no line styles
    shape.writeByte(0x10); // one fill bit, no line bits
    bits(0, 1); bits(0x03, 5); bits(1, 5); bits(0, 1); bits(0, 1); bits(1, 1); // move to (0, 0), fill 0 = 1
    for each (var d:Array in [[1000, 0], [0, 1000], [-1000, 0], [0, -1000]]) {
      bits(1, 1); bits(1, 1); bits(10, 4); bits(1, 1); bits(d[0], 12); bits(d[1], 12);
    }
    bits(0, 6);
    flush(shape);
    tag(tags, 2, shape);
    // DefineSprite 2: the square in one frame.
    var sprite:ByteArray = le();
    sprite.writeShort(2); sprite.writeShort(1);
    sprite.writeShort(26 << 6 | 5); sprite.writeByte(0x02); sprite.writeShort(1); sprite.writeShort(1);
    sprite.writeShort(1 << 6); sprite.writeShort(0);
    tag(tags, 39, sprite);
    // The clip at depth 1, its key-press record for "a" 64 bytes long over
    // its key code and one byte.
    var place:ByteArray = le();
    place.writeByte(0x82); place.writeShort(1); place.writeShort(2);
    place.writeShort(0); place.writeUnsignedInt(0x20000);
    place.writeUnsignedInt(0x20000); place.writeUnsignedInt(64); place.writeByte(97); place.writeByte(0);
    place.writeUnsignedInt(0);
    tag(tags, 26, place);
    tags.writeShort(1 << 6); tags.writeShort(0);
    var swf:ByteArray = le();
    swf.writeUTFBytes("FWS"); swf.writeByte(6);
    swf.writeUnsignedInt(8 + 1 + 4 + tags.length);
    swf.writeByte(0); swf.writeShort(24 << 8); swf.writeShort(1);
    swf.writeBytes(tags);
    return swf;
  }
  private var frames:int = 0;
  public function LegacyKeyPressQuits() {
    var loader:Loader = new Loader();
    loader.loadBytes(legacyMovie());
    addChild(loader);
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      frames++;
      trace("frame " + frames + " legacy " + (loader.content != null));
    });
  }
}
}
