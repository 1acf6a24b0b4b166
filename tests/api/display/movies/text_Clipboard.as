package {
import tevix.display.Sprite;
import tevix.events.*;
import tevix.text.*;

// An input field the test copies, cuts and pastes in through the host
// program's timed input (control with A, C, X and V; paste lines fill the
// host clipboard): F2 traces the field and what its textInput events
// carried (not enter: it ends a single-line field's editing), escape ends
// the run. Pasted "nope" is refused by script.
public class text_Clipboard extends Sprite {
    private var field:TextField;
    private var inputs:String = "";
    private var changes:int = 0;

    public function text_Clipboard() {
        field = new TextField();
        field.type = "input";
        field.defaultTextFormat = new TextFormat("DejaVu Sans", 20);
        field.x = 10;
        field.y = 10;
        field.width = 300;
        field.height = 30;
        field.maxChars = 12;
        field.restrict = "a-z ";
        field.text = "copy me";
        addChild(field);
        field.addEventListener(TextEvent.TEXT_INPUT, function(e:TextEvent):void {
            inputs += "[" + e.text + "]";
            if (e.text == "nope") e.preventDefault();
        });
        field.addEventListener(Event.CHANGE, function(e:Event):void { changes++; });
        addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {
            if (e.keyCode == 113) {
                trace("text [" + field.text + "] caret " + field.caretIndex + " inputs " + inputs + " changes " + changes);
                inputs = "";
            } else if (e.keyCode == 27) {
                trace("done");
            }
        });
    }
}
}
