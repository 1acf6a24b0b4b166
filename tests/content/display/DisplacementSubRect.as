package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// A displacement map applied to a part of its source: the part's corner
// lands on the destination point whatever the mode, the grown rectangle
// around it (the largest move the map holds, 8 x 128 / 256 = 4 pixels across
// and 8 x 127 / 256 = 3 down, clipped to the source unless the mode is
// "color") shows the source's own pixels moved by the map, and a move of
// 127 x 8 / 256 = 3 + 248/256 pixels blends two source pixels.
public class DisplacementSubRect extends Sprite {
  private static function hex(v:uint):String { var s:String = v.toString(16); while (s.length < 6) s = "0" + s; return s; }
  public function DisplacementSubRect() {
    var s:BitmapData = new BitmapData(10, 6, false, 0);
    for (var y:int = 0; y < 6; y++) for (var x:int = 0; x < 10; x++) s.setPixel(x, y, (x * 25) << 16 | (y * 40) << 8 | ((x * y * 7) & 0xff));
    var m:BitmapData = new BitmapData(10, 6, false, 0x808080);
    m.setPixel(5, 2, 0xFF8080);
    m.setPixel(2, 3, 0x80FF80);
    m.setPixel(4, 1, 0x008080);
    m.setPixel(6, 3, 0xFFFF80);
    for each (var c:Array in [["wrap", 3, 2], ["clamp", 3, 2], ["ignore", 3, 2], ["color", 3, 2], ["wrap", 0, 0]]) {
      var f:DisplacementMapFilter = new DisplacementMapFilter(m, new Point(0, 0), 1, 2, 8, 8, c[0], 0x0000FF, 1);
      var d:BitmapData = new BitmapData(14, 10, false, 0xEEEEEE);
      var sr:Rectangle = new Rectangle(3, 1, 4, 3);
      d.applyFilter(s, sr, new Point(3 + c[1], 1 + c[2]), f);
      var o:Array = [];
      for (y = 0; y < 10; y++) { var r:Array = []; for (x = 0; x < 14; x++) r.push(hex(d.getPixel(x, y))); o.push(r.join(" ")); }
      trace(c[0] + " at " + (3 + c[1]) + "," + (1 + c[2]) + " " + s.generateFilterRect(sr, f));
      trace(o.join("\n"));
    }
  }
}
}
