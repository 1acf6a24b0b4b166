package {
import tevix.display.Sprite;
import tevix.events.Event;
// A chain of sprites off the stage that grows by 10,000 levels every frame
// from the leaf up: each new sprite takes the chain so far as its child.
public class DeepGrowUp extends Sprite {
  public function DeepGrowUp() {
    var top:Sprite = new Sprite();
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      for (var n:int = 0; n < 10000; n++) {
        var p:Sprite = new Sprite();
        p.addChild(top);
        top = p;
      }
    });
  }
}
}
