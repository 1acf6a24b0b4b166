package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Microphone;
// Talk spurts after silences of different lengths, played into the movie's
// own sound output: the microphone (a WAV of 0.6 s spurts of a tone after
// silences of different lengths, see check_spurt_gaps.py) goes quiet
// 0.1 s into each silence and sends nothing until the next spurt. It is
// coded as Speex in packets of three frames (60 ms), of two (40 ms) from
// frame 120 (5 s), then as mu-law in packets of two (20 ms) from frame 240
// (10 s), of one (10 ms) from frame 360 (15 s), and off from frame 480
// (20 s); each change opens the input again and its file starts over.
public class MicSpurtGaps extends Sprite {
  private var mic:Microphone;
  private var frame:int = 0;
  public function MicSpurtGaps() {
    mic = Microphone.getMicrophone();
    mic.codec = "speex";
    mic.framesPerPacket = 3;
    mic.setSilenceLevel(10, 100);
    mic.setLoopBack(true);
    trace("speex 3");
    addEventListener(Event.ENTER_FRAME, step);
  }
  private function step(e:Event):void {
    frame++;
    if (frame == 120) {
      mic.framesPerPacket = 2;
      trace("speex 2");
    }
    if (frame == 240) {
      mic.codec = "pcmu";
      mic.framesPerPacket = 2;
      trace("pcmu");
    }
    if (frame == 360) {
      mic.framesPerPacket = 1;
      trace("pcmu 1");
    }
    if (frame == 480) {
      mic.setLoopBack(false);
      trace("off");
    }
  }
}
}
