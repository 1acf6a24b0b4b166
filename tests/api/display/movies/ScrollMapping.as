// Coordinates and bounds through a scrollRect: the content shows moved by
// the rectangle's corner and clipped to its size, so local points, bounds,
// sizes and bounds hit tests follow what is drawn.
package {
import tevix.display.Sprite;
import tevix.geom.Point;
import tevix.geom.Rectangle;

public class ScrollMapping extends Sprite {
    public function ScrollMapping() {
        var view:Sprite = new Sprite();
        view.graphics.beginFill(0x0000ff);
        view.graphics.drawRect(0, 0, 200, 200);
        view.graphics.endFill();
        view.x = 100;
        view.y = 50;
        addChild(view);
        var dot:Sprite = new Sprite();
        dot.graphics.beginFill(0xff0000);
        dot.graphics.drawRect(0, 0, 4, 4);
        dot.x = 25;
        dot.y = 35;
        view.addChild(dot);
        show("plain", view, dot);
        view.scrollRect = new Rectangle(20, 30, 50, 40);
        show("scrolled", view, dot);
        // Scaled and nested: the outer one scrolls too.
        var outer:Sprite = new Sprite();
        outer.scaleX = outer.scaleY = 2;
        outer.scrollRect = new Rectangle(10, 0, 500, 500);
        removeChild(view);
        outer.addChild(view);
        addChild(outer);
        show("nested", view, dot);
        view.scrollRect = null;
        show("cleared", view, dot);
    }

    private static function p(pt:Point):String { return pt.x + "," + pt.y; }
    private static function r(b:Rectangle):String { return b.x + "," + b.y + " " + b.width + "x" + b.height; }

    private function show(what:String, view:Sprite, dot:Sprite):void {
        trace(what + ": corner " + p(view.localToGlobal(new Point(20, 30))) +
              " back " + p(view.globalToLocal(new Point(100, 50))) +
              " dot " + p(dot.localToGlobal(new Point(0, 0))));
        trace("  bounds " + r(view.getBounds(this)) + " own " + r(view.getBounds(view)) +
              " dot in view " + r(dot.getBounds(view)) + " size " + view.width + "x" + view.height);
        trace("  hit 105,55 " + view.hitTestPoint(105, 55) + " hit 160,60 " + view.hitTestPoint(160, 60));
    }
}
}
