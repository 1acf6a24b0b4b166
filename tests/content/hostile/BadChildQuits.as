// qel: --frames 12
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.Endian;

// A loaded movie whose scene table counts more scenes than its tag holds
// fails the content: the player tells the host to quit, once, and unloads
// its root content, so the root's frames stop with it.
public class BadChildQuits extends Sprite {
  private var frames:int = 0;

  private static function tag(out:ByteArray, code:int, body:ByteArray):void {
    out.writeShort((code << 6) | 0x3f);
    out.writeUnsignedInt(body.length);
    out.writeBytes(body);
  }

  private static function badMovie():ByteArray {
    var body:ByteArray = new ByteArray();
    body.endian = Endian.LITTLE_ENDIAN;
    // A 1-bit-per-field rectangle of zeros, then 24 fps and one frame.
    body.writeByte(0x08); body.writeByte(0);
    body.writeShort(24 << 8);
    body.writeShort(1);
    var scenes:ByteArray = new ByteArray();
    scenes.writeByte(100); // 100 scenes in a 2-byte tag
    scenes.writeByte(0);
    tag(body, 86, scenes);
    tag(body, 1, new ByteArray());
    tag(body, 0, new ByteArray());
    var swf:ByteArray = new ByteArray();
    swf.endian = Endian.LITTLE_ENDIAN;
    swf.writeUTFBytes("FWS");
    swf.writeByte(10);
    swf.writeUnsignedInt(8 + body.length);
    swf.writeBytes(body);
    return swf;
  }

  public function BadChildQuits() {
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      frames++;
      trace("root frame " + frames);
      if (frames == 2) {
        var loader:Loader = new Loader();
        addChild(loader);
        loader.loadBytes(badMovie());
        trace("loading the bad movie");
      }
    });
  }
}
}
