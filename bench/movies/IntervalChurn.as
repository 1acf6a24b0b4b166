package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.utils.clearInterval;
import tevix.utils.setInterval;
// 20,000 intervals, each cleared and set again every frame: the ids grow
// without end and the cleared ones leave holes behind them.
public class IntervalChurn extends Sprite {
  private var ids:Array = [];
  private var fired:int = 0;
  private var frames:int = 0;
  public function IntervalChurn() {
    for (var i:int = 0; i < 20000; i++) ids.push(setInterval(tick, 5 + (i % 89)));
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      frames++;
      for (var j:int = 0; j < ids.length; j++) {
        clearInterval(ids[j]);
        ids[j] = setInterval(tick, 1 + ((j * 7 + frames) % 40));
      }
    });
  }
  private function tick():void { fired++; }
}
}
