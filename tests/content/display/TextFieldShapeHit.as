// qel: --frames 2
package {
import tevix.display.*;
import tevix.geom.Point;
import tevix.text.TextField;
// A text field's shape is its box: hitTestPoint with the shape flag and
// getObjectsUnderPoint find it inside the box (turned with the field), and
// a sprite whose only content is a field is hit there too.
public class TextFieldShapeHit extends Sprite {
  function names(a:Array):String { var s:Array = []; for each (var o:DisplayObject in a) s.push(o.name); return s.join(","); }
  public function TextFieldShapeHit() {
    var t:TextField = new TextField(); t.name = "t"; t.x = 300; t.y = 300; t.width = 50; t.height = 20;
    addChild(t);
    trace("inside shape:", t.hitTestPoint(310, 310, true), "box:", t.hitTestPoint(310, 310, false));
    trace("beyond shape:", t.hitTestPoint(360, 310, true), "box:", t.hitTestPoint(360, 310, false));
    trace("under inside:", names(getObjectsUnderPoint(new Point(310, 310))));
    trace("under beyond:", names(getObjectsUnderPoint(new Point(360, 330))));
    var r:TextField = new TextField(); r.name = "r"; r.x = 100; r.y = 100; r.width = 100; r.height = 10;
    r.rotation = 45;
    addChild(r);
    // Along the turned field's diagonal, and beside it where its box is.
    trace("turned on:", r.hitTestPoint(130, 135, true), "off:", r.hitTestPoint(160, 110, true),
          "off box:", r.hitTestPoint(160, 110, false));
    var holder:Sprite = new Sprite(); holder.name = "holder"; holder.x = 0; holder.y = 400;
    var inner:TextField = new TextField(); inner.name = "inner"; inner.width = 40; inner.height = 40;
    holder.addChild(inner); addChild(holder);
    trace("holder shape:", holder.hitTestPoint(20, 420, true), holder.hitTestPoint(60, 420, true));
    trace("under holder:", names(getObjectsUnderPoint(new Point(20, 420))));
  }
}
}
