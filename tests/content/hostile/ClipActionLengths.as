// qel: --frames 8
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.Endian;
// A loaded legacy movie's clip whose enter-frame clip-action record
// declares more action bytes than its record block holds fails the
// content at the clip's first enter frame: the player tells the host to
// quit and the root's frames stop. A record of its true length (the first
// movie) plays on.
public class ClipActionLengths extends Sprite {
  // A SWF 6 movie placing a one-frame sprite whose clip-action record for
  // enter frame declares `length` bytes of actions (one byte follows).
  private static function legacyMovie(length:uint):ByteArray {
    var tags:ByteArray = new ByteArray();
    tags.endian = Endian.LITTLE_ENDIAN;
    tags.writeShort(39 << 6 | 8);              // DefineSprite
    tags.writeShort(1); tags.writeShort(1);
    tags.writeShort(1 << 6); tags.writeShort(0); // ShowFrame, End
    var place:ByteArray = new ByteArray();
    place.endian = Endian.LITTLE_ENDIAN;
    place.writeByte(0x82); place.writeShort(1); place.writeShort(1);
    place.writeShort(0); place.writeUnsignedInt(0x2);          // all events: enter frame
    place.writeUnsignedInt(0x2); place.writeUnsignedInt(length); place.writeByte(0);
    place.writeUnsignedInt(0);
    tags.writeShort(26 << 6 | 0x3f); tags.writeUnsignedInt(place.length);
    tags.writeBytes(place);
    tags.writeShort(1 << 6); tags.writeShort(0);
    var swf:ByteArray = new ByteArray();
    swf.endian = Endian.LITTLE_ENDIAN;
    swf.writeUTFBytes("FWS"); swf.writeByte(6);
    swf.writeUnsignedInt(8 + 1 + 4 + tags.length);
    swf.writeByte(0); swf.writeShort(12 << 8); swf.writeShort(1);
    swf.writeBytes(tags);
    return swf;
  }
  private var frames:int = 0;
  public function ClipActionLengths() {
    var good:Loader = new Loader();
    good.loadBytes(legacyMovie(1));
    addChild(good);
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      frames++;
      trace("frame " + frames + " legacy " + (good.content != null));
      if (frames == 3) {
        var bad:Loader = new Loader();
        bad.loadBytes(legacyMovie(64));
        addChild(bad);
      }
    });
  }
}
}
