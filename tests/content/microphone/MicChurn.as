// qel: --frames 120 --mic tone:523 --audio wav:@OUT@/mix.wav
package {
import tevix.display.Sprite;
import tevix.events.ActivityEvent;
import tevix.events.Event;
import tevix.events.SampleDataEvent;
import tevix.media.Microphone;
import tevix.media.SoundTransform;
// Settings that change under a running capture every frame (rates and
// codecs that reopen the input, frames per packet, listeners and loopback
// coming and going, lookups making new script objects): the capture keeps
// delivering in the format last set, and the run ends cleanly.
public class MicChurn extends Sprite {
  private var mic:Microphone;
  private var frame:int = 0;
  private var got:int = 0;
  private static const CODECS:Array = ["nellymoser", "speex", "pcma", "pcmu"];
  private static const RATES:Array = [5, 8, 11, 16, 22, 44];
  public function MicChurn() {
    mic = Microphone.getMicrophone();
    mic.setSilenceLevel(0);
    addEventListener(Event.ENTER_FRAME, step);
  }
  private function samples(e:SampleDataEvent):void { got += e.data.length / 4; }
  private function step(e:Event):void {
    frame++;
    if (frame < 100) {
      mic.codec = CODECS[frame % 4];
      mic.rate = RATES[frame % 6];
      mic.framesPerPacket = frame % 9;
      mic.setLoopBack(frame % 3 != 0);
      if (frame % 2 == 0) mic.addEventListener(SampleDataEvent.SAMPLE_DATA, samples);
      else mic.removeEventListener(SampleDataEvent.SAMPLE_DATA, samples);
      mic.soundTransform = new SoundTransform((frame % 5) / 4);
      if (frame % 17 == 0) {
        mic = Microphone.getMicrophone(0);
        mic.setSilenceLevel(0);
      }
    }
    if (frame == 100) {
      mic.codec = "nellymoser";
      mic.rate = 11;
      mic.setLoopBack(true);
      mic.addEventListener(SampleDataEvent.SAMPLE_DATA, samples);
      got = 0;
    }
    if (frame == 119)
      trace("codec " + mic.codec + " rate " + mic.rate + " samples " + (got > 5000 ? "flow" : String(got)) +
            " level " + mic.activityLevel);
  }
}
}
