// qel: --frames 3
// swf-version: 15
// A StageText's defaults, each property's accepted values and errors, the
// viewport checks, the snapshot's size checks, the stage and dispose.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Rectangle;
import tevix.text.AutoCapitalize;
import tevix.text.ReturnKeyLabel;
import tevix.text.SoftKeyboardType;
import tevix.text.StageText;
import tevix.text.StageTextInitOptions;

public class StageTextMembers extends Sprite {
    private function attempt(what:String, f:Function):void {
        try {
            var r:* = f();
            trace(what + ": " + r);
        } catch (e:Error) {
            trace(what + ": " + e.name + " " + e.errorID);
        }
    }

    public function StageTextMembers() {
        var st:StageText = new StageText();
        trace("defaults: multiline " + st.multiline + ", editable " + st.editable + ", fontSize " + st.fontSize +
              ", locale " + st.locale + ", fontWeight " + st.fontWeight + ", fontPosture " + st.fontPosture +
              ", textAlign " + st.textAlign + ", softKeyboardType " + st.softKeyboardType + ", autoCapitalize " +
              st.autoCapitalize + ", returnKeyLabel " + st.returnKeyLabel + ", color " + st.color + ", maxChars " +
              st.maxChars + ", restrict " + st.restrict + ", viewPort " + st.viewPort + ", visible " + st.visible +
              ", text '" + st.text + "', fontFamily " + st.fontFamily + ", autoCorrect " + st.autoCorrect +
              ", displayAsPassword " + st.displayAsPassword + ", stage " + st.stage + ", selection " +
              st.selectionAnchorIndex + " " + st.selectionActiveIndex);
        trace("constants: " + [ReturnKeyLabel.DEFAULT, ReturnKeyLabel.DONE, ReturnKeyLabel.GO, ReturnKeyLabel.NEXT,
                               ReturnKeyLabel.SEARCH] + " / " + [SoftKeyboardType.DEFAULT, SoftKeyboardType.PUNCTUATION,
                               SoftKeyboardType.URL, SoftKeyboardType.NUMBER, SoftKeyboardType.CONTACT,
                               SoftKeyboardType.EMAIL] + " / " + [AutoCapitalize.NONE, AutoCapitalize.WORD,
                               AutoCapitalize.SENTENCE, AutoCapitalize.ALL]);
        trace("multiline option: " + new StageText(new StageTextInitOptions(true)).multiline + " " +
              new StageTextInitOptions().multiline);

        // Property, values tried in order (each read back after it).
        var table:Array = [
            ["fontWeight", "bold", "normal", "Bold", null],
            ["fontPosture", "italic", "normal", "Italic", null],
            ["returnKeyLabel", "done", "go", "next", "search", "default", "Done", null],
            ["textAlign", "left", "right", "center", "justify", "end", "start", "middle", null],
            ["softKeyboardType", "punctuation", "url", "number", "contact", "email", "default", "phone", null],
            ["autoCapitalize", "word", "sentence", "all", "none", "ALL", null],
            ["color", 0x123456, 0xFF00FF00, -1],
            ["fontSize", 30, 0, -4],
            ["maxChars", 5, 0],
            ["restrict", "a-z", "", null],
            ["fontFamily", "_serif", "", null],
            ["locale", "fr-FR", null],
            ["text", "a\tb", "x", null],
            ["visible", false, true],
            ["editable", false, true],
            ["autoCorrect", true, false],
            ["displayAsPassword", true, false]];
        for each (var row:Array in table) {
            var name:String = row[0];
            var out:Array = [];
            for (var i:int = 1; i < row.length; ++i) {
                try {
                    st[name] = row[i];
                    out.push(String(row[i]) + "->" + st[name]);
                } catch (e:Error) {
                    out.push(String(row[i]) + "->" + e.name + " " + e.errorID + " (" + st[name] + ")");
                }
            }
            trace(name + ": " + out.join(", "));
        }

        var completes:int = 0;
        st.addEventListener(Event.COMPLETE, function (e:Event):void { ++completes; });
        var rects:Array = [null, new Rectangle(NaN, 0, 10, 10), new Rectangle(0, 0, Infinity, 10),
                           new Rectangle(8000, 0, 200, 10), new Rectangle(-8193, 0, 10, 10),
                           new Rectangle(0, 8191, 0, 1), new Rectangle(0, 0, -1, 10), new Rectangle(0, 0, 10, -1),
                           new Rectangle(10.7, 20.2, 100.5, 30), new Rectangle(10.7, 20.2, 100.5, 30),
                           new Rectangle(-8192, -8192, 16383, 16383)];
        for each (var r:Rectangle in rects)
            attempt("viewPort = " + r, function ():* { st.viewPort = r; return st.viewPort; });
        trace("complete off stage: " + completes);
        st.viewPort = new Rectangle(10, 20, 100, 30);
        st.stage = stage;
        trace("on stage: " + (st.stage == stage) + ", complete " + completes);
        st.stage = stage;
        trace("same stage again: complete " + completes);
        st.viewPort = new Rectangle(10, 20, 100, 30);
        trace("same viewport: complete " + completes);
        st.viewPort = new Rectangle(10, 20, 120, 30);
        trace("new viewport: complete " + completes);

        attempt("draw null", function ():* { st.drawViewPortToBitmapData(null); return "drawn"; });
        attempt("draw 121x30", function ():* { st.drawViewPortToBitmapData(new BitmapData(121, 30)); return "drawn"; });
        attempt("draw 120x31", function ():* { st.drawViewPortToBitmapData(new BitmapData(120, 31)); return "drawn"; });
        st.text = "Hello";
        st.fontSize = 20;
        st.color = 0x000000;
        var bd:BitmapData = new BitmapData(120, 30, false, 0xFFFFFF);
        attempt("draw 120x30", function ():* { st.drawViewPortToBitmapData(bd); return "drawn"; });
        var dark:int = 0;
        for (var y:int = 0; y < 30; ++y)
            for (var x:int = 0; x < 120; ++x)
                if ((bd.getPixel(x, y) & 0xFF) < 0x80) ++dark;
        trace("dark pixels drawn: " + (dark > 20));

        trace("selectRange(0, 5) single line: " + st.selectionAnchorIndex + " " + st.selectionActiveIndex);
        st.selectRange(0, 5);
        var ml:StageText = new StageText(new StageTextInitOptions(true));
        ml.text = "one\ttwo";
        ml.selectRange(9, 2);
        trace("multiline text '" + ml.text + "' selectRange(9, 2): " + ml.selectionAnchorIndex + " " +
              ml.selectionActiveIndex);

        st.stage = null;
        trace("off stage: " + st.stage + " " + numChildren);
        st.dispose();
        var members:Array = ["text", "editable", "fontSize", "color", "fontWeight", "textAlign", "visible",
                             "locale", "restrict", "selectionActiveIndex"];
        var after:Array = [];
        for each (var m:String in members) {
            try {
                after.push(m + " " + st[m]);
            } catch (e:Error) {
                after.push(m + " " + e.errorID);
            }
        }
        trace("after dispose: " + after.join(", "));
        attempt("stage after dispose", function ():* { return st.stage; });
        attempt("stage = stage after dispose", function ():* { st.stage = stage; return "set"; });
        attempt("viewPort after dispose", function ():* { return st.viewPort; });
        attempt("viewPort = after dispose", function ():* { st.viewPort = new Rectangle(); return "set"; });
        attempt("multiline after dispose", function ():* { return st.multiline; });
        attempt("assignFocus after dispose", function ():* { st.assignFocus(); return "done"; });
        attempt("selectRange after dispose", function ():* { st.selectRange(0, 0); return "done"; });
        attempt("draw null after dispose", function ():* { st.drawViewPortToBitmapData(null); return "drawn"; });
        attempt("draw after dispose", function ():* { st.drawViewPortToBitmapData(bd); return "drawn"; });
        attempt("dispose again", function ():* { st.dispose(); return "done"; });
    }
}
}
