package {
import tevix.display.*;
import tevix.geom.*;
// BitmapData.draw of a display object draws it as a root under the matrix
// and colour transform given: its own matrix, colour transform (alpha
// included) and blend mode are put aside while it draws and are back
// afterwards; those of the objects inside it still apply.
public class DrawOwnStateIgnored extends Sprite {
  private static function hex(v:uint):String { var s:String = v.toString(16); while (s.length < 8) s = "0" + s; return s; }
  private static function row(b:BitmapData):String {
    var a:Array = []; for (var x:int = 0; x < b.width; x++) a.push(hex(b.getPixel32(x, 0))); return a.join(" ");
  }
  private static function rect(colour:uint, x:Number):Shape {
    var s:Shape = new Shape();
    s.graphics.beginFill(colour); s.graphics.drawRect(0, 0, 2, 1); s.graphics.endFill();
    s.x = x;
    return s;
  }
  public function DrawOwnStateIgnored() {
    var s:Shape = rect(0x00FF00, 3);
    s.scaleX = 2; s.alpha = 0; s.blendMode = "invert";
    var d:BitmapData = new BitmapData(4, 1, false, 0x0000FF);
    d.draw(s);
    trace("alpha 0, invert, moved and scaled: " + row(d));
    s.transform.colorTransform = new ColorTransform(1, 1, 1, 0, 255, 0, 0, 0);
    d = new BitmapData(4, 1, false, 0x0000FF);
    d.draw(s, null, new ColorTransform(1, 1, 1, 1, 0, 0, 255, 0));
    trace("own red offset, given blue offset: " + row(d));
    trace("own state after: " + s.alpha + " " + s.blendMode + " " + s.x + " " + s.scaleX + " " + s.transform.colorTransform.redOffset);
    var p:Sprite = new Sprite();
    p.alpha = 0;
    var hidden:Shape = rect(0x00FF00, 0); hidden.alpha = 0;
    p.addChild(hidden);
    p.addChild(rect(0xFF0000, 2));
    d = new BitmapData(4, 1, false, 0x0000FF);
    d.draw(p);
    trace("container alpha 0, its child of alpha 0: " + row(d));
  }
}
}
