// movie: built
// qel: --frames 40 --end-on-trace done
package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.events.SecurityErrorEvent;

// A script-VM movie of three frames whose second imports from a legacy
// library beside it (movies.cpp): the two script worlds share no assets, so
// its loader information hears "securityError" 2125 naming both movies,
// once, and the timeline keeps waiting at the import (frame 1 on).
public class ScriptImportsLegacy extends MovieClip {
  private var frames:int;
  private var errors:int;

  public function ScriptImportsLegacy() {
    loaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
      if (++errors == 1)
        trace("securityError " + e.errorID + ": " + e.text.replace(/[a-z]+:[^ ]*\//g, ""));
    });
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (++frames < 30) return;
      trace("after 30 frames: frame " + currentFrame + ", errors " + errors);
      trace("done");
    });
  }
}
}
