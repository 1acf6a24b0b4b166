// qel: --frames 2
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;

// The stage's quality sets the samples a side of its anti-aliasing: low 1,
// medium 2, high and best 4, 8x8 8, 16x16 16. A shape drawn from the stage
// list shows at most factor * factor + 1 levels of coverage along its edges,
// and more than the next lower factor gives.
public class StageQualityFactor extends Sprite {
  public function StageQualityFactor() {
    var s:Shape = new Shape();
    s.graphics.beginFill(0xff0000);
    s.graphics.moveTo(1.3, 2.1);
    s.graphics.lineTo(77.7, 9.4);
    s.graphics.lineTo(31.2, 78.9);
    s.graphics.lineTo(5.5, 41.6);
    s.graphics.endFill();
    addChild(s);
    trace("default " + stage.quality + ": " + check(s, 4));
    var qualities:Array = [["low", 1], ["medium", 2], ["high", 4], ["best", 4], ["8x8", 8], ["16x16", 16]];
    for each (var q:Array in qualities) {
      stage.quality = q[0];
      trace(stage.quality + ": " + check(s, q[1]));
    }
  }

  private static function check(s:Shape, f:int):String {
    var bd:BitmapData = new BitmapData(80, 80, true, 0);
    bd.draw(s);
    var seen:Object = {};
    var n:int = 0;
    for (var y:int = 0; y < 80; y++)
      for (var x:int = 0; x < 80; x++) {
        var a:uint = bd.getPixel32(x, y) >>> 24;
        if (!seen[a]) { seen[a] = true; n++; }
      }
    var lower:int = f / 2;
    return "levels within " + (n <= f * f + 1) + ", above the lower factor " + (f == 1 ? n == 2 : n > lower * lower + 1);
  }
}
}
