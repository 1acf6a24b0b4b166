// qel: --frames 8
// Pictures the GPU renderer keeps as quads between frames and draws moved:
// Bitmaps of one BitmapData still, moved by parts of a pixel, turned,
// growing (within a scale bucket and out of it), smoothed and not; a
// drawing-API bitmap fill moved and turned; a text field with a border and
// background moved; a cached sprite and a filtered one moved by whole
// pixels. On the third frame a still Bitmap is given another BitmapData of
// another size, on the fifth a still one's data is drawn into and another's
// disposed. The bitmap's colours change in small steps, so that both
// renderers' sampling stays within the frame tests' tolerance. The GPU
// frame tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.GlowFilter;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;
import tevix.text.TextField;
import tevix.text.TextFormat;

public class GpuKeptPictures extends Sprite {
  private var frames:int = 0;
  private var moved:Bitmap;
  private var turned:Bitmap;
  private var growing:Bitmap;
  private var fill:Shape;
  private var field:TextField;
  private var cached:Sprite;
  private var glowing:Sprite;
  private var swapped:Bitmap;
  private var drawnInto:BitmapData;
  private var gone:BitmapData;

  public function GpuKeptPictures() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf4f0e4);
    bg.graphics.drawRect(0, 0, 550, 400);
    bg.graphics.endFill();
    addChild(bg);
    var bd:BitmapData = new BitmapData(20, 14, false, 0);
    for (var y:int = 0; y < 14; y++)
      for (var x:int = 0; x < 20; x++)
        bd.setPixel(x, y, (60 + x * 8) << 16 | (80 + y * 9) << 8 | 150);
    addChild(bitmap(bd, 10, 10, 2, false));
    swapped = bitmap(bd, 10, 300, 2, false);
    drawnInto = bd.clone();
    bitmap(drawnInto, 80, 300, 2, false);
    gone = bd.clone();
    bitmap(gone, 150, 300, 2, false);
    moved = bitmap(bd, 80, 10.3, 2, true);
    turned = bitmap(bd, 200, 30, 2, true);
    turned.rotation = 10;
    growing = bitmap(bd, 300, 10, 1, false);
    fill = new Shape();
    fill.graphics.beginBitmapFill(bd, new Matrix(1.5, 0, 0, 1.5, 0, 0), true, false);
    fill.graphics.drawRect(0, 0, 90, 50);
    fill.graphics.endFill();
    fill.x = 20;
    fill.y = 120;
    addChild(fill);

    field = new TextField();
    field.defaultTextFormat = new TextFormat("_sans", 13, 0x102030);
    field.text = "a field moving";
    field.x = 150;
    field.y = 130;
    field.width = 120;
    field.height = 22;
    field.background = true;
    field.backgroundColor = 0xd8e8f0;
    field.border = true;
    field.borderColor = 0x305070;
    addChild(field);

    cached = new Sprite();
    cached.graphics.beginFill(0x806040);
    cached.graphics.drawEllipse(0, 0, 70, 40);
    cached.graphics.endFill();
    cached.x = 20;
    cached.y = 220;
    cached.cacheAsBitmap = true;
    addChild(cached);
    glowing = new Sprite();
    glowing.graphics.beginFill(0x50a070);
    glowing.graphics.drawRect(0, 0, 50, 30);
    glowing.graphics.endFill();
    glowing.x = 150;
    glowing.y = 230;
    glowing.filters = [new GlowFilter(0x2040c0, 1, 6, 6, 2, 1)];
    addChild(glowing);

    addEventListener(Event.ENTER_FRAME, tick);
    trace("pictures");
  }

  private function bitmap(bd:BitmapData, x:Number, y:Number, scale:Number, smooth:Boolean):Bitmap {
    var b:Bitmap = new Bitmap(bd, "never", smooth);
    b.x = x;
    b.y = y;
    b.scaleX = b.scaleY = scale;
    addChild(b);
    return b;
  }

  private function tick(e:Event):void {
    frames++;
    moved.x += 0.37;
    moved.y += 0.21;
    turned.rotation += 7;
    growing.scaleX = growing.scaleY = 1 + frames * 0.15;
    fill.x += 0.6;
    fill.rotation = frames * 3;
    field.x += 1.3;
    cached.x += 2;
    glowing.y -= 1;
    if (frames == 3) {
      var other:BitmapData = new BitmapData(30, 10, false, 0);
      for (var x:int = 0; x < 30; x++)
        other.fillRect(new Rectangle(x, 0, 1, 10), (90 + x * 5) << 16 | 0x6040);
      swapped.bitmapData = other;
    }
    if (frames == 5) {
      var dot:Shape = new Shape();
      dot.graphics.beginFill(0xa0c0d0);
      dot.graphics.drawCircle(10, 7, 5);
      dot.graphics.endFill();
      drawnInto.draw(dot);
      gone.dispose();
    }
    if (frames == 6)
      trace("frame 6");
  }
}
}
