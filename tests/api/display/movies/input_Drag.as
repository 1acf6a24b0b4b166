package {
import tevix.display.DisplayObject;
import tevix.display.Sprite;
import tevix.events.MouseEvent;
import tevix.geom.Rectangle;

// Pointer drags by script: a box dragged within bounds (its position held
// inside them, each move carried on from where the bounds held it) and
// dropped on a zone; a second box dragged with lock-centre (its origin
// jumps to the pointer) and dropped on the empty stage. Each move traces
// the positions, each release the drop target. "done" follows the second
// release.
public class input_Drag extends Sprite {
    private var a:Sprite;
    private var b:Sprite;
    private var dragged:Sprite;

    public function input_Drag() {
        box("zone", 300, 50, 100, 100);
        a = box("a", 50, 50, 40, 40);
        b = box("b", 50, 200, 40, 40);
        a.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {
            dragged = a;
            a.startDrag(false, new Rectangle(0, 0, 400, 100));
            trace("drag a: " + where());
        });
        b.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {
            dragged = b;
            b.startDrag(true);
            trace("drag b (lock centre): " + where());
        });
        stage.addEventListener(MouseEvent.MOUSE_MOVE, function(e:MouseEvent):void {
            if (dragged != null) trace("move " + e.stageX + "," + e.stageY + ": " + where());
        });
        stage.addEventListener(MouseEvent.MOUSE_UP, function(e:MouseEvent):void {
            var d:Sprite = dragged;
            dragged = null;
            d.stopDrag();
            trace("drop " + d.name + " on " + nameOf(d.dropTarget) + ": " + where());
            if (d == b) trace("done");
        });
        trace("before any drag: " + nameOf(a.dropTarget));
    }

    private function box(n:String, x:Number, y:Number, w:Number, h:Number):Sprite {
        var s:Sprite = new Sprite();
        s.name = n;
        s.graphics.beginFill(0x808080);
        s.graphics.drawRect(0, 0, w, h);
        s.graphics.endFill();
        s.x = x;
        s.y = y;
        addChild(s);
        return s;
    }

    private static function nameOf(o:DisplayObject):String {
        return o == null ? "null" : o.name;
    }

    private function where():String {
        return "a " + a.x + "," + a.y + " b " + b.x + "," + b.y;
    }
}
}
