// movie: built
// swf-version: 10
// The edges of a snapshot's ranges, searches and hit tests over the root's
// "AB" over "BA" and "AB" (text "ABBAAB"; the first "A" has its centre at
// (10.5, 14) pixels): findText outside the text, with an empty or a null
// text; ranges reversed, past the end and before the start; getSelected of
// begin = end examines the begin; the nearest character answered when it is
// at most maxDistance away (its magnitude; NaN: direct hits only) and at any
// distance from 32767 twips on.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.text.TextSnapshot;

public class SnapshotLimits extends Sprite {
    public function SnapshotLimits() {
        addEventListener(Event.ENTER_FRAME, once);
    }

    private function once(e:Event):void {
        removeEventListener(Event.ENTER_FRAME, once);
        var s:TextSnapshot = textSnapshot;
        var error:String = "none";
        try { s.findText(0, null, true); } catch (err:TypeError) { error = String(err.errorID); }
        trace("find: at the end " + s.findText(s.charCount, "B", true) + ", before the start " + s.findText(-1, "A", true) +
              ", last " + s.findText(5, "B", true) + ", empty " + s.findText(0, "", true) + ", any case " +
              s.findText(1, "ba", false) + ", null " + error);
        trace("text: 3 to 1 [" + s.getText(3, 1) + "], past the end [" + s.getText(10, 20) + "], before the start [" +
              s.getText(-5, 2) + "], across objects [" + escape(s.getText(2, 5, true)) + "]");
        s.setSelected(3, 4, true);
        trace("selected: 3..3 " + s.getSelected(3, 3) + ", 4..4 " + s.getSelected(4, 4) + ", 2..3 " + s.getSelected(2, 3) +
              ", 4..2 " + s.getSelected(4, 2) + " [" + s.getSelectedText() + "]");
        var cases:Array = [[10.5, -16, 30], [10.5, -16, 29.9], [10.5, -16, -30], [10.5, -16, NaN], [10.5, -16, 0],
                           [-1500, 14, 2000], [-1480, -1480, 5000], [-1480, -1480, 40000], [-1480, -1480, 1000]];
        var hits:Array = [];
        for each (var c:Array in cases) hits.push(s.hitTestTextNearPos(c[0], c[1], c[2]));
        trace("nearest: " + hits.join(" "));
    }
}
}
