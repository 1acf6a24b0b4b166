// qel: --frames 2
package {
import tevix.display.*;
import tevix.geom.*;
import tevix.text.TextField;
public class Scale9Slices extends Sprite {
    // A 100 x 100 frame with a 10-twip-pixel border (a hole inside).
    private function frame(g:Graphics):void {
        g.beginFill(0x000000);
        g.drawRect(0, 0, 100, 100);
        g.drawRect(10, 10, 80, 80);
        g.endFill();
    }
    private function px(bd:BitmapData, x:int, y:int):String {
        return (bd.getPixel32(x, y) >>> 24) > 0 ? "ink" : "none";
    }
    private function probe(name:String, o:DisplayObject, xs:Array, y:int, vertical:Boolean = false,
                           hit:DisplayObject = null):void {
        if (!hit)
            hit = o;
        var holder:Sprite = new Sprite();
        holder.addChild(o);
        addChild(holder);
        var bd:BitmapData = new BitmapData(320, 320, true, 0);
        bd.draw(holder);
        var line:Array = [];
        for each (var v:int in xs) {
            var x:int = vertical ? y : v, yy:int = vertical ? v : y;
            line.push(v + ":" + px(bd, x, yy) + "/" + (hit.hitTestPoint(x, yy, true) ? "hit" : "miss"));
        }
        var b:Rectangle = o.getBounds(this);
        trace(name + " " + line.join(" ") + " bounds " + Math.round(b.x) + "," + Math.round(b.y) + " " +
              Math.round(b.width) + "x" + Math.round(b.height));
        removeChild(holder);
    }
    public function Scale9Slices() {
        var xs:Array = [5, 15, 150, 285, 295];
        // Own drawing, grid inside: corners and borders keep their size.
        var a:Sprite = new Sprite();
        frame(a.graphics);
        a.scale9Grid = new Rectangle(10, 10, 80, 80);
        a.scaleX = 3;
        probe("own", a, xs, 50);
        // A Shape child of the sliced sprite goes through its grid.
        var b:Sprite = new Sprite();
        var s:Shape = new Shape();
        frame(s.graphics);
        b.addChild(s);
        b.scale9Grid = new Rectangle(10, 10, 80, 80);
        b.scaleX = 3;
        probe("child", b, xs, 50);
        // A Shape child placed inside the sprite: its own matrix first.
        var c:Sprite = new Sprite();
        var t:Shape = new Shape();
        frame(t.graphics);
        t.scaleX = 0.5;
        t.x = 50;
        c.graphics.beginFill(0x000000, 0);
        c.graphics.drawRect(0, 0, 100, 100);
        c.graphics.endFill();
        c.addChild(t);
        c.scale9Grid = new Rectangle(10, 10, 80, 80);
        c.scaleX = 3;
        // t covers 50..100 of c: its left border 50..55 at 3.5 a unit from
        // 10 (150..167.5), its right border 95..100 at 295..300.
        probe("placed", c, [145, 155, 170, 285, 297], 50, false, t);
        // A grid touching the content bounds slices nothing: it is refused,
        // yet kept.
        var d:Sprite = new Sprite();
        frame(d.graphics);
        try {
            d.scale9Grid = new Rectangle(0, 10, 90, 80);
        } catch (err:ArgumentError) {
            trace("touching grid: " + err.errorID + ", kept " + d.scale9Grid);
        }
        d.scaleX = 3;
        probe("touching", d, xs, 50);
        // Rotated: scaled as a whole.
        var e:Sprite = new Sprite();
        frame(e.graphics);
        e.scale9Grid = new Rectangle(10, 10, 80, 80);
        e.scaleX = 3;
        e.rotation = 0.5;
        probe("rotated", e, xs, 50);
        // Below its margins: the corners shrink in proportion (a 15-pixel
        // width keeps 7.5 pixels a side, no centre).
        var f:Sprite = new Sprite();
        frame(f.graphics);
        f.scale9Grid = new Rectangle(10, 10, 80, 80);
        f.scaleX = 0.15;
        probe("shrunk", f, [1, 7, 13], 50);
        // A text field inside a sliced sprite scales with it as a whole:
        // its background (20..60 in the sprite) lies at 60..180, not at the
        // sliced 45..185.
        var h:Sprite = new Sprite();
        h.graphics.beginFill(0x000000, 0);
        h.graphics.drawRect(0, 0, 100, 100);
        h.graphics.endFill();
        var tf:TextField = new TextField();
        tf.x = 20;
        tf.y = 20;
        tf.width = 40;
        tf.height = 20;
        tf.background = true;
        tf.backgroundColor = 0x00ff00;
        h.addChild(tf);
        h.scale9Grid = new Rectangle(10, 10, 80, 80);
        h.scaleX = 3;
        probe("text", h, [50, 65, 175, 183], 30, false, tf);
        // A gradient across a Shape child follows the child where the grid
        // puts it: 20..60 of the sprite lies at 45..185, so the middle of the
        // ramp (half red) is at 115 (the plain scaling would put it at 120).
        var k:Sprite = new Sprite();
        k.graphics.beginFill(0x000000, 0);
        k.graphics.drawRect(0, 0, 100, 100);
        k.graphics.endFill();
        var ramp:Shape = new Shape();
        var box:Matrix = new Matrix();
        box.createGradientBox(40, 100, 0, 0, 0);
        ramp.graphics.beginGradientFill("linear", [0xff0000, 0x0000ff], [1, 1], [0, 255], box);
        ramp.graphics.drawRect(0, 0, 40, 100);
        ramp.graphics.endFill();
        ramp.x = 20;
        k.addChild(ramp);
        k.scale9Grid = new Rectangle(10, 10, 80, 80);
        k.scaleX = 3;
        var kh:Sprite = new Sprite();
        kh.addChild(k);
        var kb:BitmapData = new BitmapData(320, 120, true, 0);
        kb.draw(kh);
        var red:int = (kb.getPixel32(115, 50) >> 16) & 255;
        trace("gradient: left edge " + px(kb, 44, 50) + "/" + px(kb, 46, 50) + ", right edge " + px(kb, 184, 50) + "/" +
              px(kb, 186, 50) + ", half red at 115 " + (Math.abs(red - 127) <= 4));
        // Rows as columns: scaleY 3 keeps the top and bottom borders.
        var g:Sprite = new Sprite();
        frame(g.graphics);
        g.scale9Grid = new Rectangle(10, 10, 80, 80);
        g.scaleY = 3;
        probe("tall", g, xs, 50, true);
    }
}
}
