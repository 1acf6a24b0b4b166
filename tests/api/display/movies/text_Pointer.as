package {
import tevix.display.Sprite;
import tevix.events.*;
import tevix.text.*;

// A selectable dynamic field the test points at: a drag selects, a double
// click takes a word, a click on an event: link is heard as a link event,
// and the caret moving past the visible lines scrolls with scroll events.
public class text_Pointer extends Sprite {
    private var field:TextField;

    public function text_Pointer() {
        field = new TextField();
        field.defaultTextFormat = new TextFormat("DejaVu Sans", 20);
        field.x = 10;
        field.y = 10;
        field.width = 300;
        field.height = 50;
        field.multiline = true;
        field.htmlText = "<p>alpha beta gamma</p><p><a href=\"event:hello\">click here</a></p>" +
                         "<p>three</p><p>four</p><p>five</p><p>six</p>";
        addChild(field);
        field.addEventListener(MouseEvent.MOUSE_UP, function(e:MouseEvent):void {
            trace("selection " + field.selectionBeginIndex + "-" + field.selectionEndIndex + " [" +
                  field.text.substring(field.selectionBeginIndex, field.selectionEndIndex) + "]");
        });
        field.addEventListener(TextEvent.LINK, function(e:TextEvent):void { trace("link " + e.text); });
        field.addEventListener(TextEvent.TEXT_INPUT, function(e:TextEvent):void { trace("textInput?"); });
        field.addEventListener(Event.SCROLL, function(e:Event):void { trace("scroll " + field.scrollV); });
        addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {
            if (e.keyCode != 13) return;
            trace("caret " + field.caretIndex + " line " + field.getLineIndexOfChar(field.caretIndex));
            field.scrollV = 1;
            trace("done");
        });
    }
}
}
