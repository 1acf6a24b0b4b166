package {
import tevix.display.DisplayObject;
import tevix.display.InteractiveObject;
import tevix.display.Sprite;
import tevix.display.Stage;
import tevix.events.*;
import tevix.geom.Rectangle;
import tevix.text.*;

// The soft keyboard: a tap into an input field raises it (the stage pans so
// the field stays above it) and a tap elsewhere lowers it; a sprite that
// needs the keyboard asks for it by script, with and without an area of
// interest; the user closes it; a listener prevents it. Every keyboard
// event is traced with its target, related object, trigger and the
// stage's keyboard rectangle; clicks with their point and the focus.
public class input_SoftKeyboard extends Sprite {
    private var field:TextField;
    private var pad:Sprite;
    private var low:Sprite;
    private var pads:int = 0;
    private var refuse:Boolean = false;

    public function input_SoftKeyboard() {
        name = "doc";
        field = new TextField();
        field.name = "field";
        field.type = TextFieldType.INPUT;
        field.x = 20;
        field.y = 300;
        field.width = 200;
        field.height = 30;
        addChild(field);
        pad = box("pad", 300, 20);
        low = box("low", 300, 340);
        pad.needsSoftKeyboard = true;
        field.needsSoftKeyboard = true;
        trace("stage " + stage.stageWidth + "x" + stage.stageHeight + " rect " + rect());
        trace("needs: field " + field.needsSoftKeyboard + " pad " + pad.needsSoftKeyboard + " low " +
              low.needsSoftKeyboard);
        trace("same rect object: " + (stage.softKeyboardRect === stage.softKeyboardRect));
        for each (var t:String in [SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATING, SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATE,
                                   SoftKeyboardEvent.SOFT_KEYBOARD_DEACTIVATE])
            stage.addEventListener(t, keyboard);
        stage.addEventListener(MouseEvent.CLICK, clicked);
    }

    private function box(n:String, x:Number, y:Number):Sprite {
        var s:Sprite = new Sprite();
        s.name = n;
        s.graphics.beginFill(0x808080);
        s.graphics.drawRect(0, 0, 100, 50);
        s.graphics.endFill();
        s.x = x;
        s.y = y;
        addChild(s);
        return s;
    }

    private static function nameOf(o:Object):String {
        return o == null ? "null" : o is Stage ? "stage" : DisplayObject(o).name;
    }

    private function rect():String {
        var r:Rectangle = stage.softKeyboardRect;
        return r.x + "," + r.y + "," + r.width + "," + r.height;
    }

    private function keyboard(e:SoftKeyboardEvent):void {
        trace(e.type + " at " + nameOf(e.target) + " related " + nameOf(e.relatedObject) + " " + e.triggerType +
              (e.cancelable ? " cancelable" : "") + " rect " + rect());
        if (refuse && e.type == SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATING) e.preventDefault();
    }

    private function clicked(e:MouseEvent):void {
        trace("click " + nameOf(e.target) + " at stage " + e.stageX + "," + e.stageY + " focus " + nameOf(stage.focus));
        if (e.target == low && pads == 3) {
            trace("done");
            return;
        }
        if (e.target != pad) return;
        pads++;
        if (pads == 2) pad.softKeyboardInputAreaOfInterest = new Rectangle(300, 350, 10, 30);
        if (pads == 3) refuse = true;
        trace("low asks: " + low.requestSoftKeyboard() + " focus " + nameOf(stage.focus));
        trace("pad asks: " + pad.requestSoftKeyboard() + " focus " + nameOf(stage.focus) + " rect " + rect());
    }
}
}
