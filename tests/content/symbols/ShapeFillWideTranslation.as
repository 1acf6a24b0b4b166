// movie: built
// qel: --frames 2
package {
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;

// Fills whose own translations reach past 0x8000 twips either way: library
// shapes with a repeated unsmoothed 8 x 8 bitmap (read back as texel column
// and row) and with reflected and repeated gradients of four flat bands
// (read back as the band), and squares the script draws with such gradients.
// Each is drawn into a bitmap at its origin, 1000 pixels along, scaled and
// turned (gradients), directly and through a cached surface. The sample at a local grid
// point is read at the pixel that point falls in ("-" where the fill is not
// shown); shape_fill_wide.py works out what the mappings show there.
public class ShapeFillWideTranslation extends Sprite {
  private static const PLACES:Array = [new Matrix(1, 0, 0, 1, 0, 0), new Matrix(1, 0, 0, 1, 1000, 0),
                                       new Matrix(2, 0, 0, 2, 37, 5),
                                       new Matrix(0.8660254, 0.5, -0.5, 0.8660254, 30, 5)];

  private function drawn(kind:String, spread:String, side:Number, bx:Number, by:Number):Shape {
    var colours:Array = [], alphas:Array = [], ratios:Array = [];
    for (var k:int = 0; k < 4; k++) {
      colours.push(0x40 | (32 * (k + 1)) << 16, 0x40 | (32 * (k + 1)) << 16);
      alphas.push(1, 1);
      ratios.push(64 * k, 64 * k + 63);
    }
    var box:Matrix = new Matrix();
    box.createGradientBox(side, side, 0, bx, by);
    var s:Shape = new Shape();
    s.graphics.beginGradientFill(kind, colours, alphas, ratios, box, spread);
    s.graphics.drawRect(0, 0, 40, 40);
    s.graphics.endFill();
    return s;
  }

  private function read(b:BitmapData, m:Matrix, texel:Boolean):String {
    var out:Array = [];
    for (var y:int = 2; y < 36; y += 9) {
      var row:Array = [];
      for (var x:int = 4; x < 36; x += 5) {
        var px:int = Math.floor(m.a * (x + 0.5) + m.c * (y + 0.5) + m.tx);
        var py:int = Math.floor(m.b * (x + 0.5) + m.d * (y + 0.5) + m.ty);
        var p:uint = b.getPixel(px, py);
        if ((p & 0xFF) != 0x40) row.push("-");
        else if (texel) row.push(((p >> 21) & 7) + "," + ((p >> 13) & 7));
        else row.push(String(((p >> 16) >> 5) - 1));
      }
      out.push(row.join(" "));
    }
    return out.join(" / ");
  }

  // Bitmap fills are not read on the turned place: an unsmoothed sample
  // there lies off the pixel's centre.
  private function probe(name:String, make:Function, texel:Boolean):void {
    for (var i:int = 0; i < (texel ? 3 : PLACES.length); i++) {
      var m:Matrix = PLACES[i];
      var direct:BitmapData = new BitmapData(1100, 100, false, 0xFF);
      direct.draw(DisplayObject(make()), m);
      var holder:Sprite = new Sprite();
      holder.addChild(DisplayObject(make()));
      holder.cacheAsBitmap = true;
      var cached:BitmapData = new BitmapData(1100, 100, false, 0xFF);
      cached.draw(holder, m);
      trace(name + " at " + i + " direct: " + read(direct, m, texel));
      trace(name + " at " + i + " cached: " + read(cached, m, texel));
    }
  }

  public function ShapeFillWideTranslation() {
    var fills:Array = [WideFill0, WideFill1, WideFill2, WideFill3];
    for (var i:int = 0; i < fills.length; i++)
      probe("bitmap " + i, function(k:Class):Function { return function():Object { return new k(); }; }(fills[i]), true);
    var grads:Array = [WideGrad0, WideGrad1, WideGrad2];
    for (i = 0; i < grads.length; i++)
      probe("gradient " + i, function(k:Class):Function { return function():Object { return new k(); }; }(grads[i]), false);
    var cases:Array = [["linear", "repeat", 40, 1980, 0], ["linear", "reflect", 40, 1980, 0], ["linear", "repeat", 40, -3020, 0],
                       ["linear", "reflect", 40, -3020, 0], ["radial", "reflect", 160, 1982, -998],
                       ["radial", "repeat", 160, -3011, 1659]];
    for each (var c:Array in cases)
      probe("drawn " + c.join(" "), function(c:Array):Function { return function():Object { return drawn(c[0], c[1], c[2], c[3], c[4]); }; }(c), false);
  }
}
}
package {
import tevix.display.Shape;
public class WideFill0 extends Shape {}
}
package {
import tevix.display.Shape;
public class WideFill1 extends Shape {}
}
package {
import tevix.display.Shape;
public class WideFill2 extends Shape {}
}
package {
import tevix.display.Shape;
public class WideFill3 extends Shape {}
}
package {
import tevix.display.Shape;
public class WideGrad0 extends Shape {}
}
package {
import tevix.display.Shape;
public class WideGrad1 extends Shape {}
}
package {
import tevix.display.Shape;
public class WideGrad2 extends Shape {}
}
