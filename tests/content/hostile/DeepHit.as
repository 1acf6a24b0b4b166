// qel: --frames 4 --input @DIR@/deep-hit-input.txt
// sanitize: skip
package {
import tevix.display.Sprite;
import tevix.events.MouseEvent;
// A display tree 20,000 levels deep under the pointer: the hit tests stay
// within the stack. They stop where drawing stops (400 levels of nesting),
// so the deepest sprite, never drawn, never takes the pointer; a sprite
// near the top hears the moves of what lies under it.
public class DeepHit extends Sprite {
  public function DeepHit() {
    var top:Sprite = this;
    var near:Sprite = null;
    for (var n:int = 0; n < 20000; n++) {
      var c:Sprite = new Sprite();
      c.graphics.beginFill(0xff0000);
      c.graphics.drawRect(0, 0, 400, 400);
      top.addChild(c);
      top = c;
      if (n == 50) near = c;
    }
    var deepest:Sprite = top;
    deepest.addEventListener(MouseEvent.MOUSE_MOVE, function(e:MouseEvent):void { trace("the deepest sprite hears a move"); });
    var moves:int = 0;
    near.addEventListener(MouseEvent.MOUSE_MOVE, function(e:MouseEvent):void {
      if (++moves > 2) return;
      trace("move below level 50: phase " + e.eventPhase + ", from deeper " + (e.target != near && near.contains(Sprite(e.target))));
    });
    near.addEventListener(MouseEvent.CLICK, function(e:MouseEvent):void { trace("click below level 50"); });
    trace("built");
  }
}
}
