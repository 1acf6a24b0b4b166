// qel: --frames 8
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.SampleDataEvent;
import tevix.media.Sound;
import tevix.media.SoundChannel;
// A dynamic sound buffers from its first play until a listener gives it
// samples, and one that never gets any buffers on. play(startTime) starts
// it there: the channel's position begins at the start time, and the
// requests after the first (which comes as it starts) count from it.
public class DynamicStart extends Sprite {
  private var channel:SoundChannel;
  private var requests:int = 0;
  public function DynamicStart() {
    var s:Sound = new Sound();
    trace("before play buffering " + s.isBuffering);
    s.addEventListener(SampleDataEvent.SAMPLE_DATA, function(e:SampleDataEvent):void {
      requests++;
      if (requests > 3) return;
      trace("request " + requests + " at " + e.position + " buffering " + s.isBuffering);
      for (var i:int = 0; i < 2048 * 2; i++) e.data.writeFloat(0);
    });
    channel = s.play(1000);
    trace("after play buffering " + s.isBuffering + ", position " + channel.position);
    var silent:Sound = new Sound();
    silent.addEventListener(SampleDataEvent.SAMPLE_DATA, function(e:SampleDataEvent):void {});
    silent.play();
    trace("nothing given: buffering " + silent.isBuffering);
    var plain:Sound = new Sound();
    plain.addEventListener(SampleDataEvent.SAMPLE_DATA, function(e:SampleDataEvent):void {
      if (e.position == 0) for (var i:int = 0; i < 2048 * 2; i++) e.data.writeFloat(0);
    });
    trace("plain at " + plain.play().position);
  }
}
}
