// movie: built
// qel: --frames 3
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// Bound to the library sprite that frame 2 places and takes away at once.
public class Ghost extends MovieClip {
  public function Ghost() {
    trace("  Ghost built: " + name + ", parent " + parent);
    addEventListener(Event.ADDED, function(e:Event):void { trace("  " + name + " hears added, parent " + parent); });
  }
}
}
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;
// Children that script reaches before the frame's construction pass are
// built then; the pass still tells each one it was added, once, unless
// script has already moved it (it heard its own events then). A child the
// timeline takes away before its turn is still built, off the list.
public dynamic class OnDemandEvents extends MovieClip {
  public function OnDemandEvents() {
    addEventListener(Event.ENTER_FRAME, onEnter);
    addEventListener(Event.FRAME_CONSTRUCTED, function(e:Event):void { trace("frameConstructed " + currentFrame); });
  }
  private function listen(d:DisplayObject):void {
    for each (var type:String in [Event.ADDED, Event.ADDED_TO_STAGE, Event.REMOVED, Event.REMOVED_FROM_STAGE])
      d.addEventListener(type, function(e:Event):void {
        if (e.target == e.currentTarget) trace("  " + DisplayObject(e.target).name + " hears " + e.type);
      });
  }
  private function onEnter(e:Event):void {
    trace("enterFrame " + currentFrame);
    if (currentFrame != 2 || getChildByName("box"))
      return;
    var stays:DisplayObject = getChildByName("stays");
    var moved:DisplayObject = getChildByName("moved");
    var dropped:DisplayObject = getChildByName("dropped");
    listen(stays);
    listen(moved);
    listen(dropped);
    var box:Sprite = new Sprite();
    box.name = "box";
    addChild(box);
    trace("moving");
    box.addChild(moved);
    trace("dropping");
    removeChild(dropped);
    stop();
  }
}
}
