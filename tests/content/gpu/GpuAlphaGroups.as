// qel: --frames 2
// Alpha groups of several drawings in layer groups, on the stage and in
// cached surfaces: a gradient whose alpha falls to 0 and, in a sprite, a
// bitmap with transparent pixels and a translucent square, that sprite in
// turn with a blend mode of its own (multiply, layer, normal, erase, alpha,
// screen), a glow, a translucent stroke in its place, or a colour
// transform. A pixel an alpha group's drawings cover with alpha 0 clears
// what lies below it in the group, one they do not cover keeps it; the GPU
// frame tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.filters.GlowFilter;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;

public class GpuAlphaGroups extends Sprite {
  public function GpuAlphaGroups() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0x808080);
    bg.graphics.drawRect(0, 0, 550, 400);
    addChild(bg);
    var bd:BitmapData = new BitmapData(12, 12, true, 0);
    for (var y:int = 0; y < 12; y++)
      for (var x:int = 0; x < 12; x++)
        bd.setPixel32(x, y, ((x >> 2) + (y >> 2)) % 3 == 0 ? 0 : (((x >> 2) + (y >> 2)) % 3 == 1 ? 0x40000000 : 0xff000000));
    var inner:Array = ["multiply", "layer", "normal", "erase", "alpha", "screen", "filter", "stroke", "ct"];
    for (var i:int = 0; i < inner.length * 2; i++) {
      var kind:String = inner[i % inner.length];
      var group:Sprite = new Sprite();
      group.blendMode = "layer";
      group.graphics.beginFill(0x40c040);
      group.graphics.drawRect(0, 0, 90, 90);
      group.graphics.beginFill(0xc04040, 0.5);
      group.graphics.drawCircle(45, 45, 30);
      group.graphics.endFill();
      group.x = 10 + (i % 5) * 105;
      group.y = 10 + int(i / 5) * 97;
      if (i >= inner.length) group.cacheAsBitmap = true;
      addChild(group);
      var a:Sprite = new Sprite();
      a.blendMode = "alpha";
      group.addChild(a);
      var s1:Shape = new Shape();
      var gm:Matrix = new Matrix();
      gm.createGradientBox(60, 60, 0.5, 0, 0);
      s1.graphics.beginGradientFill("linear", [0, 0, 0], [1, 0, 0.6], [0, 128, 255], gm);
      s1.graphics.drawRect(0, 0, 60, 60);
      a.addChild(s1);
      var c:Sprite = new Sprite();
      c.x = 35; c.y = 35;
      a.addChild(c);
      if (kind == "stroke") {
        var st:Shape = new Shape();
        st.graphics.lineStyle(6, 0, 0.5);
        st.graphics.drawCircle(20, 20, 15);
        c.addChild(st);
      } else {
        var b:Bitmap = new Bitmap(bd);
        b.scaleX = b.scaleY = 4;
        c.addChild(b);
        var o:Shape = new Shape();
        o.graphics.beginFill(0xffffff, 0.3);
        o.graphics.drawRect(10, 10, 30, 30);
        c.addChild(o);
        if (kind == "filter") c.filters = [new GlowFilter(0xff0000, 1, 6, 6, 2, 1)];
        else if (kind == "ct") c.transform.colorTransform = new ColorTransform(1, 1, 1, 0.5, 0, 0, 0, 40);
        else c.blendMode = kind;
      }
    }
    trace("groups " + inner.length * 2);
  }
}
}
