package {
import tevix.display.Sprite;
import tevix.events.*;
import tevix.text.*;

// Two input fields and a field with a web link. The first field's selection
// is set by script before it has focus; the test clicks into the second,
// goes back with shift tab, clicks inside the first one's selection and
// then on the link. The fields trace their selections on focus changes
// and presses; enter ends the run.
public class text_Focus extends Sprite {
    private function field(y:Number, type:String):TextField {
        var f:TextField = new TextField();
        f.type = type;
        f.defaultTextFormat = new TextFormat("DejaVu Sans", 20);
        f.x = 10;
        f.y = y;
        f.width = 300;
        f.height = 30;
        addChild(f);
        return f;
    }

    private function sel(f:TextField):String {
        return f.selectionBeginIndex + "-" + f.selectionEndIndex + " caret " + f.caretIndex;
    }

    public function text_Focus() {
        var a:TextField = field(10, "input");
        var b:TextField = field(60, "input");
        var c:TextField = field(110, "dynamic");
        a.name = "a";
        b.name = "b";
        a.text = "alpha beta";
        b.text = "other";
        c.htmlText = "<a href=\"http://example.com/page\" target=\"_blank\">web link</a>";
        a.setSelection(2, 5);
        for each (var f:TextField in [a, b]) {
            f.addEventListener(FocusEvent.FOCUS_IN, function(e:FocusEvent):void {
                trace(e.target.name + " focusIn " + sel(TextField(e.target)));
            });
            f.addEventListener(FocusEvent.FOCUS_OUT, function(e:FocusEvent):void {
                trace(e.target.name + " focusOut " + sel(TextField(e.target)));
            });
            f.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {
                trace(e.target.name + " down " + sel(TextField(e.target)));
            });
            f.addEventListener(MouseEvent.MOUSE_UP, function(e:MouseEvent):void {
                trace(e.target.name + " up " + sel(TextField(e.target)));
            });
        }
        c.addEventListener(TextEvent.LINK, function(e:TextEvent):void { trace("link event?"); });
        addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {
            if (e.keyCode == 13) trace("done");
        });
    }
}
}
