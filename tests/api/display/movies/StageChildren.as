// A sprite script adds to the stage itself, beside the document: the
// document covers the stage in red, the stage's own child draws a green
// square over it at (10, 10) and traces the clicks it hears.
package {
import tevix.display.DisplayObject;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.MouseEvent;

public class StageChildren extends Sprite {
    private var top:Sprite;

    public function StageChildren() {
        graphics.beginFill(0xff0000, 1);
        graphics.drawRect(0, 0, 40, 40);
        graphics.endFill();
        addEventListener(Event.ENTER_FRAME, addToStage);
    }

    private function addToStage(e:Event):void {
        if (stage == null) return;
        removeEventListener(Event.ENTER_FRAME, addToStage);
        stage.scaleMode = "noScale";
        stage.align = "TL";
        top = new Sprite();
        top.name = "top";
        top.graphics.beginFill(0x00ff00, 1);
        top.graphics.drawRect(0, 0, 10, 10);
        top.graphics.endFill();
        var placed:* = top;
        placed.x = 10;
        placed.y = 10;
        top.addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void { trace("top addedToStage"); });
        stage.addChild(top);
        top.addEventListener(MouseEvent.CLICK, clicked);
        addEventListener(MouseEvent.CLICK, clicked);
        stage.addEventListener(MouseEvent.CLICK, clicked);
        trace("children " + stage.numChildren + " first is document " + (stage.getChildAt(0) == this) +
              " second is top " + (stage.getChildAt(1) == top));
        trace("index " + stage.getChildIndex(this) + " " + stage.getChildIndex(top) + " parent is stage " +
              (top.parent == stage) + " stage " + (top.stage == stage) + " root is the stage " + (top.root == stage) +
              " document root " + (root == this));
        var local:* = top.globalToLocal(new tevix.geom.Point(15, 12));
        trace("local " + local.x + "," + local.y);
    }

    private function clicked(e:MouseEvent):void {
        trace("click " + nameOf(e.target) + " at " + nameOf(e.currentTarget) + " local " + e.localX + "," + e.localY);
    }

    private function nameOf(o:Object):String {
        if (o == null) return "null";
        if (o == stage) return "stage";
        if (o == this) return "document";
        return DisplayObject(o).name;
    }
}
}
