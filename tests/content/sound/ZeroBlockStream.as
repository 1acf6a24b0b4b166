// movie: built
// qel: --frames 12 --audio wav:@OUT@/mix.wav
package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.utils.getTimer;
// A timeline whose stream head gives 0 samples a frame, with a block of
// sound in every frame: the stream does not pace it, so each tick shows
// the next frame (a pace of one frame per sample would race through them).
public class ZeroBlockStream extends MovieClip {
  private var seen:Array = [];
  private var ticks:Array = [];
  public function ZeroBlockStream() {
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      // Frames shown at one time would be played within one tick.
      const at:int = getTimer();
      if (ticks.indexOf(at) < 0) ticks.push(at);
      seen.push(currentFrame);
      if (seen.length == 10) trace("frames " + seen.join(" ") + " in " + ticks.length + " ticks");
    });
  }
}
}
