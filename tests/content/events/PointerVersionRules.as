package {
import tevix.display.Sprite;
import tevix.events.MouseEvent;

// Pointer events whose rules follow the content's SWF version: the order of
// the "rollOver" chain and of the "rollOut" chain to the bare stage (outermost
// first below 10, innermost first from 10)
// and "releaseOutside" to the pressed object when the release lands on
// another (only above 15). Each movie of another version runs this with
// pointer-versions.txt: the pointer enters a child of a panel, clicks it
// twice within half a second, presses it and lets go over its sibling, and
// leaves the panel.
public class PointerVersionRules {
  public static function build(root:Sprite):void {
    var panel:Sprite = box(0, 0, 200, 100, "panel");
    var a:Sprite = box(0, 0, 50, 50, "a");
    var b:Sprite = box(100, 0, 50, 50, "b");
    root.addChild(panel);
    panel.addChild(a);
    panel.addChild(b);
    a.doubleClickEnabled = true;
    var types:Array = [MouseEvent.ROLL_OVER, MouseEvent.ROLL_OUT, MouseEvent.MOUSE_DOWN, MouseEvent.MOUSE_UP,
                       MouseEvent.CLICK, MouseEvent.DOUBLE_CLICK, MouseEvent.RELEASE_OUTSIDE];
    for each (var s:Sprite in [panel, a, b])
      for each (var t:String in types)
        s.addEventListener(t, log);
  }

  private static function log(e:MouseEvent):void {
    // Bubbling events once, at their target; roll events reach each object.
    if (e.currentTarget != e.target)
      return;
    trace(e.type + " " + e.target.name + (e.relatedObject ? " related " + e.relatedObject.name : ""));
  }

  private static function box(x:int, y:int, w:int, h:int, name:String):Sprite {
    var s:Sprite = new Sprite();
    s.graphics.beginFill(0x808080);
    s.graphics.drawRect(0, 0, w, h);
    s.x = x;
    s.y = y;
    s.name = name;
    return s;
  }
}
}
