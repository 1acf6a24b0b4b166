// qel: --frames 2
package {
import tevix.display.*;
import tevix.geom.*;
import tevix.events.Event;
// What lies inside a scrollRect is moved by the rectangle's origin in its
// concatenated matrix and pixel bounds, as it is where it is drawn; the
// scrolling object itself is not moved by its own rectangle.
public class ScrollRectTransforms extends Sprite {
  var sr:Sprite, k:Sprite, q:Sprite;
  public function ScrollRectTransforms() {
    sr = new Sprite(); addChild(sr); sr.x = 200; sr.y = 200;
    sr.graphics.beginFill(0); sr.graphics.drawRect(0, 0, 100, 100); sr.graphics.endFill();
    sr.scrollRect = new Rectangle(20, 30, 40, 50);
    k = new Sprite(); sr.addChild(k); k.x = 30; k.y = 40;
    k.graphics.beginFill(0xff0000); k.graphics.drawRect(0, 0, 5, 5); k.graphics.endFill();
    var sr2:Sprite = new Sprite(); sr.addChild(sr2); sr2.x = 25; sr2.y = 35;
    sr2.scrollRect = new Rectangle(5, 5, 10, 10);
    q = new Sprite(); sr2.addChild(q); q.x = 6; q.y = 7;
    q.graphics.beginFill(0xff); q.graphics.drawRect(0, 0, 2, 2); q.graphics.endFill();
    show("ctor");
    addEventListener(Event.ENTER_FRAME, once);
  }
  function once(e:Event):void {
    removeEventListener(Event.ENTER_FRAME, once);
    show("frame");
  }
  function show(when:String):void {
    var m:Matrix = sr.transform.concatenatedMatrix;
    trace(when, "container", m.tx, m.ty);
    m = k.transform.concatenatedMatrix;
    trace(when, "child", m.tx, m.ty, k.transform.pixelBounds, k.localToGlobal(new Point(0, 0)));
    m = q.transform.concatenatedMatrix;
    trace(when, "nested", m.tx, m.ty, q.transform.pixelBounds, q.localToGlobal(new Point(0, 0)));
  }
}
}
