package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BlurFilter;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
// Cached surfaces drawn from their pictures and rendered again: a shape
// moves over a cached sprite for four frames; in the fifth the child of a
// cached sprite nested in another changes; in the sixth the outer sprite's
// own shape changes colour, and a filtered sprite's child and a sprite kept
// in its cacheAsBitmapMatrix space move; in the seventh the filtered sprite
// fades; in the eighth a cached sprite moves by whole pixels; in the ninth
// the shape of a cached sprite changes whose nested cached sprite was drawn
// only in the first; in the tenth a cached sprite fades to half alpha, in
// the eleventh its red is halved too; then nothing changes. The sprite kept
// in its matrix's space holds a cached sprite too.
public class TelemetrySurfaces extends Sprite {
  private var frames:int = 0;
  private var mover:Shape = new Shape();
  private var kept:Sprite = new Sprite();
  private var outer:Sprite = new Sprite();
  private var nested:Sprite = new Sprite();
  private var filtered:Sprite = new Sprite();
  private var inMatrix:Sprite = new Sprite();
  private var inner:Sprite = new Sprite();
  private var moved:Sprite = new Sprite();
  private var host:Sprite = new Sprite();
  private var guest:Sprite = new Sprite();
  private var tinted:Sprite = new Sprite();
  private static function square(into:Sprite, colour:uint, size:int):void {
    var s:Shape = new Shape();
    s.graphics.beginFill(colour);
    s.graphics.drawRect(0, 0, size, size);
    s.graphics.endFill();
    into.addChild(s);
  }
  private static function place(s:Sprite, name:String, x:int, y:int):void {
    s.name = name;
    s.x = x;
    s.y = y;
    s.cacheAsBitmap = true;
  }
  public function TelemetrySurfaces() {
    square(kept, 0x993366, 20);
    place(kept, "kept", 20, 20);
    addChild(kept);
    square(outer, 0x336633, 30);
    square(nested, 0x663399, 10);
    place(nested, "nested", 5, 5);
    outer.addChild(nested);
    place(outer, "outer", 60, 60);
    addChild(outer);
    square(filtered, 0x996633, 20);
    place(filtered, "filtered", 120, 20);
    filtered.filters = [new BlurFilter(4, 4, 1)];
    addChild(filtered);
    square(inMatrix, 0x669933, 10);
    square(inner, 0x996699, 4);
    place(inner, "inner", 6, 6);
    inMatrix.addChild(inner);
    place(inMatrix, "inMatrix", 160, 60);
    inMatrix.cacheAsBitmapMatrix = new Matrix(2, 0, 0, 2);
    addChild(inMatrix);
    square(moved, 0x339999, 20);
    place(moved, "moved", 20, 120);
    addChild(moved);
    square(host, 0x993333, 30);
    square(guest, 0x333399, 10);
    place(guest, "guest", 5, 5);
    host.addChild(guest);
    place(host, "host", 20, 200);
    addChild(host);
    square(tinted, 0x999933, 20);
    place(tinted, "tinted", 200, 120);
    addChild(tinted);
    mover.graphics.beginFill(0x336699);
    mover.graphics.drawRect(0, 0, 10, 10);
    mover.graphics.endFill();
    mover.y = 25;
    addChild(mover);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }
  private function onFrame(e:Event):void {
    frames++;
    if (frames <= 4) mover.x = frames * 8;
    if (frames == 5) nested.getChildAt(0).x = 2;
    if (frames == 6) {
      var back:Shape = Shape(outer.getChildAt(0));
      back.graphics.clear();
      back.graphics.beginFill(0x339933);
      back.graphics.drawRect(0, 0, 30, 30);
      back.graphics.endFill();
      filtered.getChildAt(0).y = 2;
      inMatrix.getChildAt(0).x = 3;
    }
    if (frames == 7) filtered.alpha = 0.5;
    if (frames == 8) moved.x = 80;
    if (frames == 9) {
      var hostBack:Shape = Shape(host.getChildAt(0));
      hostBack.graphics.clear();
      hostBack.graphics.beginFill(0x996666);
      hostBack.graphics.drawRect(0, 0, 30, 30);
      hostBack.graphics.endFill();
    }
    if (frames == 10) tinted.alpha = 0.5;
    if (frames == 11) tinted.transform.colorTransform = new ColorTransform(0.5, 1, 1, 0.5);
    if (frames % 12 == 0) trace("frame " + frames);
  }
}
}
