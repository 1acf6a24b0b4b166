// qel: --frames 14 --input @DIR@/touch-end.txt
package {
import tevix.display.DisplayObject;
import tevix.display.Sprite;
import tevix.events.TouchEvent;
import tevix.ui.Multitouch;

// A touch that moves onto an object and ends there: the out event goes to
// the object it was over, and the roll-outs to that object's chain name the
// object under the point as their related object (the second touch ends
// off the inner object, over the box).
public class TouchEndRollOut extends Sprite {
  public function TouchEndRollOut() {
    Multitouch.inputMode = "touchPoint";
    name = "root";
    var box:Sprite = new Sprite();
    box.name = "box";
    box.graphics.beginFill(0x00ff00);
    box.graphics.drawRect(0, 0, 100, 100);
    addChild(box);
    var inner:Sprite = new Sprite();
    inner.name = "inner";
    inner.graphics.beginFill(0x0000ff);
    inner.graphics.drawRect(10, 10, 50, 50);
    box.addChild(inner);
    for each (var d:DisplayObject in [inner, box, this, stage]) {
      for each (var type:String in [TouchEvent.TOUCH_OVER, TouchEvent.TOUCH_OUT, TouchEvent.TOUCH_ROLL_OVER,
                                    TouchEvent.TOUCH_ROLL_OUT, TouchEvent.TOUCH_END]) {
        d.addEventListener(type, function(e:TouchEvent):void {
          if (e.eventPhase != 2) return;
          var related:String = e.relatedObject == null ? "null" : e.relatedObject.name;
          trace("touch " + e.touchPointID + ": " + e.type + " at " + (e.currentTarget == stage ? "stage" : e.currentTarget.name) + ", related " + related);
        });
      }
    }
  }
}
}
