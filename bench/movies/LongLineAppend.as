package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.text.TextField;
// A field without word wrap on the stage: every frame appends 1,000 words
// to its one long line (a log that grows by 6,000 characters a frame).
public class LongLineAppend extends Sprite {
  public function LongLineAppend() {
    var f:TextField = new TextField();
    f.width = 400;
    f.height = 300;
    addChild(f);
    var k:int = 0;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      for (var r:int = 0; r < 1000; r++, k++)
        f.appendText("w" + k + " ");
    });
  }
}
}
