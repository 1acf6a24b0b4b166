package {
import tevix.display.*;
import tevix.geom.*;
// A drawing whose strokes have miter joints reports the box of its stroke
// outlines, not the running bounds grown by the miter limit on every side
// (lineWidth x (limit + 1) / 2: 8 pixels for width 4 and limit 3). Width 4
// (half width 2): a rectangle's square corners reach 2 past each side; a
// right-angled apex at (50, 50) reaches 2 / sin(45 deg) above it; with caps
// "none" the open ends of the 45-degree sides end in squares whose corners
// lie sqrt(2) out on both axes (the path's closing side is not stroked).
// Round joints keep the running bounds: the control box grown by
// (80 + 1) / 2 twips, 2 pixels. Checked to a twip (two under a vertical
// scale of 2).
public class MiterStrokeBounds extends Sprite {
  private static function check(name:String, r:Rectangle, want:Array, twips:Number = 1):String {
    var got:Array = [r.x, r.y, r.right, r.bottom];
    for (var i:int = 0; i < 4; i++)
      if (Math.abs(got[i] - want[i]) > twips / 20)
        return name + ": off (" + got.join(",") + " for " + want.join(",") + ")";
    return name + ": ok";
  }
  private static function apex(s:Shape, joint:String, caps:String, fill:Boolean):void {
    s.graphics.clear();
    s.graphics.lineStyle(4, 0, 1, false, "normal", caps, joint, 3);
    if (fill) s.graphics.beginFill(0xFF0000);
    s.graphics.moveTo(0, 100);
    s.graphics.lineTo(50, 50);
    s.graphics.lineTo(100, 100);
    if (fill) s.graphics.endFill();
  }
  public function MiterStrokeBounds() {
    var s:Shape = new Shape();
    var r2:Number = Math.SQRT2;
    s.graphics.lineStyle(4, 0, 1, false, "normal", null, "miter", 3);
    s.graphics.drawRect(0, 0, 100, 50);
    trace(check("rectangle", s.getBounds(s), [-2, -2, 102, 52]));
    trace("size: " + s.width + " x " + s.height);
    apex(s, "miter", null, false);
    trace(check("apex", s.getBounds(s), [-2, 50 - 2 / Math.sin(Math.PI / 4), 102, 102]));
    apex(s, "miter", "none", true);
    trace(check("filled apex, no caps", s.getBounds(s), [-r2, 50 - 2 / Math.sin(Math.PI / 4), 100 + r2, 100 + r2]));
    trace(check("outline only", s.getRect(s), [0, 50, 100, 100]));
    apex(s, "round", null, false);
    trace(check("round joints", s.getBounds(s), [-2, 48, 102, 102]));
    apex(s, "miter", null, false);
    addChild(s);
    s.x = 10;
    s.scaleY = 2;
    trace(check("in the parent", s.getBounds(this), [8, 100 - 4 / Math.sin(Math.PI / 4), 112, 204], 2));
  }
}
}
