// qel: --frames 30 --mic tone:440 --audio wav:@OUT@/mix.wav
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.SampleDataEvent;
import tevix.media.Microphone;
// With a sound output open, echo suppression halves what the microphone
// takes in (its peak 8192 becomes 4096) while the activity level still
// reads the sound's own level; off again, the samples are whole.
public class EchoSuppression extends Sprite {
  private var mic:Microphone;
  private var frame:int = 0;
  private var high:Number = 0;
  public function EchoSuppression() {
    mic = Microphone.getMicrophone();
    mic.setSilenceLevel(0);
    mic.setUseEchoSuppression(true);
    trace("useEchoSuppression " + mic.useEchoSuppression);
    mic.addEventListener(SampleDataEvent.SAMPLE_DATA, function(e:SampleDataEvent):void {
      while (e.data.bytesAvailable >= 4) high = Math.max(high, e.data.readFloat());
    });
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      frame++;
      if (frame == 12 || frame == 26) trace("peak " + Math.round(high * 32768) + " level " + mic.activityLevel);
      if (frame == 12) mic.setUseEchoSuppression(false);
      if (frame == 14) high = 0;
    });
  }
}
}
