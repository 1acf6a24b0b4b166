// qel: --frames 6
// Bitmaps whose pixels change between frames while a surface holds their
// picture: inside a cached sprite, cached themselves, under a filter, and
// in a sprite cached in its cacheAsBitmapMatrix space. Each surface must be
// made again from the new pixels, on the stage redrawn in part (cpu) as in
// the GPU's kept textures (gpu); the GPU frame tests compare the two.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.GlowFilter;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuCachedBitmapChanges extends Sprite {
  private var frames:int = 0;
  private var datas:Array = [];

  public function GpuCachedBitmapChanges() {
    for (var i:int = 0; i < 4; i++) {
      var bd:BitmapData = new BitmapData(40, 30, i % 2 == 1, 0xff3060c0 + i * 0x2811);
      datas.push(bd);
      var b:Bitmap = new Bitmap(bd);
      var holder:Sprite = new Sprite();
      holder.x = 20 + i * 90;
      holder.y = 40;
      holder.addChild(b);
      if (i == 0) holder.cacheAsBitmap = true;
      if (i == 1) b.cacheAsBitmap = true;
      if (i == 2) b.filters = [new GlowFilter(0xffe040, 1, 6, 6, 2)];
      if (i == 3) holder.cacheAsBitmapMatrix = new Matrix(2, 0, 0, 2, 0, 0);
      addChild(holder);
    }
    addEventListener(Event.ENTER_FRAME, onFrame);
    trace("bitmaps " + datas.length);
  }

  private function onFrame(e:Event):void {
    frames++;
    var f:int = frames;
    for (var i:int = 0; i < datas.length; i++) {
      datas[i].fillRect(new Rectangle(f * 5, 4, 4, 20), 0xffffffff - i * 0x302010);
      datas[i].setPixel32(f * 3, 26, 0xff20c040);
    }
    if (f == 3) trace("changing");
  }
}
}
