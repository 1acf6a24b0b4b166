// qel: --frames 40 --input @DIR@/stagetext-filters-input.txt
// swf-version: 15
// What the user's typing keeps: the same characters typed into StageTexts
// whose restrict strings differ (ranges, carets, escapes, a hyphen with no
// start, an empty string, none), a maxChars below the text script code set
// (a deletion that still leaves too many is refused, a larger one passes),
// maxChars 0 (no limit), and a whole selection that typing replaces.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Rectangle;
import tevix.text.StageText;

public class StageTextFilters extends Sprite {
    public function StageTextFilters() {
        var restricts:Array = ["A-Z", "^0-9", "a-z^aeiou", "\\-0-9", "", null, "-c", "a-", "^"];
        var all:Array = [];
        var row:int = 0;
        for each (var r:String in restricts) {
            var st:StageText = new StageText();
            st.restrict = r;
            st.viewPort = new Rectangle(0, 30 * row++, 200, 25);
            st.stage = stage;
            all.push(st);
        }
        var limited:StageText = new StageText();
        limited.text = "abcde";
        limited.maxChars = 3;
        limited.viewPort = new Rectangle(0, 30 * row++, 200, 25);
        limited.stage = stage;
        var changes:Array = [];
        limited.addEventListener(Event.CHANGE, function (e:Event):void { changes.push(limited.text); });
        var whole:StageText = new StageText();
        whole.text = "old";
        whole.selectRange(0, 3);
        whole.viewPort = new Rectangle(0, 30 * row++, 200, 25);
        whole.stage = stage;
        var unlimited:StageText = new StageText();
        unlimited.text = "abc";
        unlimited.maxChars = 2;
        unlimited.maxChars = 0;
        unlimited.viewPort = new Rectangle(0, 30 * row++, 200, 25);
        unlimited.stage = stage;

        var frames:int = 0;
        addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            if (++frames != 38) return;
            for (var i:int = 0; i < restricts.length; ++i)
                trace("restrict " + (restricts[i] == null ? "null" : "'" + restricts[i] + "'") + " keeps '" +
                      all[i].text + "'");
            trace("maxChars 3 over 'abcde': changes " + changes.join(" ") + ", text '" + limited.text + "'");
            trace("whole selection replaced: '" + whole.text + "'");
            trace("maxChars " + unlimited.maxChars + " over 'abc' typed 'defg': '" + unlimited.text + "'");
        });
    }
}
}
