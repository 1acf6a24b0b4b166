package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Microphone;
import tevix.media.SoundTransform;
// The microphone played into the movie's own sound output, coded as
// Nellymoser from the start, as mu-law at half volume from frame 24 (1 s),
// as Speex at full volume from frame 48 (2 s), and off from frame 72 (3 s).
// check_loopback.py finds the tone in the mix written by --audio wav:.
public class MicLoopback extends Sprite {
  private var mic:Microphone;
  private var frame:int = 0;
  public function MicLoopback() {
    mic = Microphone.getMicrophone();
    mic.setLoopBack(true);
    mic.setLoopBack(true);
    addEventListener(Event.ENTER_FRAME, step);
  }
  private function step(e:Event):void {
    frame++;
    if (frame == 24) {
      mic.codec = "pcmu";
      mic.soundTransform = new SoundTransform(0.5);
      trace("pcmu volume " + mic.soundTransform.volume);
    }
    if (frame == 48) {
      mic.codec = "speex";
      mic.soundTransform = new SoundTransform(1);
      trace("speex volume " + mic.soundTransform.volume);
    }
    if (frame == 72) {
      mic.setLoopBack(false);
      trace("off");
    }
  }
}
}
