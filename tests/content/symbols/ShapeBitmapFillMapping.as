// movie: built
// qel: --frames 2
package {
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;

// Library shapes filled with an 8 x 8 bitmap, repeated and unsmoothed, by
// bitmap matrices whose translations are below 0x8000 twips (fractions of
// a pixel, negative, scales near 1, turned, skewed, mirrored). Each is drawn
// into a bitmap directly and through a cached surface; at a grid of pixels
// the texel shown is read back as column and row ("-" where no texel is
// shown). Then three padded linear gradients of four flat bands the same
// way, the band shown read back, and a repeating one (a library shape's and
// one the script draws) drawn at two places. The expected texels and bands are worked
// out by shape_fill_mapping.py.
public class ShapeBitmapFillMapping extends Sprite {
  // The band of the gradient shown at the same grid.
  private function bands(into:BitmapData, x0:int = 0):String {
    var rows:Array = [];
    for (var y:int = 2; y < 40; y += 5) {
      var row:Array = [];
      for (var x:int = 1; x < 40; x += 5) {
        var p:uint = into.getPixel(x0 + x, y);
        row.push((p & 0xFF) != 0x40 ? "-" : String(((p >> 16) >> 5) - 1));
      }
      rows.push(row.join(" "));
    }
    return rows.join("\n");
  }

  private function drawnRepeating():Shape {
    var colours:Array = [], alphas:Array = [], ratios:Array = [];
    for (var k:int = 0; k < 4; k++) {
      colours.push(0x40 | (32 * (k + 1)) << 16, 0x40 | (32 * (k + 1)) << 16);
      alphas.push(1, 1);
      ratios.push(64 * k, 64 * k + 63);
    }
    var box:Matrix = new Matrix();
    box.createGradientBox(40, 40, 0, -3, 0);
    var s:Shape = new Shape();
    s.graphics.beginGradientFill("linear", colours, alphas, ratios, box, "repeat");
    s.graphics.drawRect(0, 0, 40, 40);
    s.graphics.endFill();
    return s;
  }

  private function texels(into:BitmapData):String {
    var rows:Array = [];
    for (var y:int = 2; y < 40; y += 5) {
      var row:Array = [];
      for (var x:int = 1; x < 40; x += 5) {
        var p:uint = into.getPixel(x, y);
        row.push((p & 0xFF) != 0x40 ? "-" : ((p >> 21) & 7) + "," + ((p >> 13) & 7));
      }
      rows.push(row.join(" "));
    }
    return rows.join("\n");
  }

  public function ShapeBitmapFillMapping() {
    var kinds:Array = [FillCase0, FillCase1, FillCase2, FillCase3, FillCase4, FillCase5];
    for (var i:int = 0; i < kinds.length; i++) {
      var kind:Class = kinds[i];
      var direct:BitmapData = new BitmapData(40, 40, false, 0x0000FF);
      direct.draw(DisplayObject(new kind()));
      var holder:Sprite = new Sprite();
      holder.addChild(DisplayObject(new kind()));
      holder.cacheAsBitmap = true;
      var cached:BitmapData = new BitmapData(40, 40, false, 0x0000FF);
      cached.draw(holder);
      trace("case " + i + " direct\n" + texels(direct));
      trace("case " + i + " cached\n" + texels(cached));
    }
    var gradients:Array = [GradCase0, GradCase1, GradCase2];
    for (i = 0; i < gradients.length; i++) {
      kind = gradients[i];
      direct = new BitmapData(40, 40, false, 0x0000FF);
      direct.draw(DisplayObject(new kind()));
      holder = new Sprite();
      holder.addChild(DisplayObject(new kind()));
      holder.cacheAsBitmap = true;
      cached = new BitmapData(40, 40, false, 0x0000FF);
      cached.draw(holder);
      trace("gradient " + i + " direct\n" + bands(direct));
      trace("gradient " + i + " cached\n" + bands(cached));
    }
    // The repeating one drawn with its origin at two places: the bands move
    // with it.
    for each (var x0:int in [0, 1000]) {
      var at:Matrix = new Matrix(1, 0, 0, 1, x0, 0);
      direct = new BitmapData(1040, 40, false, 0x0000FF);
      direct.draw(new GradRepeating(), at);
      holder = new Sprite();
      holder.addChild(new GradRepeating());
      holder.cacheAsBitmap = true;
      cached = new BitmapData(1040, 40, false, 0x0000FF);
      cached.draw(holder, at);
      trace("repeating at " + x0 + " direct\n" + bands(direct, x0));
      trace("repeating at " + x0 + " cached\n" + bands(cached, x0));
    }
    // The same bands repeated by a drawing of the script's own.
    for each (x0 in [0, 1000]) {
      at = new Matrix(1, 0, 0, 1, x0, 0);
      direct = new BitmapData(1040, 40, false, 0x0000FF);
      direct.draw(drawnRepeating(), at);
      holder = new Sprite();
      holder.addChild(drawnRepeating());
      holder.cacheAsBitmap = true;
      cached = new BitmapData(1040, 40, false, 0x0000FF);
      cached.draw(holder, at);
      trace("drawn repeating at " + x0 + " direct\n" + bands(direct, x0));
      trace("drawn repeating at " + x0 + " cached\n" + bands(cached, x0));
    }
  }
}
}
package {
import tevix.display.Shape;
public class FillCase0 extends Shape {}
}
package {
import tevix.display.Shape;
public class FillCase1 extends Shape {}
}
package {
import tevix.display.Shape;
public class FillCase2 extends Shape {}
}
package {
import tevix.display.Shape;
public class FillCase3 extends Shape {}
}
package {
import tevix.display.Shape;
public class FillCase4 extends Shape {}
}
package {
import tevix.display.Shape;
public class FillCase5 extends Shape {}
}
package {
import tevix.display.Shape;
public class GradCase0 extends Shape {}
}
package {
import tevix.display.Shape;
public class GradCase1 extends Shape {}
}
package {
import tevix.display.Shape;
public class GradCase2 extends Shape {}
}
package {
import tevix.display.Shape;
public class GradRepeating extends Shape {}
}
