package {
import tevix.display.DisplayObject;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.display.Stage;
import tevix.events.Event;
import tevix.events.MouseEvent;
import tevix.geom.Point;

// The stage against the view the host program's input script resizes: in
// "showAll" the stage keeps the movie's size, in "noScale" it takes the
// view's and "resize" follows each change. Pointer moves then trace
// mouseX/mouseY of objects along a scaled chain and the objects under the
// pointer, back to front; "done" follows the last move.
public class StageResize extends Sprite {
    private var panel:Sprite;
    private var knob:Sprite;
    private var loose:Sprite;
    private var moves:int = 0;

    public function StageResize() {
        name = "doc";
        trace("showAll " + size());
        stage.addEventListener(Event.RESIZE, resized);
        stage.align = "TL";
        stage.scaleMode = "noScale";
        trace("noScale " + size() + " align " + stage.align);

        // A panel with its own fill, two overlapping shapes, a hidden one
        // over all of them and a scaled knob.
        panel = box(new Sprite(), this, "panel", 100, 50, 200, 100);
        box(new Shape(), panel, "a", 10, 10, 50, 50);
        box(new Shape(), panel, "b", 30, 30, 50, 50);
        box(new Shape(), panel, "hidden", 0, 0, 200, 100).visible = false;
        knob = box(new Sprite(), panel, "knob", 120, 20, 20, 20) as Sprite;
        knob.scaleX = 2;
        box(new Shape(), knob, "dot", 5, 5, 5, 5);
        loose = new Sprite();
        loose.name = "offList";
        loose.x = 10;
        box(new Shape(), loose, "big", 0, 0, 500, 500);
        stage.addEventListener(MouseEvent.MOUSE_MOVE, moved);
    }

    private function size():String { return stage.stageWidth + "x" + stage.stageHeight; }

    private function box(d:DisplayObject, parent:Sprite, n:String, x:Number, y:Number, w:Number, h:Number):DisplayObject {
        var g:* = d is Shape ? Shape(d).graphics : Sprite(d).graphics;
        g.beginFill(0x336699);
        g.drawRect(0, 0, w, h);
        g.endFill();
        d.name = n;
        d.x = x;
        d.y = y;
        parent.addChild(d);
        return d;
    }

    private var turned:Boolean = false;
    private function resized(e:Event):void {
        trace(e.type + " " + size() + " target " + (e.target is Stage) + " bubbles " + e.bubbles);
        if (stage.stageWidth == 401 && !turned) {
            // Back to the movie's size: no event; "noScale" again: the
            // view's, announced.
            turned = true;
            stage.scaleMode = "showAll";
            trace("showAll again " + size());
            stage.scaleMode = "noScale";
            trace("noScale again " + size());
        }
    }

    private static function names(list:Array):String {
        var out:Array = [];
        for each (var d:DisplayObject in list) out.push(d.name);
        return out.join(",");
    }

    private function at(d:DisplayObject):String {
        return (d is Stage ? "stage" : d.name) + " " + d.mouseX + "," + d.mouseY;
    }

    private function moved(e:MouseEvent):void {
        moves++;
        trace("move " + e.stageX + "," + e.stageY + ": " + at(stage) + " " + at(this) + " " + at(panel) + " " +
              at(knob) + " " + at(loose));
        var p:Point = new Point(stage.mouseX + 0.9, stage.mouseY + 0.5);
        trace("  under stage " + names(stage.getObjectsUnderPoint(p)) + " panel " + names(panel.getObjectsUnderPoint(p)) +
              " knob " + names(knob.getObjectsUnderPoint(p)) + " offList " + names(loose.getObjectsUnderPoint(p)) +
              " inaccessible " + stage.areInaccessibleObjectsUnderPoint(p));
        if (moves == 3) {
            try {
                stage.getObjectsUnderPoint(null);
            } catch (err:TypeError) {
                trace("null point " + err.errorID);
            }
            try {
                areInaccessibleObjectsUnderPoint(null);
            } catch (err:TypeError) {
                trace("null point " + err.errorID);
            }
            trace("done");
        }
    }
}
}
