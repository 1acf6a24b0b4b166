package {
import tevix.display.Sprite;
import tevix.events.*;
import tevix.text.*;

// An input field the test types into through the host program's timed
// input: it traces focus, what the textInput events carried, how many
// change events came, and the text when enter goes down.
public class text_Typing extends Sprite {
    private var field:TextField;
    private var inputs:String = "";
    private var changes:int = 0;

    public function text_Typing() {
        field = new TextField();
        field.type = "input";
        field.defaultTextFormat = new TextFormat("DejaVu Sans", 20);
        field.x = 10;
        field.y = 10;
        field.width = 300;
        field.height = 30;
        field.border = true;
        field.maxChars = 12;
        field.restrict = "a-z ";
        addChild(field);
        field.addEventListener(FocusEvent.FOCUS_IN, function(e:FocusEvent):void { trace("focusIn " + (e.target == field)); });
        field.addEventListener(TextEvent.TEXT_INPUT, function(e:TextEvent):void {
            inputs += "[" + e.text + "]";
            // x is refused by script.
            if (e.text == "x") e.preventDefault();
        });
        field.addEventListener(Event.CHANGE, function(e:Event):void { changes++; });
        addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {
            if (e.keyCode != 13) return;
            trace("text " + field.text + " length " + field.length);
            trace("caret " + field.caretIndex + " selection " + field.selectionBeginIndex + "-" + field.selectionEndIndex);
            trace("inputs " + inputs);
            trace("changes " + changes);
            trace("done");
        });
    }
}
}
