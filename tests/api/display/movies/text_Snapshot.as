package {
import tevix.display.Sprite;
import tevix.text.*;

// The test places two static texts on this timeline ("ab" over "c", and
// "Dab"): their text, and the container's text snapshot.
public class text_Snapshot extends Sprite {
    public function text_Snapshot() {
        var first:StaticText = getChildAt(0) as StaticText;
        var second:StaticText = getChildAt(1) as StaticText;
        trace("static " + lines(first.text) + " " + lines(second.text));
        try {
            new StaticText();
            trace("constructed");
        } catch (e:Error) {
            trace(e.name + " " + e.errorID);
        }
        var s:TextSnapshot = textSnapshot;
        trace("count " + s.charCount + " [" + s.getText(0, 6) + "] [" + s.getText(1, 3) + "] [" + s.getText(3, 1) + "]");
        trace("lines [" + lines(s.getText(1, 4, true)) + "]");
        trace("find " + s.findText(0, "dA", false) + " " + s.findText(0, "dA", true) + " " + s.findText(6, "a", true) + " " +
              s.findText(4, "a", true));
        s.setSelected(1, 4, true);
        trace("selected " + s.getSelected(0, 1) + " " + s.getSelected(0, 2) + " [" + s.getSelectedText(false) + "] [" +
              lines(s.getSelectedText(true)) + "]");
        try {
            s.findText(0, null, true);
        } catch (e:Error) {
            trace(e.name + " " + e.errorID);
        }
        trace("done");
    }

    private static function lines(t:String):String { return t == null ? "null" : t.split("\n").join("|"); }
}
}
