package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Microphone;
// Talk spurts after a long silence, played into the movie's own sound
// output: the microphone (a WAV of two 0.6 s spurts of a tone 4.5 s apart,
// see check_spurts.py) coded as Speex in packets of one frame (20 ms), as mu-law from frame 168 (7 s, in
// the silence after the second spurt; the input opens again and its file
// starts over), and off from frame 324 (13.5 s). The microphone stops
// sending 2 s into the silence, so the second spurt of each codec comes
// after a stretch with no sound at all.
public class MicSpurts extends Sprite {
  private var mic:Microphone;
  private var frame:int = 0;
  public function MicSpurts() {
    mic = Microphone.getMicrophone();
    mic.codec = "speex";
    mic.framesPerPacket = 1;
    mic.setLoopBack(true);
    trace("speex");
    addEventListener(Event.ENTER_FRAME, step);
  }
  private function step(e:Event):void {
    frame++;
    if (frame == 168) {
      mic.codec = "pcmu";
      trace("pcmu");
    }
    if (frame == 324) {
      mic.setLoopBack(false);
      trace("off");
    }
  }
}
}
