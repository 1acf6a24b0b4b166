// qel: --frames 100 --mic tone:440 --input @DIR@/../sound/interruption.txt
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.SampleDataEvent;
import tevix.media.Microphone;
import tevix.utils.getTimer;
// An audio interruption from 1 s to 2 s of the clock halts the microphone's
// input; its end starts the input again. The 8 kHz samples script is given
// arrive at the rate before it, none arrive while it lasts (a tick of
// slack at either side), and they arrive at the rate again after it.
public class MicInterruption extends Sprite {
  private var mic:Microphone;
  private var before:int = 0, during:int = 0, after:int = 0;
  private var done:Boolean = false;
  public function MicInterruption() {
    mic = Microphone.getMicrophone();
    mic.rate = 8;
    mic.setSilenceLevel(0);
    mic.addEventListener(SampleDataEvent.SAMPLE_DATA, samples);
    addEventListener(Event.ENTER_FRAME, step);
  }
  private function samples(e:SampleDataEvent):void {
    var n:int = e.data.bytesAvailable / 4, t:int = getTimer();
    if (t >= 200 && t < 1000) before += n;
    else if (t >= 1150 && t < 1950) during += n;
    else if (t >= 2200 && t < 3000) after += n;
  }
  private function step(e:Event):void {
    if (done || getTimer() < 3100) return;
    done = true;
    // 800 ms at 8000 a second: 6400 samples, to within a buffer or two.
    trace("before the interruption about the rate " + (Math.abs(before - 6400) < 700) + "");
    trace("none while interrupted " + (during == 0));
    trace("after its end about the rate again " + (Math.abs(after - 6400) < 700));
    mic.removeEventListener(SampleDataEvent.SAMPLE_DATA, samples);
  }
}
}
