package {
import tevix.display.Sprite;
import tevix.events.Event;
// A chain of sprites on the stage that grows by 10,000 levels every frame,
// each new sprite added to the last.
public class DeepGrow extends Sprite {
  public function DeepGrow() {
    var top:Sprite = this;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      for (var n:int = 0; n < 10000; n++) {
        var c:Sprite = new Sprite();
        top.addChild(c);
        top = c;
      }
    });
  }
}
}
