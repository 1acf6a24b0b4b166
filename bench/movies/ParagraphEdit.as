package {
import tevix.display.Sprite;
import tevix.text.engine.*;
import tevix.utils.getTimer;

// The 10,000-word paragraph of the content tests at 400 px: one word is
// replaced, then the lines are made again from the first invalid one, the
// way an editor does it; edits near the middle and near the end, and for
// comparison the whole paragraph broken again after an edit. Run on the real
// clock: the figures are traced as "name value" lines (milliseconds).
public class ParagraphEdit extends Sprite {
    private static function words(n:int):String {
        var seed:uint = 12345;
        var letters:String = "abcdefghijklmnopqrstuvwxyz";
        var out:Array = [];
        for (var i:int = 0; i < n; i++) {
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
            var len:int = 1 + seed % 9;
            var w:String = "";
            for (var k:int = 0; k < len; k++) {
                seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
                w += letters.charAt(seed % 26);
            }
            out.push(w);
        }
        return out.join(" ");
    }

    private var m_block:TextBlock;
    private var m_element:TextElement;
    private var m_made:int = 0;

    private function makeFrom(l:TextLine):void {
        while ((l = m_block.createTextLine(l, 400)) != null) m_made++;
    }
    // Replaces the word at about fraction f of the text by a longer one.
    private function edit(f:Number, n:int):void {
        var t:String = m_element.rawText;
        var at:int = t.indexOf(" ", int(t.length * f)) + 1;
        var end:int = t.indexOf(" ", at);
        m_element.replaceText(at, end, "edited" + n);
    }
    private function rebreak():void {
        var bad:TextLine = m_block.firstInvalidLine;
        var prev:TextLine = bad.previousLine;
        m_block.releaseLines(bad, m_block.lastLine);
        makeFrom(prev);
    }
    private function check(label:String):void {
        var covered:int = 0, n:int = 0;
        var ok:Boolean = true;
        for (var l:TextLine = m_block.firstLine; l != null; l = l.nextLine, n++) {
            ok = ok && l.validity == "valid" && l.textWidth <= 400 && l.textBlockBeginIndex == covered;
            covered += l.rawTextLength;
        }
        trace("check_" + label + " " + (ok && covered == m_element.rawText.length ? 1 : 0) + " lines " + n);
    }

    public function ParagraphEdit() {
        m_element = new TextElement(words(10000), new ElementFormat(new FontDescription("DejaVu Sans"), 12));
        m_block = new TextBlock(m_element);
        var t0:int = getTimer();
        makeFrom(null);
        trace("all_lines_ms " + (getTimer() - t0));
        const EDITS:int = 10;
        var places:Array = [["middle", 0.5], ["end", 0.97]];
        for (var p:int = 0; p < places.length; p++) {
            m_made = 0;
            t0 = getTimer();
            for (var i:int = 0; i < EDITS; i++) {
                edit(places[p][1], i);
                rebreak();
            }
            trace("edit_" + places[p][0] + "_ms " + (getTimer() - t0) / EDITS);
            trace("edit_" + places[p][0] + "_lines " + m_made / EDITS);
            check(places[p][0]);
        }
        m_made = 0;
        t0 = getTimer();
        for (i = 0; i < EDITS; i++) {
            edit(0.97, i);
            m_block.releaseLines(m_block.firstLine, m_block.lastLine);
            makeFrom(null);
        }
        trace("edit_whole_ms " + (getTimer() - t0) / EDITS);
        check("whole");
    }
}
}
