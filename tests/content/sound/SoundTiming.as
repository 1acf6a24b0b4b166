// qel: --frames 12
// movie: built
package {
import tevix.display.MovieClip;
// The timeline's second frame starts a sound on the left, its third one on
// the right, and its fourth stops the left one. Each start and the stop is
// heard from the first mixing buffer after the time of its frame, never
// before (checked in its WAV).
public class SoundTiming extends MovieClip {
  public function SoundTiming() {
    trace("sounds on the timeline");
  }
}
}
