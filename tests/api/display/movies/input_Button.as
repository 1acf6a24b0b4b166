package {
import tevix.display.DisplayObject;
import tevix.display.Shape;
import tevix.display.SimpleButton;
import tevix.display.Sprite;
import tevix.events.MouseEvent;

// Two buttons: "tl", which the test's timeline places from a DefineButton2
// character (up red, over green, down blue, hit as up) at (50, 50), and
// "made", made by script with boxes for its states at (300, 50) and a hit
// area wider than them. Their mouse events are traced with the state each
// button shows; clicks change the buttons (a new over state for "tl",
// "made" disabled). "done" follows the pointer's return to the disabled
// button.
public class input_Button extends Sprite {
    private var made:SimpleButton;
    private var tl:SimpleButton;
    private var returns:int = 0;

    public function input_Button() {
        tl = getChildByName("tl") as SimpleButton;
        if (tl == null) {
            trace("no timeline button");
        } else {
            trace("tl up " + kind(tl.upState) + " over " + kind(tl.overState) + " down " + kind(tl.downState) +
                  " hit " + kind(tl.hitTestState) + " shows " + shows(tl) + " enabled " + tl.enabled +
                  " trackAsMenu " + tl.trackAsMenu + " useHandCursor " + tl.useHandCursor);
            listen(tl);
        }
        made = new SimpleButton(box("up", 0xFF0000, 60), box("over", 0x00FF00, 60), box("down", 0x0000FF, 60),
                                box("hit", 0, 100));
        made.name = "made";
        made.x = 300;
        made.y = 50;
        addChild(made);
        trace("made shows " + shows(made) + " hit parent " + made.hitTestState.parent + " enabled " + made.enabled);
        listen(made);
        var empty:SimpleButton = new SimpleButton();
        trace("empty " + empty.upState + " " + empty.overState + " " + empty.downState + " " + empty.hitTestState);
    }

    private static function box(n:String, colour:uint, w:Number):Shape {
        var s:Shape = new Shape();
        s.name = n;
        s.graphics.beginFill(colour);
        s.graphics.drawRect(0, 0, w, 30);
        s.graphics.endFill();
        return s;
    }

    private static function kind(o:DisplayObject):String {
        return o == null ? "null" : o is Shape ? "Shape" : o is Sprite ? "Sprite(" + Sprite(o).numChildren + ")" : "other";
    }

    // The state whose object hangs in the button.
    private static function shows(b:SimpleButton):String {
        // A button is no container: the state it shows has no parent but
        // is on the stage with it.
        if (b.downState != null && b.downState.stage != null) return "down";
        if (b.overState != null && b.overState.stage != null) return "over";
        if (b.upState != null && b.upState.stage != null) return "up";
        return "nothing";
    }

    private function listen(b:SimpleButton):void {
        for each (var t:String in [MouseEvent.ROLL_OVER, MouseEvent.ROLL_OUT, MouseEvent.MOUSE_DOWN, MouseEvent.MOUSE_UP,
                                   MouseEvent.CLICK])
            b.addEventListener(t, heard);
    }

    private function heard(e:MouseEvent):void {
        var b:SimpleButton = SimpleButton(e.currentTarget);
        trace(e.type + " " + b.name + " local " + e.localX + "," + e.localY + " shows " + shows(b));
        if (e.type == MouseEvent.CLICK && b === tl) {
            tl.overState = box("over2", 0xFFFF00, 60);
            trace("tl new over state: shows " + shows(tl) + " " + tl.overState.name);
        }
        if (e.type == MouseEvent.CLICK && b === made) {
            made.enabled = false;
            trace("made disabled");
        }
        if (e.type == MouseEvent.ROLL_OVER && b === made && ++returns == 2) trace("done");
    }
}
}
