package {
import tevix.display.Sprite;
import tevix.events.MouseEvent;
import tevix.geom.PerspectiveProjection;
import tevix.geom.Point;

// The pointer over a 3D card (the card of Projected3D): a press is the
// card's only where its projected shape is, not in the box of its flattened
// matrix.
public class input_Pointer3D extends Sprite {
    public function input_Pointer3D() {
        var card:Sprite = new Sprite();
        card.name = "card";
        card.graphics.beginFill(0xFF0000);
        card.graphics.drawRect(-60, -40, 120, 80);
        card.graphics.endFill();
        card.x = 160;
        card.y = 120;
        card.z = 80;
        card.rotationY = 40;
        card.rotationX = -25;
        addChild(card);
        var pp:PerspectiveProjection = new PerspectiveProjection();
        pp.fieldOfView = 60;
        pp.projectionCenter = new Point(150, 110);
        transform.perspectiveProjection = pp;
        stage.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {
            var who:String = e.target == stage ? "stage" : e.target.name;
            trace("down " + who + " at " + Math.round(e.stageX) + "," + Math.round(e.stageY) +
                  (who == "card" ? " local " + e.localX.toFixed(1) + "," + e.localY.toFixed(1) : ""));
            if (e.stageX == 250) trace("done");
        });
        trace("ready");
    }
}
}
