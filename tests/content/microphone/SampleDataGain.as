// qel: --frames 40 --mic tone:440
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.SampleDataEvent;
import tevix.media.Microphone;
// "sampleData" alone keeps the capture running: its samples at gain 50
// (the tone's own peak, 8192), 100 (ten times, held at full scale: the top
// sample 32767 reads 0.99997) and 0 (silence); without the listener the
// capture stops and the activity level reads -1 again.
public class SampleDataGain extends Sprite {
  private var mic:Microphone;
  private var frame:int = 0;
  private var low:Number = 0, high:Number = 0, count:int = 0;
  public function SampleDataGain() {
    mic = Microphone.getMicrophone();
    mic.setSilenceLevel(0);
    trace("before " + mic.activityLevel);
    mic.addEventListener(SampleDataEvent.SAMPLE_DATA, samples);
    addEventListener(Event.ENTER_FRAME, step);
  }
  private function samples(e:SampleDataEvent):void {
    while (e.data.bytesAvailable >= 4) {
      var v:Number = e.data.readFloat();
      if (v < low) low = v;
      if (v > high) high = v;
      count++;
    }
  }
  private function forget():void {
    low = high = 0;
    count = 0;
  }
  private function report(what:String):void {
    trace(what + ": " + Math.round(low * 32768) + " to " + Math.round(high * 32768) + " (" + high.toFixed(5) + "), " +
          (count > 1000 ? "many" : String(count)) + " samples, level " + mic.activityLevel);
    low = high = 0;
    count = 0;
  }
  private function step(e:Event):void {
    frame++;
    if (frame == 10) { report("gain 50"); mic.gain = 100; }
    // The samples of the frame the gain changes in may come before it.
    if (frame == 12 || frame == 22) forget();
    if (frame == 20) { report("gain 100"); mic.gain = 0; }
    if (frame == 30) { report("gain 0"); mic.removeEventListener(SampleDataEvent.SAMPLE_DATA, samples); }
    if (frame == 32) trace("after " + mic.activityLevel);
  }
}
}
