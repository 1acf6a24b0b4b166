// movie: built
// qel: --frames 2
package {
import tevix.display.Sprite;
import tevix.events.Event;
// The movie's ScriptLimits tag (recursion depth 10) bounds the nesting of
// event flows on one display object: the dispatch that would be the
// eleventh throws Error 2094, once; a further one is dropped silently until
// one of that object's dispatches completes.
public class DispatchDepthLimit extends Sprite {
  public function DispatchDepthLimit() {
    var kid:Sprite = new Sprite();
    addChild(kid);
    var depth:int = 0;
    var deepest:int = 0;
    kid.addEventListener("deep", function(e:Event):void {
      depth++;
      deepest = Math.max(deepest, depth);
      try {
        kid.dispatchEvent(new Event("deep"));
      } catch (err:Error) {
        trace("error " + err.errorID + " at depth " + depth);
        var before:int = deepest;
        trace("again: " + kid.dispatchEvent(new Event("deep")) + ", reached " + (deepest > before ? "deeper" : "no listener"));
      }
      depth--;
    });
    kid.dispatchEvent(new Event("deep"));
    trace("deepest " + deepest);
    deepest = 0;
    kid.dispatchEvent(new Event("deep"));
    trace("after a completed dispatch: deepest " + deepest);
  }
}
}
