// qel: --frames 10 --input @DIR@/GpuMemoryWarning.txt --png-every 1 @OUT@/frames
// render-mode: gpu
// A still stage in gpu mode of what the GPU renderer keeps between frames
// (shapes, a drawing-API list, Bitmaps and a bitmap fill of one
// BitmapData, a text field with a border and background, a cached sprite
// and a filtered one), and a memory warning from the system on the fourth
// frame: the GPU renderer gives back all it keeps with the next frame and
// draws the same stage again. The host's event log shows the release; the
// GPU frame tests draw it in cpu and gpu mode with the same warning and
// compare the pictures, and the frames before and after the release.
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

public class GpuMemoryWarning extends Sprite {
  private var frames:int = 0;

  public function GpuMemoryWarning() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf0e8d8);
    bg.graphics.drawRect(0, 0, 320, 240);
    bg.graphics.endFill();
    bg.graphics.beginFill(0x3060a0);
    bg.graphics.drawCircle(270, 190, 30);
    bg.graphics.endFill();
    addChild(bg);

    var bd:BitmapData = new BitmapData(24, 16, false, 0xff20a040);
    bd.fillRect(new Rectangle(0, 0, 12, 8), 0xffc03020);
    bd.fillRect(new Rectangle(12, 8, 12, 8), 0xff2040c0);
    for (var i:int = 0; i < 3; i++) {
      var b:Bitmap = new Bitmap(bd);
      b.x = 10 + i * 60;
      b.y = 10;
      b.scaleX = b.scaleY = 2;
      addChild(b);
    }
    var fill:Shape = new Shape();
    fill.graphics.beginBitmapFill(bd, new Matrix(1, 0, 0, 1, 10, 60), true, false);
    fill.graphics.drawRect(10, 60, 96, 48);
    fill.graphics.endFill();
    addChild(fill);

    var field:TextField = new TextField();
    field.defaultTextFormat = new TextFormat("_sans", 14, 0x201008);
    field.text = "kept, then made again";
    field.x = 130;
    field.y = 64;
    field.width = 170;
    field.height = 24;
    field.background = true;
    field.backgroundColor = 0xe0d0a0;
    field.border = true;
    field.borderColor = 0x804020;
    addChild(field);

    var cached:Sprite = new Sprite();
    cached.graphics.beginFill(0xa03080);
    cached.graphics.drawRoundRect(0, 0, 70, 50, 16, 16);
    cached.graphics.endFill();
    cached.x = 20;
    cached.y = 140;
    cached.cacheAsBitmap = true;
    addChild(cached);

    var glowing:Sprite = new Sprite();
    glowing.graphics.beginFill(0x40a0a0);
    glowing.graphics.drawRect(0, 0, 50, 40);
    glowing.graphics.endFill();
    glowing.x = 130;
    glowing.y = 150;
    glowing.filters = [new GlowFilter(0xffa000, 1, 8, 8, 2, 1)];
    addChild(glowing);

    addEventListener(Event.ENTER_FRAME, tick);
    trace("still stage");
  }

  private function tick(e:Event):void {
    frames++;
    if (frames == 8)
      trace("frame 8");
  }
}
}
