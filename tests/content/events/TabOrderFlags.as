// qel: --frames 40 --input @DIR@/tab-order-flags.txt
package {
import tevix.display.Sprite;
import tevix.events.FocusEvent;
// The tab order follows what script sets: a sprite with tabEnabled true
// takes part, a button-mode sprite with tabEnabled false does not, nor does
// a plain sprite, nor anything inside a container whose tabChildren is
// false.
public class TabOrderFlags extends Sprite {
  private function box(name:String, x:int, parent:Sprite = null):Sprite {
    var s:Sprite = new Sprite();
    s.name = name;
    s.graphics.beginFill(0x808080);
    s.graphics.drawRect(0, 0, 40, 40);
    s.x = x;
    (parent ? parent : this).addChild(s);
    s.addEventListener(FocusEvent.FOCUS_IN, function(e:FocusEvent):void { trace("focus " + s.name); });
    return s;
  }
  public function TabOrderFlags() {
    box("enabled", 0).tabEnabled = true;
    box("plain", 100);
    var c:Sprite = box("buttonOff", 200);
    c.buttonMode = true;
    c.tabEnabled = false;
    var d:Sprite = box("closed", 300);
    d.tabChildren = false;
    box("inside", 0, d).tabEnabled = true;
    box("button", 400).buttonMode = true;
  }
}
}
