// movie: built
// qel: --frames 60 --end-on-trace done
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLRequest;

// A legacy movie a Loader loads plays its own timeline (its content is an
// AVM1Movie, which has no timeline of its own to script): three frames,
// each adding a 4 x 4 square 20 pixels further right, so over a few frames
// its width is 4, 24 and 44 (looping back to 4).
public class LegacyTimeline extends Sprite {
  private var loader:Loader = new Loader();
  private var widths:Array = [];

  public function LegacyTimeline() {
    addChild(loader);
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      addEventListener(Event.ENTER_FRAME, look);
    });
    loader.load(new URLRequest("three-frames.swf"));
  }

  private function look(e:Event):void {
    if (widths.indexOf(loader.width) < 0) widths.push(loader.width);
    if (++frames == 12) {
      removeEventListener(Event.ENTER_FRAME, look);
      widths.sort(Array.NUMERIC);
      trace("widths seen: " + widths.join(", "));
      trace("done");
    }
  }
  private var frames:int;
}
}
