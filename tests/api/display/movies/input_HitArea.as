package {
import tevix.display.DisplayObject;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.display.Stage;
import tevix.events.MouseEvent;

// Sprites whose hitArea is another sprite: "onList" stands in for "a" where
// it is (hidden, and not itself taking the pointer), "offList" for "b" while
// on no display list (its position is taken in stage space), scaled by its
// own matrix. Each mouseDown traces its target; the fourth press clears a's
// hit area, so a's own box takes the pointer again. "done" on the last.
public class input_HitArea extends Sprite {
    private var a:Sprite;
    private var presses:int = 0;

    public function input_HitArea() {
        name = "doc";
        a = box(this, "a", 0, 0, 50, 50);
        var onList:Sprite = box(this, "onList", 200, 200, 50, 50);
        onList.visible = false;
        onList.mouseEnabled = false;
        a.hitArea = onList;
        a.buttonMode = true;
        var b:Sprite = box(this, "b", 100, 0, 50, 50);
        var offList:Sprite = box(null, "offList", 300, 100, 25, 25);
        offList.scaleX = 2;
        b.hitArea = offList;
        trace("hitArea " + (a.hitArea == onList) + " " + (b.hitArea == offList) + " buttonMode " + a.buttonMode +
              " useHandCursor " + a.useHandCursor);
        try {
            Object(a).hitArea = new Shape();
        } catch (e:TypeError) {
            trace("a Shape " + e.errorID + ", kept " + (a.hitArea == onList));
        }
        stage.addEventListener(MouseEvent.MOUSE_DOWN, pressed);
    }

    private function box(parent:Sprite, n:String, x:Number, y:Number, w:Number, h:Number):Sprite {
        var s:Sprite = new Sprite();
        s.name = n;
        s.graphics.beginFill(0x336699);
        s.graphics.drawRect(0, 0, w, h);
        s.graphics.endFill();
        s.x = x;
        s.y = y;
        if (parent != null) parent.addChild(s);
        return s;
    }

    private function pressed(e:MouseEvent):void {
        var t:Object = e.target;
        trace("down " + e.stageX + "," + e.stageY + " " + (t is Stage ? "stage" : DisplayObject(t).name));
        if (++presses == 4) a.hitArea = null;
        if (presses == 7) trace("done");
    }
}
}
