package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Microphone;
// The microphone played into the movie's own sound output as Nellymoser at
// 8 kHz while every frame keeps the host busy for 60 ms of real time (more
// than a frame's time: the player falls ever further behind the real
// clock), for 11 s (264 frames); then at 11 kHz, which starts the sound
// afresh: it buffers the delay its estimator proposes before it plays, and
// off from frame 312 (13 s). check_busy_frames.py measures that wait in the
// mix.
public class MicBusyFrames extends Sprite {
  private var mic:Microphone;
  private var frame:int = 0;
  public function MicBusyFrames() {
    mic = Microphone.getMicrophone();
    mic.rate = 8;
    mic.setLoopBack(true);
    trace("nellymoser " + mic.rate);
    addEventListener(Event.ENTER_FRAME, step);
  }
  private function step(e:Event):void {
    frame++;
    if (frame < 264) {
      var until:Number = new Date().time + 60;
      while (new Date().time < until) {}
    }
    if (frame == 264) {
      mic.rate = 11;
      trace("nellymoser " + mic.rate);
    }
    if (frame == 312) {
      mic.setLoopBack(false);
      trace("off");
    }
  }
}
}
