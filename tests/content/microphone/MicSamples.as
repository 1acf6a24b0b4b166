package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.SampleDataEvent;
import tevix.media.Microphone;
import tevix.utils.ByteArray;
// Traces every "sampleData" event of the microphone at three rates in turn
// (8, 44 and 11 kHz; a change of rate reopens the input, which starts the
// host's file again and the positions from 0): "rate R" when the rate is
// set, then "at POSITION: S,S,..." with each float sample times 32768.
// check_samples.py compares them with ffmpeg's resampling of the file.
public class MicSamples extends Sprite {
  private var mic:Microphone;
  private var frame:int = 0;
  public function MicSamples() {
    mic = Microphone.getMicrophone();
    // Never silent: every buffer reaches the listeners.
    mic.setSilenceLevel(0);
    mic.rate = 8;
    trace("rate " + mic.rate);
    mic.addEventListener(SampleDataEvent.SAMPLE_DATA, samples);
    addEventListener(Event.ENTER_FRAME, step);
  }
  private function samples(e:SampleDataEvent):void {
    var d:ByteArray = e.data;
    var out:Array = [];
    var low:Number = 1, high:Number = -1;
    while (d.bytesAvailable >= 4) {
      var v:Number = d.readFloat();
      if (v < low) low = v;
      if (v > high) high = v;
      out.push(Math.round(v * 32768));
    }
    if (low < -1 || high > 1) trace("out of range " + low + " " + high);
    trace("at " + e.position + ": " + out.join(","));
  }
  private function step(e:Event):void {
    frame++;
    if (frame == 48) { mic.rate = 44; trace("rate " + mic.rate); }
    if (frame == 96) { mic.rate = 11; trace("rate " + mic.rate); }
    if (frame == 144) {
      mic.removeEventListener(SampleDataEvent.SAMPLE_DATA, samples);
      trace("done");
    }
  }
}
}
