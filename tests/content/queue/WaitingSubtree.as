// movie: built
// qel: --frames 3
package {
import tevix.display.MovieClip;
import tevix.events.Event;
public class Ghost extends MovieClip {
  public function Ghost() {
    trace("  Ghost built: " + name + ", parent " + (parent ? parent.name : "null") + ", stage " + (stage != null));
    addEventListener(Event.ADDED, function(e:Event):void { trace("  " + name + " hears added (target " + e.target.name + "), parent " + (parent ? parent.name : "null")); });
    addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void { trace("  " + name + " hears addedToStage"); });
  }
}
}
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.events.Event;
// A child the document's constructor reaches is built then and hears
// "added" and "addedToStage" once, in the construction pass. A subtree the
// timeline takes away while it waits is still built off the list: the
// inner child keeps its removed parent and hears "added", but no stage.
public dynamic class WaitingSubtree extends MovieClip {
  public function WaitingSubtree() {
    var early:DisplayObject = getChildByName("early");
    trace("ctor: early " + early + " parent " + (early ? early.parent : null));
    if (early) {
      for each (var type:String in [Event.ADDED, Event.ADDED_TO_STAGE])
        early.addEventListener(type, function(e:Event):void {
          if (e.target == e.currentTarget) trace("  early hears " + e.type);
        });
    }
    addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace("enterFrame " + currentFrame); });
    addEventListener(Event.FRAME_CONSTRUCTED, function(e:Event):void { trace("frameConstructed " + currentFrame); });
    addEventListener(Event.EXIT_FRAME, function(e:Event):void { trace("exitFrame " + currentFrame); });
  }
}
}
