// qel: --frames 4
// An opaque Bitmap shown one to one at a whole pixel is copied into the
// target, not filed; the edges drawn in the same paint (a turned, scaled,
// smoothed Bitmap beside it, a bitmap-filled shape, a scrollRect sprite,
// a half-transparent shape over the copy) must come out as they do where no
// copy shares their paint. player.RedrawCopiedBitmapFrames checks every frame
// the window shows against the whole stage drawn again; both Bitmaps change
// to a smaller BitmapData in frame 2, so that frame 3 redraws the turned
// Bitmap in a paint of its own where the whole redraw paints it with the
// copy.
// The traced pixels are edges drawn over a copied and over a filed picture
// of the colour 0x3161c1 by a red rectangle whose left side covers a half
// and a quarter of a pixel (factor 4: 8 or 4 of 16 samples red):
// (k * 255 + (16 - k) * c) >> 4 per channel, k samples of red and
// 16 - k of the picture: 0x983060 (k 8) and 0x644890 (k 4).
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Rectangle;
public class CopiedBitmapEdges extends Sprite {
  private var n:int = 0;
  private var b1:Bitmap;
  private var b2:Bitmap;
  private function hex(v:uint):String {
    var s:String = v.toString(16);
    while (s.length < 6) s = "0" + s;
    return s;
  }
  // The picture at (0, 0), red from x = left over it to x = 30.
  private function edgeOver(picture:BitmapData, left:Number):String {
    var target:BitmapData = new BitmapData(40, 10, false, 0xffffff);
    var holder:Sprite = new Sprite();
    holder.addChild(new Bitmap(picture));
    var red:Shape = new Shape();
    red.graphics.beginFill(0xff0000);
    red.graphics.drawRect(left, 0, 30 - left, 10);
    red.graphics.endFill();
    holder.addChild(red);
    target.draw(holder);
    return hex(target.getPixel(9, 5)) + " " + hex(target.getPixel(10, 5)) + " " + hex(target.getPixel(11, 5)) + " " +
           hex(target.getPixel(30, 5));
  }
  public function CopiedBitmapEdges() {
    var opaque:BitmapData = new BitmapData(20, 10, false, 0x3161c1);
    var withAlpha:BitmapData = new BitmapData(20, 10, true, 0xff3161c1);
    trace("copied half " + edgeOver(opaque, 10.5));
    trace("copied quarter " + edgeOver(opaque, 10.75));
    trace("filed half " + edgeOver(withAlpha, 10.5));
    trace("filed quarter " + edgeOver(withAlpha, 10.75));

    var d:BitmapData = new BitmapData(60, 50, false, 0x3060c0);
    for (var i:int = 0; i < 60; i += 4) d.fillRect(new Rectangle(i, 0, 2, 50), 0xe0c080);
    b1 = new Bitmap(d);
    b1.x = 10; b1.y = 10;
    addChild(b1);
    b2 = new Bitmap(d, "auto", true);
    b2.x = 110.5; b2.y = 10; b2.scaleX = 1.5; b2.rotation = 10;
    addChild(b2);
    var f:Shape = new Shape();
    f.graphics.beginBitmapFill(d);
    f.graphics.drawRect(0, 0, 50, 50);
    f.graphics.endFill();
    f.x = 250; f.y = 10;
    addChild(f);
    var c:Sprite = new Sprite();
    c.x = 350; c.y = 10;
    c.scrollRect = new Rectangle(0, 0, 30, 30);
    c.addChild(new Bitmap(d));
    addChild(c);
    var over:Shape = new Shape();
    over.graphics.beginFill(0x20ff40, 0.6);
    over.graphics.drawCircle(40.3, 100.6, 17.2);
    over.graphics.endFill();
    addChild(over);
    var under:Bitmap = new Bitmap(new BitmapData(40, 30, false, 0xc04020));
    under.x = 20; under.y = 90;
    addChildAt(under, 0);
    addEventListener(Event.ENTER_FRAME, tick);
  }
  private function tick(e:Event):void {
    n++;
    trace("frame " + n);
    if (n == 2) {
      var small:BitmapData = new BitmapData(20, 10, false, 0xff8040);
      b1.bitmapData = small;
      b2.bitmapData = small;
    }
  }
}
}
