// movie: built
// swf-version: 10
// The root's static texts through StaticText and TextSnapshot: "AB" over
// "BA" in one text at (5, 20) pixels (glyphs 11 pixels apart, 20 high), "AB"
// in a second one 100 pixels right, and one in a font the movie lacks (no
// text); text with and without line ends, the
// character under a point and the nearest one, and the glyphs of a range.
package {
import tevix.display.Sprite;
import tevix.display.StaticText;
import tevix.events.Event;
import tevix.text.TextSnapshot;

public class StaticSnapshot extends Sprite {
    public function StaticSnapshot() {
        addEventListener(Event.ENTER_FRAME, once);
    }

    private function once(e:Event):void {
        removeEventListener(Event.ENTER_FRAME, once);
        var texts:Array = [];
        for (var i:int = 0; i < numChildren; i++)
            if (getChildAt(i) is StaticText) texts.push("[" + escape(StaticText(getChildAt(i)).text) + "]");
        trace("static texts: " + texts.join(" "));
        var s:TextSnapshot = textSnapshot;
        trace("count " + s.charCount + " text " + s.getText(0, s.charCount) + " with ends " + escape(s.getText(0, s.charCount, true)));
        var points:Array = [[10, 15, 0], [20, 15, 0], [25, 35, 0], [110, 15, 0], [60, 15, 0], [60, 15, 30], [60, 15, 100000], [-500, -500, 10]];
        var hits:Array = [];
        for each (var p:Array in points) hits.push(s.hitTestTextNearPos(p[0], p[1], p[2]));
        trace("hits " + hits.join(" "));
        s.setSelected(1, 3, true);
        var runs:Array = s.getTextRunInfo(0, 5);
        trace("runs " + runs.length);
        for each (var r:Object in runs)
            trace("  " + r.indexInRun + " " + r.font + " " + r.color.toString(16) + " h " + r.height + " selected " + r.selected +
                  " matrix " + [r.matrix_a, r.matrix_b, r.matrix_c, r.matrix_d, r.matrix_tx, r.matrix_ty].join(",") +
                  " corners " + [r.corner0x, r.corner0y, r.corner2x, r.corner2y].join(","));
        trace("range 3..1 " + s.getTextRunInfo(3, 1).length + " empty " + new TextSnapshot().getTextRunInfo(0, 1).length +
              " hit " + new TextSnapshot().hitTestTextNearPos(10, 15));
    }
}
}
