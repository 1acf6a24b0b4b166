// movie: built
// qel: --frames 3
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.utils.getQualifiedClassName;

// Placement by depth: a depth already taken is not placed again; unnamed
// objects are named "instance" and a player-wide count; a shape is not
// turned into a sprite by a move with a character, but takes another
// shape; a move leaves alone what script moved.
public class PlaceRules extends MovieClip {
  public function PlaceRules() {
    show("constructed");
    var made:Sprite = new Sprite();
    trace("a script sprite is " + made.name);
    getChildAt(2).x = 77;
    addEventListener(Event.FRAME_CONSTRUCTED, function(e:Event):void { show("frame " + currentFrame); });
  }

  private function show(when:String):void {
    var parts:Array = [];
    for (var i:int = 0; i < numChildren; i++) {
      var c:DisplayObject = getChildAt(i);
      var kind:String = getQualifiedClassName(c);
      parts.push(c.name + " " + kind.substring(kind.lastIndexOf(":") + 1) + " " + c.width + " at " + c.x);
    }
    trace(when + ": " + parts.join("; "));
  }
}
}
