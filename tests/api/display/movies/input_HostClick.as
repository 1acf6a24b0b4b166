package {
import tevix.display.DisplayObject;
import tevix.display.Sprite;
import tevix.display.Stage;
import tevix.events.MouseEvent;

// A panel drawn with Graphics holding a scaled knob, both drawn by script;
// the host program's input script moves over them, clicks the knob and
// leaves. Every mouse event the document hears is traced with its target,
// current target, local and stage points; the roll events are traced where
// they are heard; the empty stage's own events are traced at the stage.
// "done" follows a click on the empty stage.
public class input_HostClick extends Sprite {
    public function input_HostClick() {
        name = "doc";
        var panel:Sprite = box(this, "panel", 100, 50, 200, 100, 0x336699);
        var knob:Sprite = box(panel, "knob", 20, 20, 40, 30, 0xCC3300);
        knob.scaleX = 2;
        var types:Array = [MouseEvent.MOUSE_OVER, MouseEvent.MOUSE_OUT, MouseEvent.MOUSE_DOWN, MouseEvent.MOUSE_UP,
                           MouseEvent.CLICK];
        for each (var t:String in types) {
            addEventListener(t, heard);
            // What only the stage hears: the events of the empty stage.
            stage.addEventListener(t, heardOnStage);
        }
        trace("ready");
    }

    private function box(parent:Sprite, n:String, x:Number, y:Number, w:Number, h:Number, colour:uint):Sprite {
        var s:Sprite = new Sprite();
        s.name = n;
        s.graphics.beginFill(colour);
        s.graphics.drawRect(0, 0, w, h);
        s.graphics.endFill();
        s.x = x;
        s.y = y;
        parent.addChild(s);
        s.addEventListener(MouseEvent.ROLL_OVER, rolled);
        s.addEventListener(MouseEvent.ROLL_OUT, rolled);
        return s;
    }

    private static function nameOf(o:Object):String {
        return o == null ? "null" : o is Stage ? "stage" : DisplayObject(o).name;
    }

    private function heardOnStage(e:MouseEvent):void {
        if (!(e.target is Stage)) return;
        heard(e);
        if (e.type == MouseEvent.CLICK) trace("done");
    }

    private function heard(e:MouseEvent):void {
        var line:String = e.type + " " + nameOf(e.target) + " at " + nameOf(e.currentTarget) + " local " + e.localX +
                          "," + e.localY + " stage " + e.stageX + "," + e.stageY;
        if (e.relatedObject != null) line += " related " + nameOf(e.relatedObject);
        trace(line);
    }

    private function rolled(e:MouseEvent):void {
        trace(e.type + " " + nameOf(e.target) + " related " + nameOf(e.relatedObject));
    }
}
}
