// qel: --frames 400 --end-on-trace done --input @DIR@/RestrictTyping.input
package {
import tevix.display.Sprite;
import tevix.events.KeyboardEvent;
import tevix.text.TextField;

// Typed characters against restrict patterns: the keys a, -, m, 1, Z and
// z are typed into each field in turn. An escaped hyphen is a character of
// the set, an unescaped one a range; a letter whose other case is in the
// set comes in that case; a caret excludes; an empty pattern (SWF 9 on)
// takes nothing; script text passes every pattern.
public class RestrictTyping extends Sprite {
    private var fields:Array = [];
    private var at:int = 0;

    public function RestrictTyping() {
        var patterns:Array = ["a\\-z", "a-z", "A-Z", "^0-9", "", "\\-", null];
        for (var i:int = 0; i < patterns.length; i++) {
            var t:TextField = new TextField();
            t.type = "input";
            t.restrict = patterns[i];
            t.y = i * 20;
            t.height = 18;
            addChild(t);
            fields.push(t);
        }
        stage.focus = fields[0];
        // The last key of each round (z) moves on to the next field.
        stage.addEventListener(KeyboardEvent.KEY_UP, function (e:KeyboardEvent):void {
            if (e.keyCode != 90 || e.shiftKey) return;
            var f:TextField = fields[at];
            trace("restrict " + (f.restrict == null ? "null" : "[" + f.restrict + "]") + ": [" + f.text + "]");
            if (++at < fields.length) {
                stage.focus = fields[at];
                return;
            }
            f = fields[0];
            f.text = "-1Z";
            trace("script text through [" + f.restrict + "]: [" + f.text + "]");
            trace("done");
        });
    }
}
}
