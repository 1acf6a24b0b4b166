// movie: built
// qel: --frames 7
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.events.Event;
// A child of frames 2 and 3 hears "removed" and "removedFromStage" when the
// timeline loops to frame 1 and when script seeks back; a new child that
// script reaches before the frame's construction pass still hears "added"
// and "addedToStage" from it (and becomes the root's property "kid").
public dynamic class ChildrenComeAndGo extends MovieClip {
  private var frames:int = 0;
  public function ChildrenComeAndGo() {
    addEventListener(Event.ENTER_FRAME, onEnter);
  }
  private function onEnter(e:Event):void {
    frames++;
    var kid:DisplayObject = getChildByName("kid");
    trace("frame " + frames + " at " + currentFrame + ", kid " + (kid != null));
    if (kid && !kid.hasEventListener(Event.REMOVED)) {
      for each (var type:String in [Event.ADDED, Event.ADDED_TO_STAGE, Event.REMOVED, Event.REMOVED_FROM_STAGE])
        kid.addEventListener(type, tell);
    }
    if (frames == 5)
      gotoAndStop(1);
  }
  private function tell(e:Event):void {
    trace("  " + e.type + " " + DisplayObject(e.target).name + " at " + currentFrame);
  }
}
}
