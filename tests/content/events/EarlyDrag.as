// qel: --frames 12 --input @DIR@/early-drag.txt
package {
import tevix.display.Sprite;
import tevix.events.MouseEvent;
import tevix.geom.Rectangle;

// A drag script starts in the document's constructor, before the first
// input event of the run, follows the pointer once it moves: with its
// centre locked to the pointer and inside the bounds given (x 0 to 100,
// y 0 to 60).
public class EarlyDrag extends Sprite {
  public function EarlyDrag() {
    var s:Sprite = new Sprite();
    s.graphics.beginFill(0x808080);
    s.graphics.drawRect(0, 0, 20, 20);
    addChild(s);
    s.startDrag(true, new Rectangle(0, 0, 100, 60));
    trace("started at " + s.x + "," + s.y);
    stage.addEventListener(MouseEvent.MOUSE_MOVE, function(e:MouseEvent):void {
      trace("pointer " + e.stageX + "," + e.stageY + " sprite " + s.x + "," + s.y);
    });
  }
}
}
