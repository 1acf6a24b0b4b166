// movie: built
// qel: --frames 21
// sanitize: skip
package {
import tevix.display.DisplayObject;
import tevix.display.DisplayObjectContainer;
import tevix.display.Sprite;
import tevix.events.Event;
// Sprites made by script that each add two more in their first frame: the
// objects double every frame until the player refuses to make more past
// 250,000 live display objects (Error 1000, which content can catch). The
// movie plays on.
public class RingScript extends Sprite {
  public function RingScript() {
    addChild(new Grower());
    var self:Sprite = this;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (Grower.frames++ != 19) return;
      var count:int = 0;
      var todo:Array = [self];
      while (todo.length > 0) {
        var d:DisplayObject = todo.pop();
        count++;
        var c:DisplayObjectContainer = d as DisplayObjectContainer;
        if (c != null)
          for (var i:int = 0; i < c.numChildren; i++) todo.push(c.getChildAt(i));
      }
      trace("objects bounded " + (count > 100000 && count <= 250000) + ", refused " + (Grower.refused > 0) +
            " with error " + Grower.errorID + ", growing " + Grower.growing);
    });
  }
}
}
import tevix.display.Sprite;
import tevix.events.Event;
class Grower extends Sprite {
  public static var frames:int = 0;
  public static var refused:int = 0;
  public static var errorID:int = 0;
  public static var growing:int = 0;
  public function Grower() {
    growing++;
    addEventListener(Event.ENTER_FRAME, grow);
  }
  private function grow(e:Event):void {
    removeEventListener(Event.ENTER_FRAME, grow);
    growing--;
    for (var i:int = 0; i < 2; i++) {
      try {
        addChild(new Grower());
      } catch (err:Error) {
        refused++;
        errorID = err.errorID;
      }
    }
  }
}
