// movie: built
// swf-version: 10
// A clip's snapshot over its static texts and a text field made from static
// text: the runs in tab order (the field without tabIndex, then "AB" over
// "BA" with tabIndex 1, then "AB" with 2), a selection that the static texts
// draw in the select colour, a new snapshot clearing it, and a snapshot
// whose clip left the stage answering nothing until it is back.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.ColorTransform;
import tevix.text.TextSnapshot;

public class StaticSelection extends Sprite {
    public var clip:Sprite; // the timeline's "clip"
    public function StaticSelection() {
        addEventListener(Event.ENTER_FRAME, once);
    }

    // Pixels of the clip drawn: inside the layout box of a character but
    // above its glyph (the highlight shows there), as ARGB hex.
    private static const POINTS:Array = [
        [10, 56],  // "A" of the first line of "AB"/"BA" (index 2)
        [21, 56],  // its "B" (3)
        [10, 76],  // "B" of its second line (4)
        [10, 6],   // "A" of the lone "AB" (6)
    ];

    private function pixels(clip:Sprite):String {
        var b:BitmapData = new BitmapData(200, 100, true, 0);
        b.draw(clip);
        var out:Array = [];
        for each (var p:Array in POINTS) out.push(b.getPixel32(p[0], p[1]).toString(16));
        return out.join(" ");
    }

    private function once(e:Event):void {
        removeEventListener(Event.ENTER_FRAME, once);
        var clip:Sprite = Sprite(getChildByName("clip"));
        var s:TextSnapshot = clip.textSnapshot;
        trace("count " + s.charCount + " text " + s.getText(0, s.charCount) + " with ends " +
              escape(s.getText(0, s.charCount, true)));
        trace("find " + [s.findText(0, "xy", false), s.findText(0, "BA", true), s.findText(0, "AB", true),
                         s.findText(3, "AB", true)].join(" "));
        // Hits answer indexes of the same order: the lone "AB" is 6 and 7.
        trace("hits " + [s.hitTestTextNearPos(10, 15), s.hitTestTextNearPos(21, 65), s.hitTestTextNearPos(110, 10)].join(" "));
        trace("nothing selected: " + pixels(clip));

        s.setSelected(2, 3, true);
        trace("index 2 in the default colour: " + pixels(clip) + " selected " + s.getSelected(0, 8) +
              " " + s.getSelected(3, 8));
        s.setSelectColor(0xff0000);
        trace("in red: " + pixels(clip));
        s.setSelected(2, 6, true);
        s.setSelected(0, 2, true); // the field has no selection
        trace("2 to 5: " + pixels(clip) + " text [" + escape(s.getSelectedText(false)) + "] with ends [" +
              escape(s.getSelectedText(true)) + "] " + s.getSelected(0, 2) + " " + s.getSelected(6, 8));
        // The highlight keeps its colour under the text's colour transform.
        clip.getChildAt(1).transform.colorTransform = new ColorTransform(0, 0, 0, 1, 0, 0, 255, 0);
        var drawn:BitmapData = new BitmapData(200, 100, true, 0);
        drawn.draw(clip);
        trace("under a blue transform: " + pixels(clip) + " glyph " + drawn.getPixel32(10, 65).toString(16));
        clip.getChildAt(1).transform.colorTransform = new ColorTransform();
        var runs:Array = s.getTextRunInfo(0, 8);
        var seen:Array = [];
        for each (var r:Object in runs) seen.push(r.indexInRun + (r.selected ? "*" : ""));
        trace("runs " + seen.join(" "));
        s.setSelected(3, 5, false);
        trace("3 and 4 unselected: " + pixels(clip) + " [" + s.getSelectedText() + "]");

        var again:TextSnapshot = clip.textSnapshot;
        trace("a new snapshot clears it: " + pixels(clip) + " " + s.getSelected(0, 8) + " " + again.getSelected(0, 8));

        removeChild(clip);
        trace("removed: count " + s.charCount + " [" + s.getText(0, 8) + "] " + s.hitTestTextNearPos(10, 15) + " " +
              s.getTextRunInfo(0, 8) + " " + s.getSelected(0, 8) + " [" + s.getSelectedText() + "]");
        s.setSelected(6, 8, true);
        addChild(clip);
        trace("back: [" + s.getText(0, 8) + "] " + s.hitTestTextNearPos(10, 15) + " " + s.getTextRunInfo(0, 8).length +
              " " + s.getSelected(0, 8));
        s.setSelected(6, 8, true);
        trace("selected again: " + pixels(clip));
    }
}
}
