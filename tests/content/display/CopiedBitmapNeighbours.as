// qel: --frames 1
// An opaque Bitmap shown one to one at a whole pixel is copied into the
// target where it can be, not filed. Each scene below is drawn twice: with
// the Bitmap's pixels in an opaque BitmapData (copied) and the same pixels,
// every one opaque, in a transparent BitmapData (filed as a bitmap fill,
// the plain path). The copy must give the filed pixels everywhere: under
// and over translucent shapes, masked, under blend modes, inside a layer
// with alpha and erase shapes, inside cacheAsBitmap (erase edges there
// composed over the copied picture brought back what they erased), under a
// filter, in a scrollRect, partly off the target, overlapping copies, under
// a smoothed turned Bitmap and with a translucent parent. Each line traces
// the count of pixels that differ (0) and the first that does.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.display.DisplayObject;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;
import tevix.geom.Point;
import tevix.filters.BlurFilter;

public class CopiedBitmapNeighbours extends Sprite {
    private function pic(opaque:Boolean, seed:int, w:int, h:int):BitmapData {
        var d:BitmapData = new BitmapData(w, h, !opaque ? true : false, 0xFF000000);
        d.noise(seed, 0, 255, 7, true);
        if (!opaque) {
            // same pixels, all opaque, in a transparent surface: filed as a fill
            var o:BitmapData = new BitmapData(w, h, false, 0);
            o.noise(seed, 0, 255, 7, true);
            d.copyPixels(o, o.rect, new Point());
        }
        return d;
    }
    private function circle(c:uint, a:Number, x:Number, y:Number, r:Number):Shape {
        var s:Shape = new Shape();
        s.graphics.beginFill(c, a);
        s.graphics.drawCircle(x, y, r);
        return s;
    }
    private function scene(kind:String, opaque:Boolean):Sprite {
        var root:Sprite = new Sprite();
        var bg:Shape = new Shape();
        bg.graphics.beginFill(0x336699);
        bg.graphics.drawRect(0, 0, 120, 90);
        root.addChild(bg);
        var holder:Sprite = new Sprite();
        root.addChild(holder);
        var b:Bitmap = new Bitmap(pic(opaque, 7, 60, 40));
        b.x = 20; b.y = 15;
        if (kind == "under-over") {
            holder.addChild(circle(0xff0000, 0.5, 30, 30, 20.3));
            holder.addChild(b);
            holder.addChild(circle(0x00ff00, 0.4, 60, 40, 25.7));
        } else if (kind == "mask") {
            holder.addChild(b);
            var m:Shape = circle(0, 1, 50, 35, 22.5);
            holder.addChild(m);
            b.mask = m;
        } else if (kind == "multiply" || kind == "layer" || kind == "add" || kind == "difference") {
            holder.addChild(circle(0xff8000, 0.7, 40, 30, 25.2));
            holder.addChild(b);
            b.blendMode = kind;
            holder.addChild(circle(0x0080ff, 0.5, 70, 50, 18.1));
        } else if (kind == "erase" || kind == "alpha") {
            holder.blendMode = "layer";
            holder.addChild(circle(0xff8000, 0.7, 40, 30, 25.2));
            holder.addChild(b);
            var e:Shape = circle(0x000000, 0.6, 55, 35, 15.4);
            e.blendMode = kind;
            holder.addChild(e);
        } else if (kind == "cab") {
            holder.cacheAsBitmap = true;
            holder.addChild(circle(0xff8000, 0.7, 40, 30, 25.2));
            holder.addChild(b);
            holder.addChild(circle(0x0080ff, 0.5, 70, 50, 18.1));
        } else if (kind == "cab-erase") {
            holder.cacheAsBitmap = true;
            holder.addChild(b);
            var e2:Shape = circle(0x000000, 0.6, 55, 35, 15.4);
            e2.blendMode = "erase";
            holder.addChild(e2);
        } else if (kind == "filter") {
            holder.addChild(b);
            holder.addChild(circle(0x0080ff, 0.5, 70, 50, 18.1));
            holder.filters = [new BlurFilter(3, 3, 1)];
        } else if (kind == "scrollRect") {
            holder.addChild(b);
            holder.addChild(circle(0x0080ff, 0.5, 50, 30, 18.1));
            holder.scrollRect = new Rectangle(10, 5, 70, 50);
            holder.x = 7; holder.y = 9;
        } else if (kind == "offstage") {
            b.x = -25; b.y = -12;
            holder.addChild(b);
            holder.addChild(circle(0x0080ff, 0.5, 10, 10, 18.1));
            var b3:Bitmap = new Bitmap(pic(opaque, 9, 50, 30));
            b3.x = 95; b3.y = 70;
            holder.addChild(b3);
        } else if (kind == "overlap") {
            holder.addChild(b);
            holder.addChild(circle(0xff00ff, 0.3, 45, 30, 20.6));
            var b2:Bitmap = new Bitmap(pic(opaque, 11, 50, 50));
            b2.x = 45; b2.y = 30;
            holder.addChild(b2);
            holder.addChild(circle(0x00ffff, 0.3, 65, 55, 20.6));
            var b4:Bitmap = new Bitmap(pic(opaque, 13, 30, 30));
            b4.x = 0; b4.y = 0;
            holder.addChild(b4);
        } else if (kind == "turned") {
            holder.addChild(b);
            var t:Bitmap = new Bitmap(pic(false, 5, 30, 20));
            t.smoothing = true;
            t.rotation = 23; t.scaleX = 1.3; t.x = 40; t.y = 10;
            holder.addChild(t);
        } else if (kind == "alpha-parent") {
            holder.alpha = 0.5;
            holder.addChild(b);
        }
        return root;
    }
    public function CopiedBitmapNeighbours() {
        var kinds:Array = ["under-over", "mask", "multiply", "layer", "add", "difference", "erase", "alpha",
                           "cab", "cab-erase", "filter", "scrollRect", "offstage", "overlap", "turned", "alpha-parent"];
        for each (var k:String in kinds) {
            var a:BitmapData = new BitmapData(120, 90, false, 0xFFFFFF);
            var f:BitmapData = new BitmapData(120, 90, false, 0xFFFFFF);
            a.draw(scene(k, true));
            f.draw(scene(k, false));
            var diff:int = 0, first:String = "";
            for (var y:int = 0; y < 90; y++)
                for (var x:int = 0; x < 120; x++)
                    if (a.getPixel(x, y) != f.getPixel(x, y)) {
                        if (diff == 0) first = " at " + x + "," + y + " copied " + a.getPixel(x, y).toString(16) + " filed " + f.getPixel(x, y).toString(16);
                        diff++;
                    }
            trace(k + " " + diff + first);
        }
    }
}
}
