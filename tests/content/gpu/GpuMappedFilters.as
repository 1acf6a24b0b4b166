// qel: --frames 4
// Displacement maps and large convolutions run by the GPU renderer: every
// mode (wrap, clamp, ignore, colour with a translucent colour), each map
// channel and none, moves of whole and part pixels both ways, a map that
// starts inside the object and one larger than it, a map with alpha (kept
// premultiplied), an object drawn scaled (the map is scaled with it), a map
// chained after a blur; convolutions of 7 x 7 and 15 x 15 weights, with and
// without clamping, a colour outside, a divisor of 0 and a bias, alpha kept
// and not; colour matrices beyond the fixed-point range; one object moves
// each frame. The GPU frame tests draw it in cpu
// and gpu mode and compare the pictures.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.filters.BlurFilter;
import tevix.filters.ColorMatrixFilter;
import tevix.filters.ConvolutionFilter;
import tevix.filters.DisplacementMapFilter;

public class GpuMappedFilters extends Sprite {
  private var moving:Sprite;
  private var frames:int = 0;

  public function GpuMappedFilters() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xe8e4d8);
    bg.graphics.drawRect(0, 0, 400, 300);
    addChild(bg);
    // Red rises to the right, green downwards, blue in rings; alpha in
    // steps.
    var map:BitmapData = new BitmapData(46, 36, false, 0x808080);
    var alphaMap:BitmapData = new BitmapData(60, 50, true, 0);
    for (var y:int = 0; y < 50; y++)
      for (var x:int = 0; x < 60; x++) {
        var r:int = (x * 255 / 59) & 255;
        var g:int = (y * 255 / 49) & 255;
        var b:int = (((x - 23) * (x - 23) + (y - 18) * (y - 18)) * 3) & 255;
        if (x < 46 && y < 36) map.setPixel(x, y, (r << 16) | (g << 8) | b);
        alphaMap.setPixel32(x, y, ((((x >> 3) * 40 + 20) & 255) << 24) | (g << 16) | (r << 8) | b);
      }
    var modes:Array = ["wrap", "clamp", "ignore", "color"];
    for (var i:int = 0; i < modes.length; i++) {
      addChild(item(10 + i * 95, 10, 0x2060c0 + i * 0x301000,
                    [new DisplacementMapFilter(map, new Point(0, 0), 1, 2, 18, -14, modes[i], 0x80ff2040, 0.6)]));
      addChild(item(10 + i * 95, 80, 0x40a060 + i * 0x203040,
                    [new DisplacementMapFilter(map, new Point(8, 5), 4, 1, -9.3, 6.7, modes[i], 0xff00ff00, 1)]));
    }
    addChild(item(10, 150, 0xa0a040, [new DisplacementMapFilter(alphaMap, new Point(-5, -4), 8, 2, 12.5, 10, "color",
                                                                0x400000ff, 0.5)]));
    addChild(item(90, 150, 0x8040c0, [new DisplacementMapFilter(map, new Point(2, 2), 3, 0, 25, 25, "clamp")]));
    var scaled:Sprite = item(170, 150, 0xc06040, [new DisplacementMapFilter(map, new Point(0, 0), 1, 2, 10, 10, "wrap")]);
    scaled.scaleX = 1.6;
    scaled.scaleY = 0.7;
    addChild(scaled);
    addChild(item(280, 150, 0x6040c0, [new BlurFilter(4, 4, 2), new DisplacementMapFilter(map, new Point(0, 0), 2, 4,
                                                                                         -16, 8, "ignore")]));
    var wide:Array = [], widest:Array = [];
    for (i = 0; i < 49; i++) wide.push(((i * 7) % 5) - 1.5);
    for (i = 0; i < 225; i++) widest.push(i % 15 == 7 || int(i / 15) == 7 ? 1 : 0.05);
    addChild(item(10, 230, 0x3070a0, [new ConvolutionFilter(7, 7, wide, 6)]));
    addChild(item(90, 230, 0xa06060, [new ConvolutionFilter(7, 7, wide, 0, 30, false, false, 0xff8000, 0.5)]));
    addChild(item(170, 230, 0x4080c0, [new ConvolutionFilter(15, 15, widest, 40, 0, true, true)]));
    addChild(item(250, 230, 0x60a040, [new ConvolutionFilter(15, 15, widest, 0, -20, false, false, 0x2000ff, 1)]));
    // Colour matrices whose rows leave the fixed-point range.
    addChild(item(390, 10, 0x4070b0, [new ColorMatrixFilter([20, 0, 0, 0, -2400.5, 0, 3.3, 0.7, 0, -200, 0.25, 0, -12.5, 0,
                                                             1600, 0, 0, 0, 1, 0])]));
    addChild(item(390, 80, 0x80c040, [new ColorMatrixFilter([1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0.5, 0, 0, 18,
                                                             -1900])]));
    moving = item(320, 230, 0x606020, [new DisplacementMapFilter(map, new Point(0, 0), 1, 4, 14, 14, "color", 0xffffff00, 1)]);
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
    moving.x = 320 + frames * 3;
    if (frames == 3) trace("moving");
  }
}
}
