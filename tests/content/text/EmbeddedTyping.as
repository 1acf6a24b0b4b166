// movie: built
// qel: --frames 60 --end-on-trace done --input @DIR@/EmbeddedTyping.input
package {
import tevix.text.Font;
public class TypedSq extends Font {}
}
package {
import tevix.display.Sprite;
import tevix.events.KeyboardEvent;
import tevix.text.TextField;
import tevix.text.TextFormat;

// Typing into an input field in an embedded font that has only A and B: a
// letter the font lacks comes in its other case when the font has that,
// and is dropped otherwise; text script sets is kept whole.
public class EmbeddedTyping extends Sprite {
    public function EmbeddedTyping() {
        var t:TextField = new TextField();
        t.type = "input";
        t.embedFonts = true;
        t.defaultTextFormat = new TextFormat("Sq", 13);
        addChild(t);
        stage.focus = t;
        stage.addEventListener(KeyboardEvent.KEY_UP, function (e:KeyboardEvent):void {
            if (e.keyCode != 67) return;
            trace("typed a b B c: [" + t.text + "]");
            t.text = "abc";
            trace("set by script: [" + t.text + "]");
            trace("done");
        });
    }
}
}
