// movie: built
// qel: --frames 3
package {
import tevix.display.Bitmap;
public class LibBitmap extends Bitmap {
  public function LibBitmap(data:* = null) { super(data); }
}
}
package {
import tevix.display.Bitmap;
public class SpriteBitmap extends Bitmap {}
}
package {
import tevix.display.Bitmap;
public class PlacedSpriteBitmap extends Bitmap {
  public function PlacedSpriteBitmap() { trace("PlacedSpriteBitmap body"); }
}
}
package {
import tevix.display.BitmapData;
public class LibData extends BitmapData {
  public function LibData(w:int, h:int) { super(w, h); trace("LibData body " + w + "x" + h); }
}
}
package {
import tevix.display.BitmapData;
public class SpriteData extends BitmapData {
  public function SpriteData(w:int, h:int) { super(w, h); }
}
}
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
// Library bitmaps behind Bitmap and BitmapData subclasses: a class bound to
// a bitmap shows its pixels (a given BitmapData wins), a class bound to a
// sprite is refused when script makes it (InvalidSWFError 2136) and when a
// timeline places it (TypeError 2079). A bitmap a timeline places (by id or
// as an image) is a Bitmap whose data is the bitmap's pixels, or an
// instance of the BitmapData class bound to the bitmap, made with (1, 1);
// it is drawn from the frame that places it (red at 0 to 2, green at 10
// to 13, blue at 20 and 21) before script asks for it, and stays drawn once
// its script side is made.
public class BitmapSymbols extends MovieClip {
  private function t(label:String, f:Function):void {
    try { trace(label + ": " + f()); } catch (e:Error) { trace(label + ": " + e.name + " " + e.errorID); }
  }
  private static function show(b:Bitmap):String {
    var d:BitmapData = b.bitmapData;
    return d == null ? "no data" : d.width + "x" + d.height + " " + d.getPixel32(0, 0).toString(16) + " " + b.width + "x" + b.height;
  }
  public function BitmapSymbols() {
    t("LibBitmap", function():* { return show(new LibBitmap()); });
    t("LibBitmap given", function():* { return show(new LibBitmap(new BitmapData(2, 2, false, 0xFF0000FF))); });
    t("LibBitmap null data", function():* { var b:LibBitmap = new LibBitmap(); b.bitmapData = null; return show(b); });
    t("LibData", function():* { var d:LibData = new LibData(1, 1); return d.width + "x" + d.height + " " + d.getPixel32(1, 1).toString(16); });
    t("SpriteBitmap", function():* { return show(new SpriteBitmap()); });
    t("SpriteData", function():* { return new SpriteData(1, 1).width; });
    addFrameScript(1, report, 2, report);
  }
  // Each placed object, then what the sprite and the two images show at
  // their first pixels.
  private function report():void {
    trace("frame " + currentFrame);
    // Drawn before script asks for any of them.
    var first:BitmapData = new BitmapData(60, 1, false, 0xFFFFFF);
    first.draw(this);
    trace("drawn first " + [0, 2, 3, 10, 13, 14, 20, 21, 22].map(function(x:int, ...rest):String { return first.getPixel(x, 0).toString(16); }).join(" "));
    for each (var name:String in ["placedPlain", "placedLib", "placedData", "placedSprite", "imagePlain", "imageData"]) {
      var d:DisplayObject;
      try { d = getChildByName(name); } catch (e:Error) { trace(name + ": " + e.name + " " + e.errorID); continue; }
      if (d == null) { trace(name + ": none"); continue; }
      var b:Bitmap = d as Bitmap;
      trace(name + ": " + d + (b != null ? " " + show(b) + (b.bitmapData is LibData ? " LibData" : "") : ""));
    }
    var shot:BitmapData = new BitmapData(60, 1, false, 0xFFFFFF);
    shot.draw(this);
    trace("drawn " + [30, 40, 50].map(function(x:int, ...rest):String { return shot.getPixel(x, 0).toString(16); }).join(" "));
  }
}
}
