// qel: --frames 3
// Filtered objects drawn with a colour transform in gpu mode: the software
// renderer transforms the filtered picture's premultiplied pixels with its
// colour tables in whole bytes (unpremultiplied through the reciprocal
// table, looked up, premultiplied again; looked up as they are when alpha
// can only grow; scaled when only alpha is multiplied), and the GPU
// renderer must take the same steps, not the straight-colour float form
// (3 levels off inside a translucent shadowed shape). Rows: transform
// kinds; columns: normal and other blend modes.
// The GPU frame tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.filters.DropShadowFilter;
import tevix.filters.GlowFilter;
import tevix.geom.ColorTransform;

public class GpuTransformedFilters extends Sprite {
  public function GpuTransformedFilters() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0x808080);
    bg.graphics.drawRect(0, 0, 550, 400);
    addChild(bg);
    var transforms:Array = [new ColorTransform(1, 0.8, 1.2, 0.9, 10, 0, -10, 0),
                            new ColorTransform(1, 1, 1, 0.9, 0, 0, 0, 0),
                            new ColorTransform(0.7, 1.1, 0.5, 1, 40, -20, 90, 0),
                            new ColorTransform(1.3, 0.6, 1, 1.2, -30, 25, 5, 20),
                            new ColorTransform(0.9, 0.9, 1.4, 1, 0, 0, 0, -40)];
    var modes:Array = ["normal", "multiply", "hardlight", "lighten", "screen"];
    for (var r:int = 0; r < transforms.length; r++)
      for (var k:int = 0; k < modes.length; k++) {
        var s:Shape = new Shape();
        s.graphics.beginFill(r == 2 ? 0xd04030 : 0x30c080, r == 3 ? 0.6 : 0.8);
        s.graphics.drawRect(0, 0, 60, 40);
        s.filters = k == 4 ? [new GlowFilter(0xff8000, 0.7, 8, 8, 2, 2)]
                           : [new DropShadowFilter(6, 30, 0x000000, 0.8, 6, 6, 1, 2)];
        s.blendMode = modes[k];
        s.transform.colorTransform = transforms[r];
        s.x = 20 + k * 105;
        s.y = 15 + r * 75;
        addChild(s);
      }
    trace("rows " + transforms.length + " columns " + modes.length);
  }
}
}
