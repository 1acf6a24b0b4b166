// movie: built
// qel: --frames 4
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;

// A seek back to frame 1 rebuilds the timeline's children: a sprite at the
// same depth keeps its identity and takes the frame's transform unless
// script moved it; a shape whose transform differs is a new one; a child
// the frame does not have goes; a child script added comes back.
public class RewindKeeps extends MovieClip {
  public var s:MovieClip, q:DisplayObject, t:MovieClip, r:MovieClip;

  public function RewindKeeps() {
    addEventListener(Event.FRAME_CONSTRUCTED, constructed);
  }

  private function list():String {
    var parts:Array = [];
    for (var i:int = 0; i < numChildren; i++) {
      var c:DisplayObject = getChildAt(i);
      parts.push(c.name + "@" + c.x);
    }
    return parts.join(" ");
  }

  private function constructed(e:Event):void {
    if (currentFrame != 3) return;
    removeEventListener(Event.FRAME_CONSTRUCTED, constructed);
    var s:DisplayObject = this.s, q:DisplayObject = this.q, t:DisplayObject = this.t, r:DisplayObject = this.r;
    trace("named by the timeline: " + (s == getChildByName("s")) + " " + (q == getChildByName("q")) + " " +
          (r == getChildByName("r")));
    t.x = 55;
    var added:Sprite = new Sprite();
    added.name = "added";
    addChild(added);
    trace("frame 3: " + list());
    gotoAndStop(1);
    trace("frame " + currentFrame + ": " + list());
    trace("s kept " + (getChildByName("s") == s) + ", q kept " + (getChildByName("q") == q) +
          ", t kept " + (getChildByName("t") == t) + ", r gone " + (getChildByName("r") == null && r.parent == null) +
          ", added back " + (added.parent == this));
  }
}
}
