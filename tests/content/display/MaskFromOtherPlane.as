package {
import tevix.display.*;
import tevix.geom.*;
// A shape in a 3D plane masked by a shape in another 3D plane is cut to the
// mask's projected coverage (where the mask is drawn, not flattened), while
// its unmasked sibling in the same plane is not; a 3D shape masked by a flat
// shape outside its plane is cut to that shape. Each row: the columns with
// alpha above one half, for the masked drawing and for its reference (the
// mask's own coverage drawn alone, or the unmasked sibling), and whether
// they agree.
public class MaskFromOtherPlane extends Sprite {
  private static function extent(c:DisplayObject, y:int):String {
    var b:BitmapData = new BitmapData(400, 300, true, 0);
    b.draw(c);
    var runs:Array = [], start:int = -1;
    for (var x:int = 0; x <= 400; x++) {
      var on:Boolean = x < 400 && (b.getPixel32(x, y) >>> 24) > 127;
      if (on && start < 0) start = x;
      if (!on && start >= 0) { runs.push(start + ".." + (x - 1)); start = -1; }
    }
    return runs.join(",");
  }
  private static function plane(parent:Sprite, x:Number):Sprite {
    var p:Sprite = new Sprite(); p.x = x; p.y = 100; p.rotationY = 50; parent.addChild(p); return p;
  }
  private static function rect(parent:Sprite, x:Number, w:Number, h:Number):Shape {
    var s:Shape = new Shape(); s.graphics.beginFill(0xFF0000); s.graphics.drawRect(x, 0, w, h); s.graphics.endFill();
    parent.addChild(s); return s;
  }
  private static function row(name:String, a:DisplayObject, b:DisplayObject, y:int):void {
    var ea:String = extent(a, y), eb:String = extent(b, y);
    trace(name, "row", y, ea, eb, ea == eb ? "same" : "differ");
  }
  public function MaskFromOtherPlane() {
    // Plane A holds the masked square and, beside it, an unmasked one.
    var masked:Sprite = new Sprite();
    var pa:Sprite = plane(masked, 150);
    var sq:Shape = rect(pa, 0, 100, 100);
    rect(pa, 150, 60, 100);
    var pb:Sprite = plane(masked, 150);
    sq.mask = rect(pb, 0, 50, 100);
    addChild(masked);
    // The references: the mask's coverage, and the sibling alone.
    var half:Sprite = new Sprite();
    rect(plane(half, 150), 0, 50, 100);
    rect(plane(half, 150), 150, 60, 100);
    addChild(half);
    for each (var y:int in [110, 150, 190]) row("other plane", masked, half, y);
    // A flat mask outside the plane.
    var flat:Sprite = new Sprite();
    var pc:Sprite = plane(flat, 150);
    var sq2:Shape = rect(pc, 0, 100, 100);
    var fm:Shape = new Shape(); fm.graphics.beginFill(0); fm.graphics.drawRect(140, 0, 25, 300); fm.graphics.endFill();
    flat.addChild(fm);
    sq2.mask = fm;
    addChild(flat);
    var cut:Sprite = new Sprite();
    var band:Shape = new Shape(); band.graphics.beginFill(0xFF0000); band.graphics.drawRect(150, 0, 15, 300); band.graphics.endFill();
    cut.addChild(band);
    addChild(cut);
    for each (y in [110, 190]) row("flat mask", flat, cut, y);
  }
}
}
