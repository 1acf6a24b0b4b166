// qel: --frames 250 --audio wav:@OUT@/sine.wav
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.SampleDataEvent;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.utils.ByteArray;
// A dynamic sound: "sampleData" listeners write a 440 Hz sine, 4096 frames a
// call, for ten seconds, then fewer, which ends the sound. The positions the
// events carry run on without a gap; the channel completes once.
public class DynamicSound extends Sprite {
  private var calls:int = 0;
  private var expected:Number = 0;
  private var gaps:int = 0;
  public function DynamicSound() {
    var s:Sound = new Sound();
    s.addEventListener(SampleDataEvent.SAMPLE_DATA, fill);
    var ch:SoundChannel = s.play();
    trace("playing: " + (ch != null));
    ch.addEventListener(Event.SOUND_COMPLETE, function(e:Event):void {
      trace("complete after " + calls + " calls, gaps " + gaps + ", position " + Math.round(ch.position / 100) / 10 + " s");
    });
  }
  private function fill(e:SampleDataEvent):void {
    calls++;
    if (e.position != expected) gaps++;
    var frames:int = e.position + 4096 <= 441000 ? 4096 : 100;
    for (var i:int = 0; i < frames; i++) {
      var v:Number = 0.5 * Math.sin(2 * Math.PI * 440 * (e.position + i) / 44100);
      e.data.writeFloat(v);
      e.data.writeFloat(v);
    }
    expected = e.position + frames;
  }
}
}
