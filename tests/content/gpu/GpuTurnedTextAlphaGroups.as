// qel: --frames 2
// Device text in alpha groups, turned and skewed: a field rotated 30
// degrees without border, the same with a border, and one with a border
// skewed by the matrix (1, 0, 0.5, 1), each in a sprite of blend mode
// "alpha" inside a layer over red; the rows: such layers plain, of alpha
// 0.5 and cached. Device text seen turned draws no glyphs, so the field
// without border draws nothing and the red stays, inside its rectangle as
// outside it. With a border the field's picture is drawn; outside the
// field's rectangle the red stays, and what it leaves inside is for the GPU
// frame tests, which draw the stage in cpu and gpu mode and compare. The pixels are read back
// from a BitmapData drawn in software.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.text.TextField;
import tevix.text.TextFormat;

public class GpuTurnedTextAlphaGroups extends Sprite {
  public function GpuTurnedTextAlphaGroups() {
    graphics.beginFill(0xffffff);
    graphics.drawRect(0, 0, 550, 400);
    graphics.endFill();
    var kinds:Array = ["layer", "layer, alpha 0.5", "layer, cached"];
    var turns:Array = ["turned", "turned, border", "skewed, border"];
    var b:BitmapData = new BitmapData(550, 400, false, 0x0000ff);
    var at:Array = [];
    for (var k:int = 0; k < kinds.length; k++)
      for (var r:int = 0; r < turns.length; r++) {
        var group:Sprite = new Sprite();
        group.blendMode = "layer";
        if (k == 1) group.alpha = 0.5;
        if (k == 2) group.cacheAsBitmap = true;
        var red:Shape = new Shape();
        red.graphics.beginFill(0xff0000);
        red.graphics.drawRect(0, 0, 170, 110);
        group.addChild(red);
        var holder:Sprite = new Sprite();
        holder.blendMode = "alpha";
        var t:TextField = new TextField();
        t.defaultTextFormat = new TextFormat("_sans", 20, 0x000000);
        t.text = "Hi";
        t.width = 100;
        t.height = 40;
        t.border = r > 0;
        // The field's corner at (40, 10) of the group.
        if (r < 2) {
          t.rotation = 30;
        } else {
          t.transform.matrix = new Matrix(1, 0, 0.5, 1, 0, 0);
        }
        t.x = 40;
        t.y = 10;
        holder.addChild(t);
        group.addChild(holder);
        group.x = 10 + r * 180;
        group.y = 10 + k * 130;
        addChild(group);
        at.push([group.x, group.y]);
      }
    b.draw(this);
    for (k = 0; k < kinds.length; k++)
      for (r = 0; r < turns.length; r++) {
        var gx:Number = at[k * 3 + r][0], gy:Number = at[k * 3 + r][1];
        // A point inside the field far from the glyphs and the border:
        // local (90, 30)
        //   turned 30 degrees: (40 + 90 cos 30 - 30 sin 30, 10 + 90 sin 30 + 30 cos 30)
        //                    = (102.94, 80.98)
        //   skewed: (40 + 90 + 0.5 x 30, 10 + 30) = (145, 40)
        // and one outside it in the red: (20, 20) of the group, left of the
        // field's corner.
        var fx:Number = r < 2 ? 103 : 145, fy:Number = r < 2 ? 81 : 40;
        var show:Function = function(p:uint):String {
          return k != 1 ? p.toString(16) : ((p >> 16) == 0xff && (p & 0xff) > 0x60 && (p & 0xff) < 0xa0) ? "half red" : p.toString(16);
        };
        trace(kinds[k] + ", " + turns[r] + ": " + (r == 0 ? "field " + show(b.getPixel(gx + fx, gy + fy)) + ", " : "") +
              "outside " + show(b.getPixel(gx + 20, gy + 20)));
      }
  }
}
}
