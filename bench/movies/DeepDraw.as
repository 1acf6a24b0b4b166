package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
// A chain of sprites 10,000 levels deep, each with a small square, off the
// stage; every frame draws it five times into a bitmap.
public class DeepDraw extends Sprite {
  public function DeepDraw() {
    var top:Sprite = new Sprite();
    var s:Sprite = top;
    for (var n:int = 0; n < 10000; n++) {
      var c:Sprite = new Sprite();
      c.graphics.beginFill(0xff0000);
      c.graphics.drawRect(0, 0, 5, 5);
      s.addChild(c);
      s = c;
    }
    var bd:BitmapData = new BitmapData(50, 50);
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      for (var i:int = 0; i < 5; i++) bd.draw(top);
    });
  }
}
}
