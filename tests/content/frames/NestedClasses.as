// movie: built
// qel: --frames 4
package {
import tevix.display.MovieClip;
import tevix.events.Event;
public dynamic class ClipA extends MovieClip {
  public function ClipA() {
    NestedClasses.log("ClipA ctor " + name + " at " + currentFrame + ", parent " + (parent != null) + ", b " + (getChildByName("b") != null));
    addFrameScript(0, function():void { NestedClasses.log("a script 1"); }, 1, function():void { NestedClasses.log("a script 2"); });
    NestedClasses.watch(this);
  }
}
}
package {
import tevix.display.MovieClip;
public class ClipB extends MovieClip {
  public function ClipB() {
    NestedClasses.log("ClipB ctor " + name + " at " + currentFrame + ", parent " + (parent != null));
    addFrameScript(0, function():void { NestedClasses.log("b script 1"); }, 1, function():void { NestedClasses.log("b script 2"); });
    NestedClasses.watch(this);
  }
}
}
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.events.Event;
// A root of three frames holding library clips "a" (ClipA) and, inside it,
// "b" (ClipB): the document is built in frame 1 with its children already
// built, each child hears "added" and "addedToStage" once, and every frame's
// scripts run parents before children, between frameConstructed and
// exitFrame; the loop back to frame 1 runs frame 1's script again.
public dynamic class NestedClasses extends MovieClip {
  public static function log(s:String):void { trace(s); }
  public static function watch(d:DisplayObject):void {
    for each (var t:String in [Event.ADDED, Event.ADDED_TO_STAGE])
      d.addEventListener(t, function(e:Event):void { if (e.target == e.currentTarget) trace("  " + DisplayObject(e.target).name + " hears " + e.type); });
  }
  public function NestedClasses() {
    trace("root ctor at " + currentFrame + ", a " + (getChildByName("a") != null) + ", this.a " + (this["a"] != null));
    addFrameScript(0, function():void { trace("root script 1"); }, 1, function():void { trace("root script 2"); }, 2, function():void { trace("root script 3"); });
    addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace("enterFrame " + currentFrame); });
    addEventListener(Event.FRAME_CONSTRUCTED, function(e:Event):void { trace("frameConstructed " + currentFrame); });
    addEventListener(Event.EXIT_FRAME, function(e:Event):void { trace("exitFrame " + currentFrame); });
  }
}
}
