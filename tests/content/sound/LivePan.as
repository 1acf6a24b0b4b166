// qel: --frames 150 --mic tone:440
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Microphone;
import tevix.media.SoundMixer;
import tevix.media.SoundTransform;
// The microphone (Nellymoser, mono, on a queue of its own) played into the
// movie's output under the mix's transform and the microphone's own, one
// second each: none, the mix at half volume, the mix panned left, the
// microphone panned right, the microphone at a quarter; off at 5 s. Each
// line gives the transform heard (the two combined); check_live_pan.py
// hears both channels of the WAV mix against it.
public class LivePan extends Sprite {
  private var mic:Microphone;
  private var frame:int = 0;
  public function LivePan() {
    mic = Microphone.getMicrophone();
    mic.codec = "nellymoser";
    mic.setLoopBack(true);
    show(new SoundTransform(1));
    addEventListener(Event.ENTER_FRAME, step);
  }
  private function show(t:SoundTransform):void {
    trace("heard " + t.volume + " " + t.leftToLeft + " " + t.leftToRight + " " + t.rightToLeft + " " + t.rightToRight);
  }
  private function step(e:Event):void {
    frame++;
    if (frame == 24) { SoundMixer.soundTransform = new SoundTransform(0.5); show(SoundMixer.soundTransform); }
    if (frame == 48) { SoundMixer.soundTransform = new SoundTransform(1, -1); show(SoundMixer.soundTransform); }
    if (frame == 72) {
      SoundMixer.soundTransform = new SoundTransform(1);
      mic.soundTransform = new SoundTransform(1, 1);
      show(mic.soundTransform);
    }
    if (frame == 96) { mic.soundTransform = new SoundTransform(0.25); show(mic.soundTransform); }
    if (frame == 120) { mic.setLoopBack(false); trace("off"); }
  }
}
}
