// qel: --frames 60 --input @DIR@/textfield-return-input.txt
// The soft keyboard's return key in a classic input field. In a single-line
// field, Enter goes down and up to the field, then the field loses the
// stage focus and the keyboard goes down as the user closed it
// ("softKeyboardDeactivate", userTriggered). In a multi-line field return
// is a new line: the focus and the keyboard stay.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.FocusEvent;
import tevix.events.KeyboardEvent;
import tevix.events.SoftKeyboardEvent;
import tevix.text.TextField;
import tevix.text.TextFieldType;

public class TextFieldReturnKey extends Sprite {
    public function TextFieldReturnKey() {
        field("single", 0, false);
        field("multi", 100, true);
    }

    private function name(o:Object):String {
        return o == null ? "null" : o is TextField ? TextField(o).name : "stage";
    }

    private function field(id:String, y:Number, multiline:Boolean):void {
        var f:TextField = new TextField();
        f.name = id;
        f.type = TextFieldType.INPUT;
        f.multiline = multiline;
        f.y = y;
        f.width = 200;
        f.height = 60;
        addChild(f);
        f.addEventListener(KeyboardEvent.KEY_DOWN, function (e:KeyboardEvent):void {
            trace(id + ": keyDown " + e.keyCode);
        });
        f.addEventListener(KeyboardEvent.KEY_UP, function (e:KeyboardEvent):void {
            trace(id + ": keyUp " + e.keyCode + ", focus " + name(stage.focus));
        });
        f.addEventListener(FocusEvent.FOCUS_IN, function (e:FocusEvent):void { trace(id + ": focusIn"); });
        f.addEventListener(FocusEvent.FOCUS_OUT, function (e:FocusEvent):void {
            trace(id + ": focusOut, related " + name(e.relatedObject));
        });
        f.addEventListener(Event.CHANGE, function (e:Event):void {
            trace(id + ": change " + JSON.stringify(f.text));
        });
        for each (var type:String in [SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATE, SoftKeyboardEvent.SOFT_KEYBOARD_DEACTIVATE])
            f.addEventListener(type, function (e:SoftKeyboardEvent):void {
                trace(id + ": " + e.type + " " + e.triggerType + ", focus " + name(stage.focus));
            });
    }
}
}
