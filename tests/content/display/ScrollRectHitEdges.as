// qel: --frames 3
package {
import tevix.display.*;
import tevix.geom.*;
import tevix.events.Event;
// The scrollRect hit test: the clip's device box, widened to whole pixels,
// edges included, decides for an upright (0, 90, 180 degrees) object; a
// rotated one must also lie inside the clip's outline, whose sides count
// from their upper end and stop short of their lower end. Drawn through an
// upright cacheAsBitmapMatrix, a rotated object takes the box alone.
public class ScrollRectHitEdges extends Sprite {
  var cases:Array = [];
  public function ScrollRectHitEdges() {
    add("rot0", 0, 200, 200, false);
    add("rot90", 90, 200, 200, false);
    add("rot180", 180, 200, 200, false);
    add("quarter", 0, 200.25, 200, false);
    add("rot45", 45, 200, 200, false);
    add("rot45cabm", 45, 200, 200, true);
    addEventListener(Event.ENTER_FRAME, frame);
  }
  function add(name:String, r:Number, x:Number, y:Number, cabm:Boolean):void {
    var s:Sprite = new Sprite();
    // The shape reaches past the clip on every side, so the clip decides.
    s.graphics.beginFill(0xff0000); s.graphics.drawRect(-50, -50, 200, 200); s.graphics.endFill();
    s.x = x; s.y = y; s.rotation = r;
    s.scrollRect = new Rectangle(0, 0, 40, 20);
    if (cabm) { s.cacheAsBitmap = true; s.cacheAsBitmapMatrix = new Matrix(); }
    s.visible = false;
    addChild(s);
    cases.push([name, s]);
  }
  function frame(e:Event):void {
    removeEventListener(Event.ENTER_FRAME, frame);
    for each (var c:Array in cases) c[1].visible = true;
    addEventListener(Event.ENTER_FRAME, probe);
  }
  function hit(s:Sprite, x:Number, y:Number):int { return s.hitTestPoint(x, y, true) ? 1 : 0; }
  function probe(e:Event):void {
    removeEventListener(Event.ENTER_FRAME, probe);
    var s:Sprite;
    // Stage points: the clip of rot0 spans 200..240 x 200..220.
    s = cases[0][1];
    trace("rot0 corners", hit(s, 200, 200), hit(s, 240, 200), hit(s, 240, 220), hit(s, 200, 220));
    trace("rot0 outside", hit(s, 199.5, 210), hit(s, 240.5, 210), hit(s, 210, 199.5), hit(s, 210, 220.5));
    // rot90: local x runs down, local y runs left: 180..200 x 200..240.
    s = cases[1][1];
    trace("rot90 corners", hit(s, 200, 200), hit(s, 180, 200), hit(s, 180, 240), hit(s, 200, 240));
    trace("rot90 outside", hit(s, 179.5, 210), hit(s, 200.5, 210), hit(s, 190, 199.5), hit(s, 190, 240.5));
    // rot180: 160..200 x 180..200.
    s = cases[2][1];
    trace("rot180 corners", hit(s, 200, 200), hit(s, 160, 200), hit(s, 160, 180), hit(s, 200, 180));
    trace("rot180 outside", hit(s, 159.5, 190), hit(s, 200.5, 190), hit(s, 180, 179.5), hit(s, 180, 200.5));
    // Clip from 200.25: its surface stands at the whole pixel 200, 40 pixels wide.
    s = cases[3][1];
    trace("quarter", hit(s, 200, 210), hit(s, 199.5, 210), hit(s, 240, 210), hit(s, 240.5, 210));
    // rot45: top corner at (200, 200); the long side runs down-right, the
    // short one down-left. The top corner lies on two sides that start
    // there: counted twice, a miss; a point just below it is inside.
    s = cases[4][1];
    trace("rot45 top", hit(s, 200, 200), hit(s, 200, 201), hit(s, 200, 199.5));
    // Inside the clip's device box but outside its outline.
    trace("rot45 box corner", hit(s, 226, 203), hit(s, 188, 226));
    // Well inside, and across the far sides.
    trace("rot45 inside", hit(s, 210, 215), hit(s, 225, 235), hit(s, 210, 240));
    s = cases[5][1];
    trace("rot45cabm", hit(s, 200, 200), hit(s, 226, 203), hit(s, 188, 226), hit(s, 210, 215), hit(s, 210, 244));
  }
}
}
