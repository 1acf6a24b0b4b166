package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Microphone;
// Speex whose packets change their length while it plays, into the movie's
// own sound output: the microphone (a WAV of 0.6 s spurts of a tone every
// 0.75 s, see check_span_change.py) sends one frame (20 ms) a packet, three
// (60 ms) from frame 72 (3 s), one again from frame 144 (6 s), and is off
// from frame 216 (9 s). Each change opens the input again and its file
// starts over, at the start of a spurt.
public class MicSpanChange extends Sprite {
  private var mic:Microphone;
  private var frame:int = 0;
  public function MicSpanChange() {
    mic = Microphone.getMicrophone();
    mic.codec = "speex";
    mic.framesPerPacket = 1;
    mic.setLoopBack(true);
    trace("speex 1");
    addEventListener(Event.ENTER_FRAME, step);
  }
  private function step(e:Event):void {
    frame++;
    if (frame == 72) {
      mic.framesPerPacket = 3;
      trace("speex 3");
    }
    if (frame == 144) {
      mic.framesPerPacket = 1;
      trace("speex 1");
    }
    if (frame == 216) {
      mic.setLoopBack(false);
      trace("off");
    }
  }
}
}
