// movie: built
// qel: --frames 8
package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.text.StaticText;
import tevix.text.TextField;

// Text in a movie font the GPU frame tests draw in cpu and gpu mode: static
// text of several sizes (one 300 pixels high), moving by parts of a pixel,
// under colour transforms (one adding to alpha), turned, stretched, too
// large for glyph images and drawn through the distance field (advanced
// anti-aliasing), and embedded-font text fields upright, under
// colour transforms, turned and stretched.
// Each frame traces what the timeline holds.
public class GpuGlyphs extends MovieClip {
    private var frame:int = 0;

    public function GpuGlyphs() {
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        ++frame;
        var statics:int = 0, fields:Array = [];
        for (var i:int = 0; i < numChildren; i++) {
            var c:Object = getChildAt(i);
            if (c is StaticText)
                statics++;
            else if (c is TextField)
                fields.push(TextField(c).text + "/" + TextField(c).embedFonts);
        }
        trace(frame + ": " + statics + " static texts, fields " + fields.join(" "));
    }
}
}
