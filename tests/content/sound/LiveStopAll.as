// qel: --frames 120 --mic tone:440
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Microphone;
import tevix.media.SoundMixer;
// The microphone played into the movie's own output: Speex (played through
// the mix) from the start, Nellymoser (on a queue of its own) from frame 48
// (2 s). SoundMixer.stopAll at frames 24 and 72 stops the mixer's sounds; a
// live stream plays on an output of its own and goes on. The loopback ends
// at frame 96 (4 s). check_live_stop.py hears the tone in the WAV mix.
public class LiveStopAll extends Sprite {
  private var mic:Microphone;
  private var frame:int = 0;
  public function LiveStopAll() {
    mic = Microphone.getMicrophone();
    mic.codec = "speex";
    // A steady tone is what noise suppression takes for noise.
    mic.noiseSuppressionLevel = 0;
    mic.setLoopBack(true);
    addEventListener(Event.ENTER_FRAME, step);
  }
  private function step(e:Event):void {
    frame++;
    if (frame == 24 || frame == 72) {
      SoundMixer.stopAll();
      trace("stopAll with " + mic.codec);
    }
    if (frame == 48) {
      mic.codec = "nellymoser";
      trace("nellymoser");
    }
    if (frame == 96) {
      mic.setLoopBack(false);
      trace("off");
    }
  }
}
}
