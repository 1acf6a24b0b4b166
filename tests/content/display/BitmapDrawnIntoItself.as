package {
import tevix.display.*;
import tevix.geom.*;
import tevix.filters.*;
// A Bitmap drawn into the BitmapData it shows shows what that BitmapData
// held before the draw: moved by (dx, dy) every pixel it covers holds the
// pixel dx, dy before it (the others keep theirs), whichever way it moves,
// whether it is copied (an opaque one on a whole pixel) or rasterised
// (a transparent one), and scaled by 2 pixel x, y holds the old pixel
// x / 2, y / 2. Drawn in place it is unchanged. The same inside a cached
// parent, a filtered one and a "layer" one.
public class BitmapDrawnIntoItself extends Sprite {
  private static function fresh(transparent:Boolean):BitmapData {
    var bd:BitmapData = new BitmapData(6, 4, transparent, 0);
    for (var y:int = 0; y < 4; y++)
      for (var x:int = 0; x < 6; x++) bd.setPixel32(x, y, 0xFF000000 | (y * 6 + x) * 10);
    return bd;
  }

  public function BitmapDrawnIntoItself() {
    var moves:Array = [[0, 0, 1], [1, 0, 1], [0, 1, 1], [-1, 0, 1], [0, -1, 1], [2, 1, 1], [-1, -2, 1], [0, 0, 2]];
    for each (var transparent:Boolean in [false, true]) {
      var line:Array = [];
      for each (var q:String in ["low", "high"]) {
        for each (var m:Array in moves) {
          var bd:BitmapData = fresh(transparent), old:BitmapData = fresh(transparent);
          var b:Bitmap = new Bitmap(bd);
          b.x = m[0];
          b.y = m[1];
          b.scaleX = b.scaleY = m[2];
          var h:Sprite = new Sprite();
          h.addChild(b);
          bd.drawWithQuality(h, null, null, null, null, false, q);
          var wrong:Array = [];
          for (var y:int = 0; y < 4; y++)
            for (var x:int = 0; x < 6; x++) {
              var sx:int = Math.floor((x - m[0]) / m[2]), sy:int = Math.floor((y - m[1]) / m[2]);
              var want:uint = sx >= 0 && sx < 6 && sy >= 0 && sy < 4 ? old.getPixel(sx, sy) : old.getPixel(x, y);
              if (bd.getPixel(x, y) != want) wrong.push(x + "," + y + " " + bd.getPixel(x, y) + " not " + want);
            }
          line.push(q + " " + m.join(" ") + (wrong.length ? ": " + wrong.join("; ") : " held"));
        }
      }
      trace((transparent ? "transparent" : "opaque") + ": " + line.join(", "));
    }
    for each (var around:String in ["cacheAsBitmap", "filter", "layer"]) {
      var held:Array = [];
      for each (transparent in [false, true]) {
        bd = fresh(transparent);
        old = fresh(transparent);
        b = new Bitmap(bd);
        b.x = 1;
        b.y = 1;
        var p:Sprite = new Sprite();
        p.addChild(b);
        if (around == "cacheAsBitmap") p.cacheAsBitmap = true;
        else if (around == "filter") p.filters = [new ColorMatrixFilter([1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0])];
        else p.blendMode = "layer";
        h = new Sprite();
        h.addChild(p);
        bd.drawWithQuality(h, null, null, null, null, false, "high");
        var ok:Boolean = true;
        for (y = 0; y < 4; y++)
          for (x = 0; x < 6; x++)
            if (bd.getPixel(x, y) != (x >= 1 && y >= 1 ? old.getPixel(x - 1, y - 1) : old.getPixel(x, y))) ok = false;
        held.push((transparent ? "transparent " : "opaque ") + (ok ? "held" : "smeared"));
      }
      trace("moved 1, 1 in a " + around + " parent: " + held.join(", "));
    }
  }
}
}
