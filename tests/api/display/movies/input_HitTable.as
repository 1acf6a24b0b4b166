package {
import tevix.display.DisplayObject;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.display.Stage;
import tevix.events.MouseEvent;
import tevix.geom.Rectangle;

// Hit tests against a float reference: a rotated and scaled card, a box
// under a mask, and a sprite seen through a scrollRect (two bars of its
// content, a gap between them). Over a grid of stage points, each object's
// hitTestPoint with the shape flag is compared with the reference worked
// out here from the geometry; points within half a pixel of an edge are
// left out. Clicks of the input script trace the pointer's target and its
// local point; "done" follows the sixth click.
public class input_HitTable extends Sprite {
    private static const COS:Number = Math.cos(Math.PI / 6);
    private static const SIN:Number = Math.sin(Math.PI / 6);
    private var card:Sprite;
    private var masked:Sprite;
    private var scrolled:Sprite;

    public function input_HitTable() {
        card = box("card", 200, 100, 0, 100, 60);
        card.rotation = 30;
        card.scaleX = 1.5;
        card.scaleY = 0.75;
        masked = box("masked", 50, 300, 0, 120, 60);
        var m:Shape = new Shape();
        m.graphics.beginFill(0);
        m.graphics.drawRect(70, 290, 40, 100);
        m.graphics.endFill();
        addChild(m);
        masked.mask = m;
        scrolled = box("scrolled", 350, 300, 0, 40, 50);
        scrolled.graphics.beginFill(0x336699);
        scrolled.graphics.drawRect(60, 0, 140, 50);
        scrolled.graphics.endFill();
        scrolled.scrollRect = new Rectangle(50, 0, 100, 50);

        var checked:int = 0, inside:int = 0, wrong:int = 0;
        for (var y:Number = 0; y <= 400; y += 5) {
            for (var x:Number = 0; x <= 550; x += 5) {
                for each (var o:Sprite in [card, masked, scrolled]) {
                    var ref:int = reference(o, x, y);
                    if (ref < 0) continue;
                    checked++;
                    inside += ref;
                    if (o.hitTestPoint(x, y, true) != (ref == 1)) {
                        wrong++;
                        if (wrong <= 10) trace("wrong: " + o.name + " at " + x + "," + y + ", reference " + ref);
                    }
                }
            }
        }
        trace("checked " + checked + ", inside " + inside + ", wrong " + wrong);
        var clicks:int = 0;
        stage.addEventListener(MouseEvent.CLICK, function(e:MouseEvent):void {
            trace("click " + nameOf(e.target) + " local " + Math.round(e.localX * 10) / 10 + "," +
                  Math.round(e.localY * 10) / 10);
            if (++clicks == 6) trace("done");
        });
    }

    private function box(n:String, x:Number, y:Number, left:Number, w:Number, h:Number):Sprite {
        var s:Sprite = new Sprite();
        s.name = n;
        s.graphics.beginFill(0x808080);
        s.graphics.drawRect(left, 0, w, h);
        s.graphics.endFill();
        s.x = x;
        s.y = y;
        addChild(s);
        return s;
    }

    private static function nameOf(o:Object):String {
        return o is Stage ? "stage" : DisplayObject(o).name;
    }

    // 1 inside, 0 outside, -1 too near an edge to tell.
    private static function within(v:Number, lo:Number, hi:Number):int {
        if (v > lo + 0.5 && v < hi - 0.5) return 1;
        if (v < lo - 0.5 || v > hi + 0.5) return 0;
        return -1;
    }
    private static function both(a:int, b:int):int {
        if (a == 0 || b == 0) return 0;
        return a < 0 || b < 0 ? -1 : 1;
    }

    private function reference(o:Sprite, x:Number, y:Number):int {
        if (o == card) {
            // The card's matrix inverted: rotated back, then unscaled.
            var dx:Number = x - 200, dy:Number = y - 100;
            var lx:Number = (dx * COS + dy * SIN) / 1.5, ly:Number = (-dx * SIN + dy * COS) / 0.75;
            // Scaled edges: half a stage pixel is less in the long axis.
            return both(within(lx * 1.5, 0, 150), within(ly * 0.75, 0, 45));
        }
        if (o == masked) return both(both(within(x, 50, 170), within(y, 300, 360)), within(x, 70, 110));
        // Seen from content x 50 at the sprite's origin, 100 wide: bars at
        // content 0-40 (cut away) and 60-200.
        var cx:Number = x - 350 + 50;
        return both(both(within(x, 350, 450), within(y, 300, 350)), within(cx, 60, 200));
    }
}
}
