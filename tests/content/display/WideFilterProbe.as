package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// Draws a green strip 20 pixels high, filtered with a red shadow 5 pixels
// below it or cached, into a BitmapData and traces a pixel inside the strip,
// one in its shadow and one under both.
public class WideFilterProbe {
  private static function hex(v:uint):String { var s:String = v.toString(16); while (s.length < 8) s = "0" + s; return s; }
  public static function run(root:Sprite):void {
    probe(root, "3000 filtered", 3000, true, false);
    // Within the limit with its filter's reach.
    probe(root, "2860 filtered", 2860, true, false);
    probe(root, "3000 cached", 3000, false, true);
  }
  static function probe(root:Sprite, name:String, w:Number, filtered:Boolean, cached:Boolean):void {
    var s:Sprite = new Sprite(); s.graphics.beginFill(0x00FF00); s.graphics.drawRect(0, 0, w, 20); s.graphics.endFill();
    if (filtered) s.filters = [new DropShadowFilter(5, 90, 0xFF0000, 1, 1, 1, 1, 1)];
    if (cached) s.cacheAsBitmap = true;
    root.addChild(s);
    var b:BitmapData = new BitmapData(40, 40, true, 0);
    b.draw(root, new Matrix(1, 0, 0, 1, -10, 0));
    trace(name, hex(b.getPixel32(5, 10)), hex(b.getPixel32(5, 22)), hex(b.getPixel32(5, 30)));
    root.removeChild(s);
  }
}
}
