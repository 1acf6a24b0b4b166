package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Microphone;
// The microphone played into the movie's own sound output at every rate of
// Nellymoser (5, 8, 11, 16, 22 and 44 kHz), then as Speex, mu-law and
// A-law, one second (24 frames) each, and off after that.
// check_loopback.py finds the tone's pitch and level in the mix.
public class MicLoopbackRates extends Sprite {
  private var mic:Microphone;
  private var frame:int = 0;
  private var rates:Array = [5, 8, 11, 16, 22, 44];
  public function MicLoopbackRates() {
    mic = Microphone.getMicrophone();
    mic.rate = 5;
    mic.setLoopBack(true);
    trace("nellymoser " + mic.rate);
    addEventListener(Event.ENTER_FRAME, step);
  }
  private function step(e:Event):void {
    frame++;
    if (frame % 24 != 0) return;
    var phase:int = frame / 24;
    if (phase < rates.length) {
      mic.rate = rates[phase];
      trace("nellymoser " + mic.rate);
    } else if (phase == 6) {
      mic.codec = "speex";
      trace("speex " + mic.rate);
    } else if (phase == 7) {
      mic.codec = "pcmu";
      trace("pcmu " + mic.rate);
    } else if (phase == 8) {
      mic.codec = "pcma";
      trace("pcma " + mic.rate);
    } else if (phase == 9) {
      mic.setLoopBack(false);
      trace("off");
    }
  }
}
}
