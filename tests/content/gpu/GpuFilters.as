// qel: --frames 8
// Filters run by the GPU renderer: blurs of every quality up to 3, wide and
// tall, one on a scaled object, one whose content moves each frame; colour
// matrices on the fixed-point path, with offsets (transparent pixels take
// them), alpha only; a blur and a matrix chained; drop shadows and glows,
// outer, inner and knockout; bevels and gradient glows and bevels;
// convolutions; and a displacement map beside them, which the software
// filter draws. The GPU frame tests draw it in cpu and gpu mode and compare
// the pictures.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.filters.BlurFilter;
import tevix.filters.BevelFilter;
import tevix.filters.ColorMatrixFilter;
import tevix.filters.ConvolutionFilter;
import tevix.filters.DisplacementMapFilter;
import tevix.filters.DropShadowFilter;
import tevix.filters.GlowFilter;
import tevix.filters.GradientBevelFilter;
import tevix.filters.GradientGlowFilter;

public class GpuFilters extends Sprite {
  private var inner:Shape;
  private var frames:int = 0;

  public function GpuFilters() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xe8e4d8);
    bg.graphics.drawRect(0, 0, 400, 300);
    addChild(bg);
    var blurs:Array = [[4, 4, 1], [8, 3, 2], [3, 12, 3], [20, 20, 1], [1, 6, 2]];
    for (var i:int = 0; i < blurs.length; i++)
      addChild(item(10 + i * 75, 10, 0x2060c0 + i * 0x301000, [new BlurFilter(blurs[i][0], blurs[i][1], blurs[i][2])]));
    var scaled:Sprite = item(10, 90, 0xc04020, [new BlurFilter(5, 5, 2)]);
    scaled.scaleX = 1.7;
    scaled.scaleY = 0.8;
    addChild(scaled);
    var grey:Array = [0.3, 0.59, 0.11, 0, 0, 0.3, 0.59, 0.11, 0, 0, 0.3, 0.59, 0.11, 0, 0, 0, 0, 0, 1, 0];
    var tinted:Array = [1, 0, 0, 0, 40, 0, 0.5, 0, 0, 20, 0, 0, 0.8, 0, -30, 0, 0, 0, 0.9, 0];
    var offsets:Array = [1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 60];
    var alphaOnly:Array = [1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.45, 0];
    var matrices:Array = [grey, tinted, offsets, alphaOnly];
    for (i = 0; i < matrices.length; i++)
      addChild(item(130 + i * 65, 90, 0x40a060 + i * 0x203040, [new ColorMatrixFilter(matrices[i])]));
    addChild(item(10, 170, 0x8040c0, [new BlurFilter(6, 6, 2), new ColorMatrixFilter(tinted)]));
    addChild(item(100, 170, 0x208080, [new GlowFilter(0xff0000, 1, 8, 8, 2, 2)]));
    addChild(item(10, 240, 0xa0a040, [new DropShadowFilter(5, 45, 0x000000, 0.8, 4, 4, 1, 2)]));
    addChild(item(80, 240, 0x40a0a0, [new GlowFilter(0x0000ff, 1, 6, 6, 3, 2, true)]));
    addChild(item(150, 240, 0xc06040, [new DropShadowFilter(4, 120, 0x203060, 1, 5, 5, 1.5, 1, false, true)]));
    addChild(item(220, 240, 0x6040c0, [new BevelFilter()]));
    addChild(item(290, 240, 0x4080c0, [new BevelFilter(3, 200, 0xffffff, 1, 0x000000, 1, 4, 4, 1, 2, "outer")]));
    addChild(item(290, 170, 0x808080, [new GradientGlowFilter(3, 45, [0xff0000, 0x00ff00, 0x0000ff], [0, 0.7, 1],
                                                               [0, 128, 255], 6, 6, 1.5, 2, "outer")]));
    addChild(item(330, 90, 0x60a040, [new GradientBevelFilter(4, 45, [0xffffff, 0x808080, 0x000000], [1, 0, 1],
                                                               [0, 128, 255], 4, 4, 1, 2, "inner")]));
    addChild(item(330, 10, 0xa06060, [new ConvolutionFilter(3, 3, [0, 1, 0, 1, -4, 1, 0, 1, 0], 1)]));
    addChild(item(330, 170, 0x3070a0, [new ConvolutionFilter(3, 3, [0, -1, 0, -1, 5, -1, 0, -1, 0], 1, 8, false,
                                                             false, 0xff8000, 0.5)]));
    var map:BitmapData = new BitmapData(50, 40, false, 0x808080);
    map.fillRect(new Rectangle(10, 5, 20, 20), 0xff20c0);
    addChild(item(330, 240, 0x80c040, [new DisplacementMapFilter(map, new Point(0, 0), 1, 2, 8, 6)]));
    var moving:Sprite = item(200, 170, 0x606020, [new BlurFilter(7, 5, 3)]);
    inner = new Shape();
    inner.graphics.beginFill(0xffffff);
    inner.graphics.drawCircle(0, 0, 8);
    moving.addChild(inner);
    addChild(moving);
    trace("filtered: " + (numChildren - 1));
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function item(x:Number, y:Number, colour:uint, filters:Array):Sprite {
    var s:Sprite = new Sprite();
    s.graphics.beginFill(colour);
    s.graphics.drawRect(0, 0, 50, 40);
    s.graphics.beginFill(0xffffff, 0.6);
    s.graphics.drawCircle(30, 20, 12);
    s.graphics.endFill();
    s.graphics.lineStyle(2, 0x000000);
    s.graphics.moveTo(4, 36);
    s.graphics.lineTo(46, 6);
    s.x = x;
    s.y = y;
    s.filters = filters;
    return s;
  }

  private function onFrame(e:Event):void {
    frames++;
    inner.x = 10 + frames * 4;
    inner.y = 20 + (frames % 3) * 3;
    if (frames == 3) trace("moving");
  }
}
}
