// qel: --frames 80 --input @DIR@/button-states.txt
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.SimpleButton;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.MouseEvent;

// Two buttons side by side under a pointer that presses on the first,
// drags off and lets go outside, comes back, moves onto the second in one
// step and clicks it; a menu button (trackAsMenu) entered while the
// pointer is down, and a disabled one clicked: the state each shows (up
// red, over green, down blue) and the events in order (SWF 13: no
// "releaseOutside" for the release outside).
public class ButtonStates extends Sprite {
  private var buttons:Array = [];
  private var last:String = "";

  private static function square(color:uint):Shape {
    var s:Shape = new Shape();
    s.graphics.beginFill(color);
    s.graphics.drawRect(0, 0, 50, 50);
    s.graphics.endFill();
    return s;
  }

  public function ButtonStates() {
    for (var i:int = 0; i < 4; i++) {
      var b:SimpleButton = new SimpleButton(square(0xff0000), square(0x00ff00), square(0x0000ff), square(0));
      b.name = "ABCD".charAt(i);
      if (i == 2) b.trackAsMenu = true;
      if (i == 3) b.enabled = false;
      b.x = 50 + 50 * i;
      b.y = 50;
      addChild(b);
      buttons.push(b);
      for each (var type:String in [MouseEvent.ROLL_OVER, MouseEvent.ROLL_OUT, MouseEvent.MOUSE_DOWN,
                                    MouseEvent.MOUSE_UP, MouseEvent.CLICK, MouseEvent.RELEASE_OUTSIDE])
        b.addEventListener(type, function(e:MouseEvent):void { trace(e.currentTarget.name + " " + e.type); });
    }
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      var shown:Array = [];
      for each (var b:SimpleButton in buttons) {
        var bd:BitmapData = new BitmapData(1, 1, false, 0xffffff);
        bd.draw(b);
        var c:uint = bd.getPixel(0, 0);
        shown.push(b.name + " " + (c == 0xff0000 ? "up" : c == 0x00ff00 ? "over" : c == 0x0000ff ? "down" : c.toString(16)));
      }
      var now:String = shown.join(", ");
      if (now != last) trace("shows " + now);
      last = now;
    });
  }
}
}
