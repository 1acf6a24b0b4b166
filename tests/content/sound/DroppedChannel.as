// qel: --frames 120
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.SampleDataEvent;
import tevix.media.Sound;
import tevix.utils.ByteArray;
// A sound and its channel that the script keeps no reference to still play
// to their end while the frames make garbage: the channel completes once
// and its Sound is asked for samples until the short block that ends it.
public class DroppedChannel extends Sprite {
  private var calls:int = 0;
  public function DroppedChannel() {
    var s:Sound = new Sound();
    s.addEventListener(SampleDataEvent.SAMPLE_DATA, fill);
    s.play().addEventListener(Event.SOUND_COMPLETE, done);
    s = null;
    addEventListener(Event.ENTER_FRAME, churn);
  }
  private function churn(e:Event):void {
    var a:Array = [];
    for (var i:int = 0; i < 20000; i++) a.push({n: i, s: "x" + i});
  }
  private function fill(e:SampleDataEvent):void {
    calls++;
    var frames:int = calls <= 10 ? 4096 : 100;
    var b:ByteArray = e.data;
    for (var i:int = 0; i < frames; i++) {
      b.writeFloat(0.25);
      b.writeFloat(-0.25);
    }
  }
  private function done(e:Event):void {
    trace("the dropped channel completed after " + calls + " calls");
    removeEventListener(Event.ENTER_FRAME, churn);
  }
}
}
