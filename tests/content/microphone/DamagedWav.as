// qel: --frames 6 --mic wav:@DIR@/damaged.wav
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Microphone;
// A WAV file cut off in its format chunk: qel says so on standard error
// and runs without a microphone; the movie goes on.
public class DamagedWav extends Sprite {
  private var frame:int = 0;
  public function DamagedWav() {
    trace("names " + Microphone.names.length + " microphone " + Microphone.getMicrophone());
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (++frame == 5) trace("frame 5");
    });
  }
}
}
