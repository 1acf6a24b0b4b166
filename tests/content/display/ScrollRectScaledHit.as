// qel: --frames 3
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Point;
import tevix.geom.Rectangle;
// A scrolled object's content is drawn moved by the scroll as the object's
// transform takes it, truncated to whole pixels; hit tests map points by the
// same move, so they hit what is drawn. Each sprite: a rectangle from local
// x = left to 20, at x 10.5, scrollRect (3, 0, 10, 10), scaled on x.
//   1.75: the scroll 3 x 1.75 = 5.25 px is drawn as 5; left 8: the
//         rectangle starts at 10.5 + 14 - 5 = 19.5 (exactly: 19.25)
//   1.9:  3 x 1.9 = 5.7 px, drawn as 5; left 10: 10.5 + 19 - 5 = 24.5
//         (exactly: 23.8); the clip ends at 10.5 + 19 = 29.5
// Points on row 5, left and right of the drawn edge; hitTestPoint with the
// shape flag and getObjectsUnderPoint (whole pixels) answer 0 left of it
// and 1 right of it, drawn directly and cached.
public class ScrollRectScaledHit extends Sprite {
  var cases:Array = [
    {scale: 1.75, left: 8, points: [19, 20]},
    {scale: 1.9, left: 10, points: [23.5, 24, 25, 29]}
  ];
  var sprites:Array = [];
  public function ScrollRectScaledHit() {
    for (var cached:int = 0; cached < 2; cached++)
      for each (var c:Object in cases) {
        var s:Sprite = new Sprite();
        s.graphics.beginFill(0);
        s.graphics.drawRect(c.left, 0, 20 - c.left, 10);
        s.graphics.endFill();
        s.scrollRect = new Rectangle(3, 0, 10, 10);
        s.scaleX = c.scale;
        s.x = 10.5;
        s.cacheAsBitmap = cached == 1;
        s.visible = false;
        addChild(s);
        sprites.push({s: s, c: c, cached: cached});
      }
    addEventListener(Event.ENTER_FRAME, frame);
  }
  var frames:int = 0;
  function frame(e:Event):void {
    if (++frames != 2)
      return;
    for each (var t:Object in sprites) {
      var s:Sprite = t.s;
      // One at a time: each answers for itself under the point.
      s.visible = true;
      var shape:String = "", under:String = "";
      for each (var x:Number in t.c.points) {
        shape += (s.hitTestPoint(x, 5, true) ? 1 : 0) + " ";
        if (x == Math.floor(x))
          under += (getObjectsUnderPoint(new Point(x, 5)).indexOf(s) >= 0 ? 1 : 0) + " ";
      }
      s.visible = false;
      trace((t.cached ? "cached " : "drawn ") + t.c.scale + " shape " + shape + "under " + under);
    }
  }
}
}
