package {
import tevix.display.*;
import tevix.geom.*;
// Shapes one and two levels below a 3D plane, masked by a shape in another
// plane or by a flat shape outside the plane, are cut to the mask's
// coverage where the mask is drawn; what the same sprite holds before and
// after the masked shape is drawn whole, in its order. Each row: the
// columns with alpha above one half for the masked drawing and for its
// reference (the shapes the masks leave, drawn alone), and whether they
// agree; the colour row checks the drawing order.
public class MaskedGrandchildInPlane extends Sprite {
  private static function runs(b:BitmapData, y:int):String {
    var out:Array = [], start:int = -1;
    for (var x:int = 0; x <= 400; x++) {
      var on:Boolean = x < 400 && (b.getPixel32(x, y) >>> 24) > 127;
      if (on && start < 0) start = x;
      if (!on && start >= 0) { out.push(start + ".." + (x - 1)); start = -1; }
    }
    return out.join(",");
  }
  private static function snap(c:DisplayObject):BitmapData {
    var b:BitmapData = new BitmapData(400, 300, true, 0);
    b.draw(c);
    return b;
  }
  private static function plane(parent:Sprite, x:Number):Sprite {
    var p:Sprite = new Sprite(); p.x = x; p.y = 100; p.rotationY = 50; parent.addChild(p); return p;
  }
  private static function rect(parent:Sprite, x:Number, w:Number, h:Number, c:uint = 0xFF0000):Shape {
    var s:Shape = new Shape(); s.graphics.beginFill(c); s.graphics.drawRect(x, 0, w, h); s.graphics.endFill();
    parent.addChild(s); return s;
  }
  private static function row(name:String, a:BitmapData, b:BitmapData, y:int):void {
    var ea:String = runs(a, y), eb:String = runs(b, y);
    trace(name, "row", y, ea, eb, ea == eb ? "same" : "differ");
  }
  public function MaskedGrandchildInPlane() {
    // A grandchild of plane A masked by a shape in plane B, with a sibling
    // under it in the same sprite and a square of another colour drawn over
    // the masked one's left part.
    var masked:Sprite = new Sprite();
    var pa:Sprite = plane(masked, 150);
    var g:Sprite = new Sprite(); pa.addChild(g);
    rect(g, 150, 60, 100);
    var sq:Shape = rect(g, 0, 100, 100);
    rect(g, 0, 20, 100, 0x0000FF);
    var pb:Sprite = plane(masked, 150);
    sq.mask = rect(pb, 0, 50, 100);
    addChild(masked);
    var half:Sprite = new Sprite();
    var hp:Sprite = plane(half, 150);
    rect(hp, 0, 50, 100);
    rect(hp, 150, 60, 100);
    rect(hp, 0, 20, 100, 0x0000FF);
    addChild(half);
    var a:BitmapData = snap(masked), b:BitmapData = snap(half);
    for each (var y:int in [110, 150, 190]) row("other plane", a, b, y);
    // The blue square drawn over the red one stays on top (it covers
    // columns 150..161).
    trace("order", (a.getPixel32(155, 150) & 0xFFFFFF).toString(16), (b.getPixel32(155, 150) & 0xFFFFFF).toString(16));
    // A great-grandchild masked by a flat shape outside the plane.
    var flat:Sprite = new Sprite();
    var pc:Sprite = plane(flat, 150);
    var g1:Sprite = new Sprite(); pc.addChild(g1);
    var g2:Sprite = new Sprite(); g2.x = 10; g1.addChild(g2);
    var sq2:Shape = rect(g2, -10, 100, 100);
    var fm:Shape = new Shape(); fm.graphics.beginFill(0); fm.graphics.drawRect(140, 0, 25, 300); fm.graphics.endFill();
    flat.addChild(fm);
    sq2.mask = fm;
    addChild(flat);
    var cut:Sprite = new Sprite();
    var band:Shape = new Shape(); band.graphics.beginFill(0xFF0000); band.graphics.drawRect(150, 0, 15, 300); band.graphics.endFill();
    cut.addChild(band);
    addChild(cut);
    a = snap(flat); b = snap(cut);
    for each (y in [110, 190]) row("flat mask", a, b, y);
  }
}
}
