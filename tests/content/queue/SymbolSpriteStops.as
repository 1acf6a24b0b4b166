// movie: built
// qel: --frames 5
package {
import tevix.display.Sprite;
public class StillSprite extends Sprite {}
}
package {
import tevix.display.MovieClip;
public class PlayingClip extends MovieClip {}
}
package {
import tevix.display.DisplayObjectContainer;
import tevix.display.MovieClip;
import tevix.events.Event;
// A library sprite bound to a Sprite subclass stays on its first frame; bound
// to a MovieClip subclass, or to no class, it plays its frames. So do the
// same classes made by `new` (which show their first frame for one frame
// more: the first advance after they are made only clears the mark).
public dynamic class SymbolSpriteStops extends MovieClip {
  private var frame:int = 0;
  public function SymbolSpriteStops() {
    var made:StillSprite = new StillSprite();
    made.name = "newStill";
    addChild(made);
    var clip:PlayingClip = new PlayingClip();
    clip.name = "newClip";
    addChild(clip);
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      frame++;
      var line:Array = [];
      for each (var name:String in ["still", "clip", "plain", "newStill", "newClip"]) {
        var c:DisplayObjectContainer = getChildByName(name) as DisplayObjectContainer;
        line.push(name + " " + (c ? String(c) + " " + c.numChildren : "missing"));
      }
      trace(frame + ": " + line.join(", "));
    });
  }
}
}
