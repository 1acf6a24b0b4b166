package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.FocusEvent;
import tevix.events.KeyboardEvent;
import tevix.events.MouseEvent;

// Named sprites whose listeners trace the input events they hear: "outer"
// holding "inner" (nested), and two overlapping siblings "a" and "b". The
// test gives them their shapes and drives the pointer, keys and focus.
public class input_Pointer extends MovieClip {
    public function input_Pointer() {
        name = "doc";
        var outer:Sprite = sprite(this, "outer", 100, 100);
        var inner:* = sprite(outer, "inner", 10, 10);
        inner.scaleX = inner.scaleY = 0.5;
        sprite(this, "a", 300, 100);
        sprite(this, "b", 350, 100);
        var types:Array = [MouseEvent.MOUSE_OVER, MouseEvent.MOUSE_OUT, MouseEvent.ROLL_OVER, MouseEvent.ROLL_OUT,
                           MouseEvent.MOUSE_DOWN, MouseEvent.MOUSE_UP, MouseEvent.CLICK, MouseEvent.DOUBLE_CLICK,
                           MouseEvent.RELEASE_OUTSIDE];
        for each (var t:String in types)
            addEventListener(t, heard);
        for each (var k:String in [KeyboardEvent.KEY_DOWN, KeyboardEvent.KEY_UP])
            addEventListener(k, key);
        for each (var f:String in [FocusEvent.FOCUS_IN, FocusEvent.FOCUS_OUT])
            addEventListener(f, focus);
    }

    private function sprite(parent:Sprite, n:String, x:Number, y:Number):Sprite {
        var s:Sprite = new Sprite();
        s.name = n;
        // Geometry through an untyped reference, resolved when the movie runs.
        var placed:* = s;
        placed.x = x;
        placed.y = y;
        parent.addChild(s);
        // Roll events do not bubble: each sprite listens for its own.
        s.addEventListener(MouseEvent.ROLL_OVER, rolled);
        s.addEventListener(MouseEvent.ROLL_OUT, rolled);
        return s;
    }

    private static function nameOf(o:Object):String {
        return o == null ? "null" : DisplayObject(o).name;
    }

    private function heard(e:MouseEvent):void {
        if (e.type == MouseEvent.ROLL_OVER || e.type == MouseEvent.ROLL_OUT) return;
        var line:String = e.type + " " + nameOf(e.target) + " at " + nameOf(e.currentTarget) + " local " + e.localX +
                          "," + e.localY + " stage " + e.stageX + "," + e.stageY;
        if (e.relatedObject != null) line += " related " + nameOf(e.relatedObject);
        if (e.clickCount) line += " count " + e.clickCount;
        trace(line);
    }

    private function rolled(e:MouseEvent):void {
        trace(e.type + " " + nameOf(e.target) + (e.bubbles ? " bubbles" : "") + " related " + nameOf(e.relatedObject));
    }

    private function key(e:KeyboardEvent):void {
        trace(e.type + " " + nameOf(e.target) + " keyCode " + e.keyCode + " charCode " + e.charCode + " location " +
              e.keyLocation + (e.cancelable ? " cancelable" : ""));
    }

    private function focus(e:FocusEvent):void {
        trace(e.type + " " + nameOf(e.target) + " related " + nameOf(e.relatedObject) + " keyCode " + e.keyCode);
    }
}
}
