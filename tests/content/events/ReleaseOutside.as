package {
import tevix.display.Sprite;
import tevix.display.StageAlign;
import tevix.display.StageScaleMode;
import tevix.events.MouseEvent;
// The pointer follows the content's SWF version: a press on one object and
// a release on another give "releaseOutside" to the pressed one only from
// SWF 16 on; leaving every object for the bare stage sends the roll-outs
// outermost first below SWF 10, innermost first from 10 on (a move onto
// another object sends them innermost first in every version).
public class ReleaseOutside {
  public static function run(root:Sprite):void {
    root.stage.scaleMode = StageScaleMode.NO_SCALE;
    root.stage.align = StageAlign.TOP_LEFT;
    var outer:Sprite = box(root, "outer", 0, 0);
    box(outer, "inner", 10, 10);
    box(root, "other", 100, 0);
  }
  private static function box(parent:Sprite, name:String, x:Number, y:Number):Sprite {
    var s:Sprite = new Sprite();
    s.name = name;
    s.graphics.beginFill(0);
    s.graphics.drawRect(0, 0, 50, 50);
    s.x = x;
    s.y = y;
    parent.addChild(s);
    for each (var type:String in ["mouseDown", "mouseUp", "click", "releaseOutside", "rollOut"]) {
      s.addEventListener(type, function(e:MouseEvent):void {
        if (e.target == e.currentTarget) trace(e.currentTarget.name + " " + e.type);
      });
    }
    return s;
  }
}
}
