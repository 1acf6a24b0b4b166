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
// WAV). Script holds the removed clip until just before that collection, so
// that a collection the player starts on its own in between (its timing
// follows the heap's size) cannot free the timeline earlier.
public class RemovedClipSound extends MovieClip {
  public function RemovedClipSound() {
    soundTransform = new SoundTransform(0.5);
    var seen:Boolean = false;
    var held:Object = null;
    addEventListener(Event.REMOVED, function (e:Event):void { held = e.target; });
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      if (currentFrame == 2) trace("frame 2 children " + numChildren);
      if (currentFrame != 4 || seen) return;
      seen = true;
      held = null;
      System.gc();
    });
  }
}
}
