// readMultiByte and writeMultiByte in the player know the same character
// sets as the VM (they read nothing and wrote nothing before).
package {
import tevix.display.Sprite;
import tevix.utils.ByteArray;
import tevix.utils.Endian;

public class MultiByteText extends Sprite {
  public function MultiByteText() {
    for each (var cs:String in ["unicode", "utf-16", "UTF-8", "iso-8859-1", "us-ascii", "unicodeFFFE", "bogus"]) {
      var b:ByteArray = new ByteArray();
      b.endian = Endian.LITTLE_ENDIAN;
      b.writeShort(0x41);
      b.writeShort(0xE9);
      b.position = 0;
      var s:String = b.readMultiByte(4, cs);
      var out:ByteArray = new ByteArray();
      out.writeMultiByte("A\u00E9\u4E2D", cs);
      var bytes:Array = [];
      for (var i:int = 0; i < out.length; i++) bytes.push(out[i].toString(16));
      trace(cs, s.length, escape(s), bytes.join(" "));
    }
    // A code point above U+FFFF as a surrogate pair through UTF-16.
    var pair:ByteArray = new ByteArray();
    pair.endian = Endian.LITTLE_ENDIAN;
    pair.writeShort(0xD83D);
    pair.writeShort(0xDE00);
    pair.position = 0;
    var p:String = pair.readMultiByte(4, "unicode");
    trace("pair", p.length, p.charCodeAt(0), p.charCodeAt(1));
  }
}
}
