// movie: built
// qel: --frames 22
// sanitize: skip
package {
import tevix.display.DisplayObject;
import tevix.display.DisplayObjectContainer;
import tevix.display.MovieClip;
import tevix.events.Event;
// Two sprites that each place two of the other, one frame after they are
// placed: the objects double every frame until the player stops placing
// more for timelines (250,000 live display objects). The movie plays on.
public class RingGrowth extends MovieClip {
  public function RingGrowth() {
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (currentFrame != 21) return;
      var count:int = 0;
      var todo:Array = [root];
      while (todo.length > 0) {
        var d:DisplayObject = todo.pop();
        count++;
        var c:DisplayObjectContainer = d as DisplayObjectContainer;
        if (c != null)
          for (var i:int = 0; i < c.numChildren; i++) todo.push(c.getChildAt(i));
      }
      trace("frame 21: objects bounded " + (count > 100000 && count <= 250000));
    });
  }
}
}
