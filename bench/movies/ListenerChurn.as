package {
import tevix.display.Sprite;
import tevix.events.Event;
// Every frame: 50,000 sprites each register an enterFrame listener, and
// the listeners of the last frame take theirs away.
public class ListenerChurn extends Sprite {
  public function ListenerChurn() {
    var kids:Array = [];
    for (var i:int = 0; i < 50000; i++) kids.push(new Sprite());
    var on:Boolean = false;
    function nothing(e:Event):void {}
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      on = !on;
      for (var k:int = 0; k < kids.length; k++) {
        if (on) kids[k].addEventListener(Event.ENTER_FRAME, nothing);
        else kids[k].removeEventListener(Event.ENTER_FRAME, nothing);
      }
    });
  }
}
}
