// qel: --frames 2
// One fill whose drawing mixes fill rules: drawPath batches under their
// own winding and the fill's other drawing (drawCircle, drawRect, even-odd)
// between them. A batch, and the drawing after a batch, fill apart from
// what the fill drew before, each under its own rule, so the fill covers
// the union of the parts; inside one part the rule holds (two circles drawn
// after a batch overlap as even-odd: their common lens is empty). Squares
// are wound both ways. Every cell is a 100 x 100 square with a circle of
// radius 20 at its centre; the pixels are read back from a BitmapData
// drawn in software, the GPU frame tests draw the stage in cpu and gpu
// mode and compare the pictures.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;

public class GpuMixedFillRules extends Sprite {
  private static function square(x:Number, y:Number, clockwise:Boolean):Vector.<Number> {
    return clockwise ? Vector.<Number>([x, y, x + 100, y, x + 100, y + 100, x, y + 100, x, y])
                     : Vector.<Number>([x, y, x, y + 100, x + 100, y + 100, x + 100, y, x, y]);
  }
  private static const SQUARE:Vector.<int> = Vector.<int>([1, 2, 2, 2, 2]);

  public function GpuMixedFillRules() {
    graphics.beginFill(0xffffff);
    graphics.drawRect(0, 0, 550, 400);
    graphics.endFill();
    var names:Array = [];
    var shapes:Array = [];
    var s:Shape;
    // Cells of 130 pixels, two rows.
    for (var k:int = 0; k < 8; k++) {
      var x:Number = 10 + (k % 4) * 130, y:Number = 10 + int(k / 4) * 150;
      var cw:Boolean = (k % 2) == 0;
      s = new Shape();
      s.graphics.beginFill(0xff0000);
      switch (k >> 1) {
      case 0:
        names.push("path nonZero, then circle" + (cw ? " cw" : " ccw"));
        s.graphics.drawPath(SQUARE, square(x, y, cw), "nonZero");
        s.graphics.drawCircle(x + 50, y + 50, 20);
        break;
      case 1:
        names.push("circle, then path nonZero" + (cw ? " cw" : " ccw"));
        s.graphics.drawCircle(x + 50, y + 50, 20);
        s.graphics.drawPath(SQUARE, square(x, y, cw), "nonZero");
        break;
      case 2:
        // evenOdd then nonZero: two batches, two parts.
        names.push("path evenOdd, then path nonZero" + (cw ? " cw" : " ccw"));
        s.graphics.drawPath(SQUARE, square(x, y, cw), "evenOdd");
        s.graphics.drawPath(Vector.<int>([1, 2, 2, 2, 2]),
                            Vector.<Number>([x + 30, y + 30, x + 70, y + 30, x + 70, y + 70, x + 30, y + 70, x + 30, y + 30]),
                            "nonZero");
        break;
      default:
        // After the batch (a 30 x 30 square in the corner), two circles in
        // one part: even-odd between them.
        names.push("path nonZero, then two circles" + (cw ? " cw" : " ccw"));
        s.graphics.drawPath(SQUARE, Vector.<Number>(cw ? [x, y, x + 30, y, x + 30, y + 30, x, y + 30, x, y]
                                                       : [x, y, x, y + 30, x + 30, y + 30, x + 30, y, x, y]), "nonZero");
        s.graphics.drawCircle(x + 40, y + 65, 20);
        s.graphics.drawCircle(x + 60, y + 65, 20);
        break;
      }
      s.graphics.endFill();
      addChild(s);
      shapes.push(s);
    }
    var b:BitmapData = new BitmapData(550, 400, false, 0xffffff);
    for (var i:int = 0; i < shapes.length; i++)
      b.draw(shapes[i]);
    for (k = 0; k < 8; k++) {
      x = 10 + (k % 4) * 130;
      y = 10 + int(k / 4) * 150;
      // The centre, inside the square off the circle, past the square's
      // right side and below it; for the two circles the square, one
      // circle alone, their lens and past them on the right.
      var at:Array = k < 6 ? [50, 50, 10, 85, 115, 50, 50, 120] : [15, 15, 25, 65, 50, 65, 115, 65];
      var line:String = names[k] + ":";
      for (var j:int = 0; j < at.length; j += 2)
        line += " " + b.getPixel(x + at[j], y + at[j + 1]).toString(16);
      trace(line);
    }
  }
}
}
