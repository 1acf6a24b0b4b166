package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.PerspectiveProjection;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.geom.Vector3D;

// A card, red on its left half and blue on its right, turned about Y and X
// and pushed back in z under the root's projection. Traces the projection
// and, for a table of stage points, whether the card's shapes are hit there
// and the card's plane point under it; then where local points show, the
// card's bounds and pixel bounds, and whether a one-pixel dot on a grid of
// stage points touches it (hitTestObject).
public class Projected3D extends Sprite {
    public function Projected3D() {
        var card:Sprite = new Sprite();
        card.graphics.beginFill(0xFF0000);
        card.graphics.drawRect(-60, -40, 60, 80);
        card.graphics.endFill();
        card.graphics.beginFill(0x0000FF);
        card.graphics.drawRect(0, -40, 60, 80);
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
        var used:PerspectiveProjection = transform.perspectiveProjection;
        trace("projection " + used.focalLength + " " + used.projectionCenter.x + " " + used.projectionCenter.y);
        trace("matrix " + card.transform.matrix3D.rawData.join(" "));
        // The shape tests once the player's input side is up.
        addEventListener("enterFrame", function(e:*):void {
            removeEventListener("enterFrame", arguments.callee);
            probe(card);
        });
    }

    private function probe(card:Sprite):void {
        var points:Array = [[160, 120], [120, 100], [200, 140], [100, 80], [215, 120], [108, 125], [160, 75],
                            [160, 165], [60, 60], [250, 200], [185, 100], [135, 145]];
        for each (var p:Array in points) {
            var local:Vector3D = card.globalToLocal3D(new Point(p[0], p[1]));
            trace("hit " + p[0] + " " + p[1] + " " + card.hitTestPoint(p[0], p[1], true) + " " +
                  (local ? local.x + " " + local.y : "none"));
        }
        for each (var q:Array in [[0, 0, 0], [-60, -40, 0], [60, 40, 0], [30, -20, 50]]) {
            var g:Point = card.local3DToGlobal(new Vector3D(q[0], q[1], q[2]));
            trace("global " + q[0] + " " + q[1] + " " + q[2] + " " + g.x + " " + g.y);
        }
        var b:Rectangle = card.getBounds(this);
        trace("bounds " + b.x + " " + b.y + " " + b.width + " " + b.height);
        var pb:Rectangle = card.transform.pixelBounds;
        trace("pixels " + pb.x + " " + pb.y + " " + pb.width + " " + pb.height);
        var dot:Sprite = new Sprite();
        dot.graphics.beginFill(0);
        dot.graphics.drawRect(0, 0, 1, 1);
        dot.graphics.endFill();
        addChild(dot);
        for (var gx:int = 40; gx <= 280; gx += 10) {
            for (var gy:int = 20; gy <= 220; gy += 10) {
                dot.x = gx;
                dot.y = gy;
                trace("touch " + gx + " " + gy + " " + card.hitTestObject(dot));
            }
        }
        removeChild(dot);
    }
}
}
