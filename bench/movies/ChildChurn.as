package {
import tevix.display.Sprite;
import tevix.events.Event;
// Every frame: 20,000 children added to one sprite, 20,000 swapChildren of
// pairs far apart, 20,000 setChildIndex of the last child to the front,
// then all removed with removeChildAt(0).
public class ChildChurn extends Sprite {
  public function ChildChurn() {
    var host:Sprite = new Sprite();
    addChild(host);
    var kids:Array = [];
    for (var i:int = 0; i < 20000; i++) kids.push(new Sprite());
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      var n:int = kids.length;
      for (var k:int = 0; k < n; k++) host.addChild(kids[k]);
      for (k = 0; k < n; k++) host.swapChildren(kids[k], kids[n - 1 - (k * 7) % n]);
      for (k = 0; k < n; k++) host.setChildIndex(host.getChildAt(n - 1), 0);
      while (host.numChildren > 0) host.removeChildAt(0);
    });
  }
}
}
