// qel: --frames 12 --mic wav:@DIR@/truncated.wav
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.SampleDataEvent;
import tevix.media.Microphone;
// A WAV file whose data chunk claims more than the file holds: the 400
// samples there are the microphone's sound (at 44.1 kHz, the file's own
// rate, unchanged), silence after them.
public class TruncatedWav extends Sprite {
  private var mic:Microphone;
  private var count:int = 0, sound:int = 0, firstSilent:int = -1, first:int = 0, last:int = 0;
  private var frame:int = 0;
  public function TruncatedWav() {
    mic = Microphone.getMicrophone();
    mic.rate = 44;
    mic.setSilenceLevel(0);
    mic.addEventListener(SampleDataEvent.SAMPLE_DATA, function(e:SampleDataEvent):void {
      while (e.data.bytesAvailable >= 4) {
        var v:int = Math.round(e.data.readFloat() * 32768);
        if (v != 0) {
          if (sound == 0) first = v;
          last = v;
          sound++;
        } else if (firstSilent < 0) {
          firstSilent = count;
        }
        count++;
      }
    });
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (++frame == 11)
        trace("sound " + sound + " from " + first + " to " + last + ", silence from " + firstSilent +
              ", more than 4000 samples " + (count > 4000));
    });
  }
}
}
