// qel: --frames 10
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.SampleDataEvent;
import tevix.events.UncaughtErrorEvent;
import tevix.media.Sound;
import tevix.media.SoundChannel;
// A "sampleData" listener that writes 12 bytes (not whole frames): the
// sound ends with RangeError 2004, reported as uncaught, and completes.
public class BadBlock extends Sprite {
  private var keep:Array = [];
  public function BadBlock() {
    loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function (e:UncaughtErrorEvent):void {
      trace("uncaught " + e.error.errorID);
      e.preventDefault();
    });
    var s:Sound = new Sound();
    s.addEventListener(SampleDataEvent.SAMPLE_DATA, function (e:SampleDataEvent):void {
      e.data.writeFloat(0); e.data.writeFloat(0); e.data.writeFloat(0);
    });
    var c:SoundChannel = s.play();
    keep.push(s, c);
    c.addEventListener(Event.SOUND_COMPLETE, function (e:Event):void { trace("complete"); });
  }
}
}
