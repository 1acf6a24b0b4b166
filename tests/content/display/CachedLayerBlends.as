package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
// Alpha and erase layers act where the paint keeps its target's alpha for a
// later composition: inside a "layer" parent and inside a cacheAsBitmap
// parent's surface, not on a plain parent (painted straight into the
// target) nor in a cached surface with an opaque background. A half-alpha
// blue child (alpha byte 127) over red: erase leaves red at 128 of 255, alpha
// scales it to 127; over white that reads ff7f7f and ff8080.
public class CachedLayerBlends extends Sprite {
  private function box(c:uint, x:int, y:int, w:int, h:int, alpha:Number = 1):Shape {
    var s:Shape = new Shape(); s.graphics.beginFill(c, alpha); s.graphics.drawRect(x, y, w, h); return s;
  }
  public function CachedLayerBlends() {
    var out:Array = [];
    for each (var parentKind:String in ["cache", "layer", "plain", "cacheOpaque"]) {
      for each (var mode:String in ["erase", "alpha"]) {
        var p:Sprite = new Sprite();
        p.addChild(box(0xFF0000, 0, 0, 40, 40));
        var c:Shape = box(0x0000FF, 20, 0, 20, 40, 0.5);
        c.blendMode = mode;
        p.addChild(c);
        if (parentKind == "cache") p.cacheAsBitmap = true;
        if (parentKind == "layer") p.blendMode = "layer";
        if (parentKind == "cacheOpaque") { p.cacheAsBitmap = true; p.opaqueBackground = 0x00FF00; }
        addChild(p);
        var bd:BitmapData = new BitmapData(40, 40, false, 0xFFFFFF);
        bd.draw(this);
        out.push(parentKind + "/" + mode + ": " + bd.getPixel(10, 10).toString(16) + " " + bd.getPixel(30, 10).toString(16));
        removeChild(p);
      }
    }
    trace(out.join("\n"));
  }
}
}
