// qel: --frames 2
package {
import tevix.display.*;
import tevix.geom.Point;
// A Bitmap made by script is hit with the shape flag over its whole
// rectangle, transparent pixels included, where it is drawn (scaled,
// turned); one without pixels is hit nowhere; a sprite holding a Bitmap is
// hit where the Bitmap is, and getObjectsUnderPoint finds it there.
public class BitmapShapeHit extends Sprite {
  function names(a:Array):String { var s:Array = []; for each (var o:DisplayObject in a) s.push(o.name); return s.join(","); }
  function hits(o:DisplayObject, points:Array):String {
    var s:Array = [];
    for (var i:int = 0; i < points.length; i += 2) s.push(o.hitTestPoint(points[i], points[i + 1], true));
    return s.join(" ");
  }
  public function BitmapShapeHit() {
    // 4 x 2 pixels, all fully transparent, at (100, 100).
    var clear:Bitmap = new Bitmap(new BitmapData(4, 2, true, 0));
    clear.name = "clear"; clear.x = 100; clear.y = 100; addChild(clear);
    trace("clear:", hits(clear, [101, 101, 103.5, 101.5, 105, 101, 101, 103, 99, 101]));
    // Opaque, scaled three times across: 200..212 by 100..102.
    var wide:Bitmap = new Bitmap(new BitmapData(4, 2, false, 0xFF0000));
    wide.name = "wide"; wide.x = 200; wide.y = 100; wide.scaleX = 3; addChild(wide);
    trace("wide:", hits(wide, [201, 101, 211, 101, 213, 101, 205, 103]));
    // Turned a quarter: the 10 x 2 bitmap at (300, 100) covers 298..300 by
    // 100..110.
    var turned:Bitmap = new Bitmap(new BitmapData(10, 2, false, 0xFF));
    turned.name = "turned"; turned.x = 300; turned.y = 100; turned.rotation = 90; addChild(turned);
    trace("turned:", hits(turned, [299, 105, 299, 109, 305, 101, 301, 105]));
    var empty:Bitmap = new Bitmap();
    empty.name = "empty"; empty.x = 400; empty.y = 100; addChild(empty);
    trace("empty:", hits(empty, [400, 100, 400.5, 100.5]));
    var holder:Sprite = new Sprite(); holder.name = "holder"; holder.y = 200;
    var inner:Bitmap = new Bitmap(new BitmapData(5, 5, true, 0x80FFFFFF));
    inner.name = "inner"; inner.x = 10; holder.addChild(inner); addChild(holder);
    trace("holder:", hits(holder, [12, 202, 16, 202, 8, 202]));
    trace("under holder:", names(getObjectsUnderPoint(new Point(12, 202))));
    trace("under clear:", names(getObjectsUnderPoint(new Point(102, 101))));
  }
}
}
