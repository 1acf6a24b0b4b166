package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.utils.clearInterval;
import tevix.utils.setInterval;
// 20,000 intervals, each cleared and set again every frame: the ids grow by
// 20,000 a frame and the cleared ones leave holes in the table of ids. A
// frame costs the same however long the movie ran (a cost that grew with
// the holes took over a minute for these twelve frames).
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
      trace("frame " + frames + ", last id " + ids[ids.length - 1]);
    });
  }
  private function tick():void { fired++; }
}
}
