// qel: --frames 3 --png @OUT@/deep.png
// sanitize: skip
package {
import tevix.display.Sprite;
import tevix.events.Event;
// A display tree 1000 levels deep, built by script, drawn every frame: the
// render walks stay within the stack (what lies past their nesting limit is
// not drawn), and the tree stays whole for script.
public class DeepTree extends Sprite {
  public function DeepTree() {
    var top:Sprite = this;
    for (var i:int = 0; i < 1000; i++) {
      var s:Sprite = new Sprite();
      s.graphics.beginFill(0xFF0000 + i);
      s.graphics.drawRect(0, 0, 10, 10);
      s.x = 0.1;
      top.addChild(s);
      top = s;
    }
    var levels:int = 0;
    for (var p:Sprite = top; p != this; p = Sprite(p.parent)) levels++;
    trace("levels " + levels);
    var frames:int = 0;
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      frames++;
      top.x = frames;
      if (frames == 2) trace("drawn " + (top.stage != null) + " " + top.width);
    });
  }
}
}
