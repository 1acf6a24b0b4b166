package {
import tevix.display.*;
import tevix.geom.*;
// A flat object masked by a shape inside a 3D object's plane is clipped by
// the mask's projected outline, all four sides of it: the sides that are
// level in the plane (top and bottom of a rectangle turned about y) come out
// slanted and must clip too, so rows above and below the rectangle's own
// rows show only the mask's projected wedge (as the same rectangle drawn in
// that plane covers it, within a few pixels at a slanted side), and rows
// beyond the projected corners show nothing.
public class ProjectedMaskSides extends Sprite {
  private static function extent(c:Sprite, y:int):Array {
    var b:BitmapData = new BitmapData(400, 300, true, 0);
    b.draw(c);
    var first:int = -1, last:int = -1;
    for (var x:int = 0; x < 400; x++) if ((b.getPixel32(x, y) >>> 24) > 127) { if (first < 0) first = x; last = x; }
    return [first, last];
  }
  private static function plane(root:Sprite):Sprite {
    var p:Sprite = new Sprite(); p.x = 150; p.y = 100; p.rotationY = 50; root.addChild(p); return p;
  }
  public function ProjectedMaskSides() {
    var masked:Sprite = new Sprite();
    var big:Shape = new Shape(); big.graphics.beginFill(0xFF0000); big.graphics.drawRect(0, 0, 400, 300); masked.addChild(big);
    var m:Shape = new Shape(); m.graphics.beginFill(0); m.graphics.drawRect(0, 0, 100, 100); plane(masked).addChild(m);
    big.mask = m;
    var drawn:Sprite = new Sprite();
    var s:Shape = new Shape(); s.graphics.beginFill(0xFF0000); s.graphics.drawRect(0, 0, 100, 100); plane(drawn).addChild(s);
    for each (var y:int in [84, 88, 90, 94, 98, 100, 150, 199, 202, 206, 210, 216]) {
      var a:Array = extent(masked, y), b:Array = extent(drawn, y);
      var same:Boolean = Math.abs(a[0] - b[0]) <= 3 && Math.abs(a[1] - b[1]) <= 1;
      trace("row " + y + ": " + (same ? (a[0] < 0 ? "nothing" : "as the plane's rectangle") : "masked " + a.join("..") + ", plane's rectangle " + b.join("..")));
    }
  }
}
}
