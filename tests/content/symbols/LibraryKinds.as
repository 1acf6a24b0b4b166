// movie: built
// qel: --frames 2
package {
import tevix.display.Shape;
public class LibShape extends Shape {}
}
package {
import tevix.display.MovieClip;
public class LibSprite extends MovieClip {}
}
package {
import tevix.display.SimpleButton;
public class LibButton extends SimpleButton {}
}
package {
import tevix.text.TextField;
public class LibText extends TextField {}
}
package {
import tevix.display.BitmapData;
public class LibBitmapData extends BitmapData {
  public function LibBitmapData(w:int = 0, h:int = 0) { super(w, h); }
}
}
package {
import tevix.utils.ByteArray;
public class LibBytes extends ByteArray {}
}
package {
import tevix.media.Sound;
public class LibSound extends Sound {}
}
package {
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.utils.ByteArray;
// `new` of a class that SymbolClass binds to a library character shows that
// character: one case per kind. The root keeps the two sprites: each plays on
// off the list, and its frame 2 names its child on a class that is not
// dynamic (one ReferenceError 1056 each). A sprite nothing holds would play
// only until the collector takes it, which no trace may depend on.
public class LibraryKinds extends Sprite {
  private var kept:Array = [];
  public function LibraryKinds() {
    var held:Array = kept;
    var cases:Array = [
      ["shape", function():String { var s:LibShape = new LibShape(); return size(s) + " " + s.name; }],
      ["sprite", function():String {
        var c:LibSprite = new LibSprite();
        held.push(c);
        return size(c) + ", " + c.numChildren + " child " + c.getChildAt(0).name + ", " + c.totalFrames + " frames";
      }],
      ["button", function():String { var b:LibButton = new LibButton(); return size(b) + ", up state " + (b.upState != null); }],
      ["text", function():String { return "\"" + new LibText().text + "\""; }],
      ["bitmap data", function():String { var d:LibBitmapData = new LibBitmapData(); return d.width + "x" + d.height; }],
      ["binary data", function():String {
        var b:LibBytes = new LibBytes();
        return b.length + " bytes \"" + b.readUTFBytes(b.length) + "\"";
      }],
      ["sound", function():String { var s:LibSound = new LibSound(); return "length " + s.length; }],
      ["drawn on no list", function():String {
        // Made from the library and on no list, it draws as it is.
        var bits:BitmapData = new BitmapData(20, 20, true, 0);
        var c:LibSprite = new LibSprite();
        held.push(c);
        bits.draw(c);
        return bits.getPixel32(5, 5).toString(16) + " " + bits.getPixel32(15, 15).toString(16);
      }],
      ["second instance", function():String {
        var c:LibSprite = new LibSprite();
        held.push(c);
        return size(c) + " " + size(new LibShape());
      }]
    ];
    for each (var c:Array in cases) {
      var out:String;
      try { out = c[1](); } catch (e:Error) { out = "threw " + e; }
      trace(c[0] + ": " + out);
    }
  }
  private static function size(d:DisplayObject):String { return d.width + "x" + d.height; }
}
}
