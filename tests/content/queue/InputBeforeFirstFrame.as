// qel: --frames 3 --input @DIR@/early-input.txt
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// Pointer and key input that arrives before the first frame builds no
// document of its own: the document is made once, on the stage, by the
// first frame.
public class InputBeforeFirstFrame extends MovieClip {
  private static var made:int = 0;
  public function InputBeforeFirstFrame() {
    made++;
    trace("ctor " + made + ": stage " + stage + ", parent " + parent + ", root is this " + (root == this));
    stage.addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      trace("enterFrame: documents made " + made + ", stage child is this " + (stage.getChildAt(0) == self));
    });
    var self:InputBeforeFirstFrame = this;
    addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void { trace("addedToStage"); });
  }
}
}
