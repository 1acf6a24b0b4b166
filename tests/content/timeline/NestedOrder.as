// movie: built
// qel: --frames 3
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// Frame scripts run parents before children, whatever order they were
// added in; each clip's script of the current frame runs in that frame.
public class NestedOrder extends MovieClip {
  public function NestedOrder() {
    var a:MovieClip = getChildByName("a") as MovieClip;
    var b:MovieClip = a ? a.getChildByName("b") as MovieClip : null;
    trace("children: a " + (a != null) + ", b " + (b != null));
    if (!b) return;
    for each (var f:int in [0, 1]) {
      b.addFrameScript(f, script("b", b));
      a.addFrameScript(f, script("a", a));
      addFrameScript(f, script("root", this));
    }
    addFrameScript(2, function():void { trace("root 3"); });
  }
  private function script(name:String, clip:MovieClip):Function {
    return function():void { trace(name + " " + clip.currentFrame); };
  }
}
}
