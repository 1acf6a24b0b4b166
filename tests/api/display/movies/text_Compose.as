package {
import tevix.display.Sprite;
import tevix.events.*;
import tevix.text.*;

// An input field that the host's input method composes into: shift traces
// the field's text and selection, enter what the textInput and change
// events carried, M moves the field.
public class text_Compose extends Sprite {
    private var field:TextField;
    private var inputs:String = "";
    private var changes:int = 0;

    public function text_Compose() {
        field = new TextField();
        field.type = "input";
        field.defaultTextFormat = new TextFormat("DejaVu Sans", 20);
        field.x = 10;
        field.y = 10;
        field.width = 300;
        field.height = 30;
        addChild(field);
        field.addEventListener(TextEvent.TEXT_INPUT, function(e:TextEvent):void {
            inputs += "[" + e.text + "]";
            if (e.text == "no") e.preventDefault();
        });
        field.addEventListener(Event.CHANGE, function(e:Event):void { changes++; });
        addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {
            // M moves the field: the host hears its new bounds.
            if (e.keyCode == 77)
                field.x += 5;
            if (e.keyCode == 16)
                trace(field.text + " " + field.selectionBeginIndex + "-" + field.selectionEndIndex);
            if (e.keyCode != 13) return;
            trace("inputs " + inputs + " changes " + changes);
            trace("done");
        });
    }
}
}
