// qel: --frames 14
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.Endian;
// A loaded legacy movie's clip (a 50-pixel red square at the origin) whose
// only clip-action record, for unload, declares more action bytes than its
// block holds. Placing the clip reads nothing of it (its initialize and load
// events have no records); the movie's second frame removes the clip, whose
// unload event reads the record, which fails the content: the player tells
// the host to quit and the root's frames stop.
public class LegacyUnloadQuits extends Sprite {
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
    // The clip at depth 1 with one unload record, 64 bytes long over one
    // byte; frame 2 removes it.
    var place:ByteArray = le();
    place.writeByte(0x82); place.writeShort(1); place.writeShort(2);
    place.writeShort(0); place.writeUnsignedInt(0x4);
    place.writeUnsignedInt(0x4); place.writeUnsignedInt(64); place.writeByte(0);
    place.writeUnsignedInt(0);
    tag(tags, 26, place);
    tags.writeShort(1 << 6);
    var remove:ByteArray = le();
    remove.writeShort(1);
    tag(tags, 28, remove);
    tags.writeShort(1 << 6); tags.writeShort(0);
    var swf:ByteArray = le();
    swf.writeUTFBytes("FWS"); swf.writeByte(6);
    swf.writeUnsignedInt(8 + 1 + 4 + tags.length);
    swf.writeByte(0); swf.writeShort(24 << 8); swf.writeShort(2);
    swf.writeBytes(tags);
    return swf;
  }
  private var frames:int = 0;
  public function LegacyUnloadQuits() {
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
