// qel: --frames 40 --input @DIR@/FocusSelection.input
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.TextEvent;
import tevix.text.TextField;

// A focus given by script (here before the first frame) makes keys edit
// the field, and the selection getters report the edit's selection: "z"
// typed over the script's selection 3..4 leaves the caret at 4, a right
// arrow moves it to 5. Cut (Control+X) in a password field is refused:
// nothing is removed and no textInput event is sent for the X; a plain
// letter typed there is one textInput.
public class FocusSelection extends Sprite {
    private function report(what:String, t:TextField):void {
        trace(what + ": [" + t.text + "] " + t.selectionBeginIndex + "," + t.selectionEndIndex + " caret " + t.caretIndex);
    }

    public function FocusSelection() {
        var t:TextField = new TextField();
        t.type = "input";
        t.text = "abcdefgh";
        addChild(t);
        t.setSelection(3, 4);
        stage.focus = t;
        report("focused", t);
        var p:TextField = new TextField();
        p.type = "input";
        p.displayAsPassword = true;
        p.text = "secret";
        p.y = 40;
        addChild(p);
        p.addEventListener(TextEvent.TEXT_INPUT, function (e:TextEvent):void { trace("password textInput [" + e.text + "]"); });
        var frames:int = 0;
        addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            frames++;
            if (frames == 8) report("after z", t);
            if (frames == 14) {
                report("after right", t);
                stage.focus = p;
                p.setSelection(0, 6);
            }
            if (frames == 24) report("password after control x, then q", p);
        });
    }
}
}
