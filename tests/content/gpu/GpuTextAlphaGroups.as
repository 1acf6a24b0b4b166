// qel: --frames 2
// Device text in alpha groups: a field without background or border in a
// sprite of blend mode "alpha" inside a layer over red, and the same in a
// layer of alpha 0.5 and in a cached layer. Within the alpha group the
// field counts as drawn over its whole rectangle: its clear pixels clear
// the red below them, the glyphs keep it by their coverage, and outside
// the field's rectangle the red stays. The pixels are read back from a
// BitmapData drawn in software; the GPU frame tests draw the stage in cpu
// and gpu mode and compare the pictures.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.text.TextField;
import tevix.text.TextFormat;

public class GpuTextAlphaGroups extends Sprite {
  public function GpuTextAlphaGroups() {
    graphics.beginFill(0xffffff);
    graphics.drawRect(0, 0, 550, 400);
    graphics.endFill();
    var kinds:Array = ["layer", "layer, alpha 0.5", "layer, cached"];
    var groups:Array = [];
    for (var k:int = 0; k < kinds.length; k++) {
      var group:Sprite = new Sprite();
      group.blendMode = "layer";
      if (k == 1) group.alpha = 0.5;
      if (k == 2) group.cacheAsBitmap = true;
      var red:Shape = new Shape();
      red.graphics.beginFill(0xff0000);
      red.graphics.drawRect(0, 0, 240, 80);
      group.addChild(red);
      var holder:Sprite = new Sprite();
      holder.blendMode = "alpha";
      var t:TextField = new TextField();
      t.defaultTextFormat = new TextFormat("_sans", 20, 0x000000);
      t.text = "Hi";
      t.x = 20;
      t.y = 10;
      t.width = 200;
      t.height = 60;
      holder.addChild(t);
      group.addChild(holder);
      group.x = 20;
      group.y = 20 + k * 120;
      addChild(group);
      groups.push(group);
    }
    var b:BitmapData = new BitmapData(550, 400, false, 0x0000ff);
    b.draw(this);
    for (k = 0; k < kinds.length; k++) {
      var y:int = 20 + k * 120;
      // In the field's rectangle far from the glyphs, then outside it
      // (left of it and below it) in the red.
      // At alpha 0.5 the red is half over white: red full, the others
      // between.
      var show:Function = function(p:uint):String {
        return k != 1 ? p.toString(16) : ((p >> 16) == 0xff && (p & 0xff) > 0x60 && (p & 0xff) < 0xa0) ? "half red" : p.toString(16);
      };
      trace(kinds[k] + ": field " + b.getPixel(20 + 180, y + 50).toString(16) +
            ", left " + show(b.getPixel(20 + 10, y + 40)) + ", below " + show(b.getPixel(20 + 120, y + 75)));
    }
  }
}
}
