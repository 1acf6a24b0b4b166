// movie: built
// qel: --frames 30 --end-on-trace done
// A field the timeline placed, whose HTML text holds an img tag. Run from a
// file (application content) the tag is dropped with its placeholder; run
// as remote content (loaded from the loopback HTTP peer by TextImages, see
// PlacedImages.trace) the field makes the image's loader as script fields do.
package {
import tevix.display.DisplayObject;
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.text.TextField;

public class PlacedImages extends Sprite {
    private var frame:int = 0;

    public function PlacedImages() {
        addEventListener(Event.ENTER_FRAME, step);
    }

    private function step(e:Event):void {
        frame++;
        if (frame != 1 && frame != 20) return;
        var f:TextField = getChildByName("field") as TextField;
        var o:DisplayObject = f.getImageReference("p");
        var image:String = "null";
        if (o != null) {
            var l:Loader = o as Loader;
            image = (l != null ? "Loader" : "other") + " " + o.name + " at " + o.x + "," + o.y +
                    (l != null && l.content != null ? " content " + l.content.width + "x" + l.content.height : "");
        }
        trace("frame " + frame + ": [" + f.text + "] length " + f.length + ", image " + image +
              ", change listener " + f.hasEventListener("change"));
        if (frame == 20) trace("done");
    }
}
}
