package {
import tevix.display.*;
import tevix.geom.*;
import tevix.filters.*;
// An opaque Bitmap shown one to one on a whole pixel may be copied into the
// target, but only where the copy shows what rasterising it shows: never
// through a scrollRect or a mask (its pixels outside them stay hidden),
// never under its own blend mode or a blend layer around it, never under a
// colour transform or alpha. Each case draws a tree with such a Bitmap and
// the same tree whose Bitmap shows a transparent BitmapData holding the same
// pixels, all at alpha 0xFF (which is never copied), at four qualities into
// an opaque and a transparent target: every pixel is the same. The trees
// keep to whole-pixel rectangles, so no edge composes over the copy.
public class BitmapCopyConditions extends Sprite {
  private static function bits(transparent:Boolean):BitmapData {
    var b:BitmapData = new BitmapData(16, 12, transparent, 0);
    b.noise(5, 0, 255, 7, false);
    if (transparent)
      for (var y:int = 0; y < 12; y++)
        for (var x:int = 0; x < 16; x++) b.setPixel32(x, y, b.getPixel32(x, y) | 0xFF000000);
    return b;
  }

  private static function tree(b:BitmapData, kind:String):Sprite {
    var t:Sprite = new Sprite();
    var under:Shape = new Shape();
    under.graphics.beginFill(0x3060C0);
    under.graphics.drawRect(0, 0, 24, 18);
    under.graphics.beginFill(0xE02040, 0.7);
    under.graphics.drawRect(3, 2, 10, 9);
    t.addChild(under);
    var bm:Bitmap = new Bitmap(b, "auto");
    bm.x = 3;
    bm.y = 2;
    var holder:Sprite = new Sprite();
    holder.addChild(bm);
    t.addChild(holder);
    var m:Shape = new Shape();
    m.graphics.beginFill(0);
    switch (kind) {
      case "plain": break;
      case "scrollRect": holder.scrollRect = new Rectangle(2, 1, 9, 7); holder.x = 1; holder.y = 1; break;
      case "parent masked": m.graphics.drawRect(5, 4, 7, 5); t.addChild(m); holder.mask = m; break;
      case "masked by a circle": m.graphics.drawCircle(10, 8, 5); t.addChild(m); bm.mask = m; break;
      case "glow": bm.filters = [new GlowFilter(0xFF00FF, 1, 4, 4, 2, 1)]; break;
      case "parent glow": holder.filters = [new GlowFilter(0x00FF00, 1, 3, 3, 2, 1)]; break;
      case "parent cached at 0.5, 0.25": holder.cacheAsBitmap = true; holder.x = 0.5; holder.y = 0.25; break;
      case "opaqueBackground": bm.opaqueBackground = 0x00FF00; break;
      case "z 0": bm.z = 0; break;
      case "z 40": bm.z = 40; break;
      case "alpha 0.5": bm.alpha = 0.5; break;
      case "parent alpha 0.5": holder.alpha = 0.5; break;
      case "green offset": bm.transform.colorTransform = new ColorTransform(1, 1, 1, 1, 0, 40, 0, 0); break;
      case "turned 180": bm.rotation = 180; bm.x = 19; bm.y = 14; break;
      case "mirrored": bm.scaleX = -1; bm.x = 19; break;
      default:
        if (kind.indexOf("parent ") == 0) holder.blendMode = kind.substr(7);
        else bm.blendMode = kind;
    }
    return t;
  }

  public function BitmapCopyConditions() {
    var opaque:BitmapData = bits(false), clear:BitmapData = bits(true);
    var kinds:Array = ["plain", "scrollRect", "parent masked", "masked by a circle", "glow", "parent glow",
                       "parent cached at 0.5, 0.25", "opaqueBackground", "z 0", "z 40", "alpha 0.5",
                       "parent alpha 0.5", "green offset", "turned 180", "mirrored"];
    for each (var blend:String in ["multiply", "difference", "invert", "alpha", "erase", "hardlight", "layer"]) {
      kinds.push(blend);
      kinds.push("parent " + blend);
    }
    var differing:Array = [];
    for each (var k:String in kinds) {
      for each (var q:String in ["low", "medium", "high", "16x16"]) {
        for each (var opaqueTarget:Boolean in [true, false]) {
          var a:BitmapData = new BitmapData(24, 18, !opaqueTarget, 0x80FFFFFF);
          var b:BitmapData = new BitmapData(24, 18, !opaqueTarget, 0x80FFFFFF);
          a.drawWithQuality(tree(opaque, k), null, null, null, null, false, q);
          b.drawWithQuality(tree(clear, k), null, null, null, null, false, q);
          if (a.compare(b) != 0)
            differing.push(k + " at " + q + (opaqueTarget ? " into opaque" : " into transparent"));
        }
      }
    }
    trace(kinds.length + " cases; differing: " + (differing.length ? differing.join(", ") : "none"));
    // The scrollRect's window is x 1 to 9, y 1 to 7; the Bitmap's pixel 0, 0
    // lands at 1 + 3 - 2 = 2, 1 + 2 - 1 = 2, so x 2 to 9, y 2 to 7 show it and
    // every other pixel shows what is under it.
    var shown:Sprite = tree(opaque, "scrollRect"), bare:Sprite = tree(opaque, "scrollRect");
    bare.removeChildAt(1);
    var s:BitmapData = new BitmapData(24, 18, false, 0), u:BitmapData = s.clone();
    s.drawWithQuality(shown, null, null, null, null, false, "high");
    u.drawWithQuality(bare, null, null, null, null, false, "high");
    var inside:Boolean = true, outside:Boolean = true;
    for (var y:int = 0; y < 18; y++)
      for (var x:int = 0; x < 24; x++) {
        var windowed:Boolean = x >= 2 && x < 10 && y >= 2 && y < 8;
        if (windowed && s.getPixel(x, y) != opaque.getPixel(x - 2, y - 2)) inside = false;
        if (!windowed && s.getPixel(x, y) != u.getPixel(x, y)) outside = false;
      }
    trace("scrollRect: the Bitmap's pixels inside its window " + inside + ", what is under it outside " + outside);
  }
}
}
