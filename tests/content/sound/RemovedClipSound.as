// qel: --frames 12
// movie: built
package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.media.SoundTransform;
import tevix.system.System;
// A sound goes on when the timeline that started it goes, under the main
// timeline of its movie: a clip (with no name, so nothing holds it) starts
// it at the document's half volume and leaves the root timeline on the
// second frame, where only its own transform applies (full volume: it has
// no parent), until the collection of the fourth frame frees its timeline;
// from then on the document's half volume applies again (checked in its
// WAV).
public class RemovedClipSound extends MovieClip {
  public function RemovedClipSound() {
    soundTransform = new SoundTransform(0.5);
    var seen:Boolean = false;
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      if (currentFrame == 2) trace("frame 2 children " + numChildren);
      if (currentFrame != 4 || seen) return;
      seen = true;
      System.gc();
    });
  }
}
}
