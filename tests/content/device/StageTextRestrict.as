// qel: --frames 75 --input @DIR@/stagetext-restrict-input.txt
// swf-version: 15
// Restrict patterns as the user types the same text into each StageText:
// ranges, a caret's exclusions, an escaped hyphen, empty (nothing) and null
// (everything), a range open to the left or right; maxChars under a longer
// script text refuses a deletion that stays too long and takes one that
// fits; a single-line view turns a tab into a space and has no selection.
package {
import tevix.display.Sprite;
import tevix.display.StageAlign;
import tevix.display.StageScaleMode;
import tevix.events.Event;
import tevix.geom.Rectangle;
import tevix.text.StageText;
public class StageTextRestrict extends Sprite {
    private var ts:Array = [];
    private var n:int = 0;
    public function StageTextRestrict() {
        stage.scaleMode = StageScaleMode.NO_SCALE;
        stage.align = StageAlign.TOP_LEFT;
        var rs:Array = ["A-Z", "^0-9", "a-z^aeiou", "\\-0-9", "", null, "-z", "a-"];
        for (var i:int = 0; i < rs.length; i++) {
            var t:StageText = new StageText();
            t.restrict = rs[i];
            t.stage = stage;
            t.viewPort = new Rectangle(0, i * 40, 300, 30);
            ts.push(t);
        }
        var m:StageText = new StageText();
        m.stage = stage; m.viewPort = new Rectangle(320, 0, 300, 30);
        m.text = "abcde"; m.maxChars = 3;
        ts.push(m);
        var s:StageText = new StageText();
        s.text = "a\tb"; trace("tab [" + s.text + "]");
        trace("sel", s.selectionAnchorIndex, s.selectionActiveIndex);
        s.selectRange(0, 3); trace("sel all", s.selectionAnchorIndex, s.selectionActiveIndex);
        s.selectRange(1, 2); trace("sel part", s.selectionAnchorIndex, s.selectionActiveIndex);
        addEventListener(Event.ENTER_FRAME, frame);
    }
    private function frame(e:Event):void {
        if (++n == 70) {
            for (var i:int = 0; i < ts.length; i++) trace(i, "[" + ts[i].text + "]");
            removeEventListener(Event.ENTER_FRAME, frame);
        }
    }
}
}
