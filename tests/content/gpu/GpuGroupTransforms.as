// qel: --frames 2
// Blend groups with colour transforms whose alpha offsets are positive:
// groups of two squares (layer, multiply, screen, alpha, erase,
// difference) inside layer groups, and alpha groups of a bitmap with
// transparent cells and a translucent square under alpha multipliers and
// offsets, on the stage and in a cached surface. The transform reaches only
// the pixels a group's drawings cover with some alpha: the pixels beside
// the squares, and the bitmap's transparent cells, stay clear. The GPU
// frame tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.ColorTransform;

public class GpuGroupTransforms extends Sprite {
  public function GpuGroupTransforms() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0x808080);
    bg.graphics.drawRect(0, 0, 550, 400);
    addChild(bg);
    var modes:Array = ["layer", "multiply", "screen", "alpha", "erase", "difference"];
    var transforms:Array = [new ColorTransform(1, 1, 1, 0.8, 20, 0, 0, 100), new ColorTransform(0.5, 1, 2, 1.5, 0, 40, -30, 60),
                            new ColorTransform(1, 1, 1, 0.5, 0, 0, 0, 200)];
    var i:int;
    for (var r:int = 0; r < transforms.length; r++)
      for (i = 0; i < modes.length; i++) {
        var outer:Sprite = new Sprite();
        outer.blendMode = "layer";
        outer.graphics.beginFill(0x2040c0);
        outer.graphics.drawRect(0, 0, 80, 80);
        outer.x = 10 + i * 90;
        outer.y = 10 + r * 90;
        addChild(outer);
        var g:Sprite = new Sprite();
        g.blendMode = modes[i];
        var a:Shape = new Shape();
        a.graphics.beginFill(0xff0000);
        a.graphics.drawRect(5, 5, 40, 40);
        g.addChild(a);
        var b:Shape = new Shape();
        b.graphics.beginFill(0x00ff00, 0.5);
        b.graphics.drawRect(35, 35, 40, 40);
        g.addChild(b);
        g.transform.colorTransform = transforms[r];
        outer.addChild(g);
      }
    var bd:BitmapData = new BitmapData(12, 12, true, 0);
    for (var y:int = 0; y < 12; y++)
      for (var x:int = 0; x < 12; x++)
        bd.setPixel32(x, y, ((x >> 2) + (y >> 2)) % 3 == 0 ? 0 : (((x >> 2) + (y >> 2)) % 3 == 1 ? 0x40000000 : 0xff000000));
    var cached:Sprite = new Sprite();
    cached.cacheAsBitmap = true;
    cached.x = 280;
    cached.y = 280;
    addChild(cached);
    for (i = 0; i < 4; i++) {
      var group:Sprite = new Sprite();
      group.blendMode = "layer";
      group.graphics.beginFill(0x40c040);
      group.graphics.drawRect(0, 0, 100, 100);
      group.x = 10 + (i % 2) * 130;
      group.y = 280;
      if (i < 2) {
        addChild(group);
      } else {
        group.x -= 270;
        group.y = 0;
        cached.addChild(group);
      }
      var al:Sprite = new Sprite();
      al.blendMode = "alpha";
      al.transform.colorTransform = new ColorTransform(1, 1, 1, i % 2 ? 0.5 : 1.5, 0, 0, 0, i % 2 ? -40 : 60);
      group.addChild(al);
      var bm:Bitmap = new Bitmap(bd);
      bm.scaleX = bm.scaleY = 7;
      al.addChild(bm);
      var sq:Shape = new Shape();
      sq.graphics.beginFill(0, 0.5);
      sq.graphics.drawRect(60, 60, 35, 35);
      al.addChild(sq);
    }
    trace("groups " + (modes.length * transforms.length + 4));
  }
}
}
