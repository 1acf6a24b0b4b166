package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// The blur's two ways, one case a line (destination size, point, source
// rectangle, blurX, blurY, quality): where the blurred rectangle covers the
// whole destination the window is copied there and blurred in place, its
// lines repeating the destination's edge pixels; elsewhere (and, for
// content of version 10 on, where a blur is more than half the rectangle)
// a padded copy with transparent margins is blurred and copied out.
public class BlurWindowCases {
  private static function line(b:BitmapData, label:String):void {
    var s:Array = [];
    for (var y:int = 0; y < b.height; y++) for (var x:int = 0; x < b.width; x++) s.push(b.getPixel32(x, y).toString(16));
    trace(label + ": " + s.join(" "));
  }
  public static function run():void {
    var src:BitmapData = new BitmapData(12, 6, true, 0);
    var k:uint = 777;
    for (var y:int = 0; y < 6; y++) for (var x:int = 0; x < 12; x++) {
      k = (k * 69069 + 1) >>> 0;
      src.setPixel32(x, y, (k & 3) == 0 ? 0 : ((k >>> 8) | 0x20000000));
    }
    var cases:Array = [[20, 14, 5, 4, 2, 1, 7, 4, 3.5, 2.5, 2], [15, 10, 4, 3, 2, 1, 7, 4, 3.5, 2.5, 2],
      [10, 6, 2, 1, 2, 1, 7, 4, 3.5, 2.5, 2], [12, 6, 0, 0, 0, 0, 12, 6, 5, 3, 1], [30, 20, 8, 6, 0, 0, 12, 6, 20, 2, 3],
      [16, 8, 2, 1, 0, 0, 12, 6, 2, 6, 1], [12, 6, 3, -2, 1, 1, 9, 5, 2.25, 9, 1], [12, 6, 0, 0, 0, 0, 12, 6, 20, 3, 1]];
    for each (var c:Array in cases) {
      var d:BitmapData = new BitmapData(c[0], c[1], true, 0xFF0000FF);
      d.applyFilter(src, new Rectangle(c[4], c[5], c[6], c[7]), new Point(c[2], c[3]), new BlurFilter(c[8], c[9], c[10]));
      line(d, c.join(","));
    }
    var self:BitmapData = src.clone();
    self.applyFilter(self, self.rect, new Point(0, 0), new BlurFilter(4, 4, 1));
    line(self, "itself");
    var red:BitmapData = new BitmapData(16, 8, true, 0xFFFF0000);
    red.applyFilter(red, red.rect, new Point(0, 0), new BlurFilter(8, 8, 1));
    line(red, "opaque itself");
  }
}
}
