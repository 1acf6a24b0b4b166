// qel: --frames 4 --png-every 1 @OUT@/data/shots
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Loader;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filesystem.File;
import tevix.net.URLRequest;

// A shape's partly covered edge pixel composes two ways. On the stage the
// background is a colour under every shape: each of the pixel's 16 samples
// (factor 4) takes the top colour there, and the sum is shifted right by 4.
// Drawn into a bitmap, the edge's samples alone are summed and shifted (the
// colour premultiplied by its coverage, truncated), and that is composed
// over the pixel already there: s + ((d * (256 - sa)) >> 8). So 0x2040C0
// over white gives, at coverage c of 16 samples:
//   stage:  (c * v + (16 - c) * 255) >> 4           per channel
//   bitmap: ((c * v) >> 4) + ((255 * (256 - ((c * 255) >> 4))) >> 8)
//   c = 4:  stage 0xC7CFEF, bitmap 0xC8D0F0
//   c = 8:  stage 0x8F9FDF, bitmap 0x90A0E0
//   c = 12: stage 0x576FCF, bitmap 0x5870D0
// A white shape, or a Bitmap shown scaled, is a colour under the edge as the
// background is; a white backing drawn with the edge into a bitmap is too.
// An opaque Bitmap shown at its own size on a whole pixel is copied into
// the target rather than filed, and still lies under the edge as a colour
// does: the copy changes no pixel (over white as over the background; over
// 0x336699, (c * v + (16 - c) * 0x336699) >> 4: 0x2E5CA2, 0x2953AC,
// 0x2449B6), on the stage and drawn into a bitmap alike, as over a
// transparent Bitmap, which is filed.
public class EdgeOverPixels extends Sprite {
    private var frames:int = 0;
    // Coverage in samples, and where the edge's rectangle starts.
    private static const EDGES:Array = [[4, 10.75], [8, 10.5], [12, 10.25]];

    private static function edge(left:Number, y:Number):Shape {
        var s:Shape = new Shape();
        s.graphics.beginFill(0x2040C0);
        s.graphics.drawRect(left, 0, 20 - left, 10);
        s.y = y;
        return s;
    }
    private static function hex(v:uint):String {
        var s:String = v.toString(16).toUpperCase();
        while (s.length < 6) s = "0" + s;
        return "0x" + s;
    }

    public function EdgeOverPixels() {
        for (var i:int = 0; i < EDGES.length; i++) {
            var x:Number = i * 40;
            var row:Sprite = new Sprite();
            row.x = x;
            addChild(row);
            // Over the background.
            row.addChild(edge(EDGES[i][1], 0));
            // Over a white shape.
            var white:Shape = new Shape();
            white.graphics.beginFill(0xFFFFFF);
            white.graphics.drawRect(0, 20, 30, 10);
            row.addChild(white);
            row.addChild(edge(EDGES[i][1], 20));
            // Over a white Bitmap shown at twice its size.
            var shown:Bitmap = new Bitmap(new BitmapData(15, 5, false, 0xFFFFFF));
            shown.y = 40;
            shown.scaleX = shown.scaleY = 2;
            row.addChild(shown);
            row.addChild(edge(EDGES[i][1], 40));
            // Over opaque Bitmaps at their own size, and a transparent one.
            var unitRows:Array = [[60, false, 0xFFFFFF], [80, false, 0x336699], [100, true, 0xFFFFFFFF]];
            for each (var u:Array in unitRows) {
                var unit:Bitmap = new Bitmap(new BitmapData(30, 10, u[1], u[2]));
                unit.y = u[0];
                row.addChild(unit);
                row.addChild(edge(EDGES[i][1], u[0]));
            }
        }
        addEventListener(Event.ENTER_FRAME, function(e:Event):void {
            if (++frames == 2)
                readStage();
        });
    }

    private function readStage():void {
        var url:String = File.documentsDirectory.parent.parent.parent.resolvePath("shots/frame-00001.png").url;
        var l:Loader = new Loader();
        l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
            report(Bitmap(l.content).bitmapData);
        });
        l.load(new URLRequest(url));
    }

    private function report(shot:BitmapData):void {
        for (var i:int = 0; i < EDGES.length; i++) {
            var x:int = i * 40 + 10;
            var into:BitmapData = new BitmapData(30, 10, false, 0xFFFFFF);
            into.draw(edge(EDGES[i][1], 0));
            var backed:Sprite = new Sprite();
            var backing:Shape = new Shape();
            backing.graphics.beginFill(0xFFFFFF);
            backing.graphics.drawRect(0, 0, 30, 10);
            backed.addChild(backing);
            backed.addChild(edge(EDGES[i][1], 0));
            var withBacking:BitmapData = new BitmapData(30, 10, false, 0x000000);
            withBacking.draw(backed);
            var unitBacked:Sprite = new Sprite();
            unitBacked.addChild(new Bitmap(new BitmapData(30, 10, false, 0x336699)));
            unitBacked.addChild(edge(EDGES[i][1], 0));
            var withUnit:BitmapData = new BitmapData(30, 10, false, 0x000000);
            withUnit.draw(unitBacked);
            trace(EDGES[i][0] + " of 16 samples: stage over a unit white Bitmap " + hex(shot.getPixel(x, 65)) +
                  ", over a unit 0x336699 Bitmap " + hex(shot.getPixel(x, 85)) +
                  ", over a transparent white Bitmap " + hex(shot.getPixel(x, 105)) +
                  "; drawn over a unit Bitmap " + hex(withUnit.getPixel(10, 5)) +
                  "; beside the edge " + hex(shot.getPixel(x - 5, 85)) + " " + hex(withUnit.getPixel(5, 5)));
            trace(EDGES[i][0] + " of 16 samples: stage over the background " + hex(shot.getPixel(x, 5)) +
                  ", over a white shape " + hex(shot.getPixel(x, 25)) +
                  ", over a scaled white Bitmap " + hex(shot.getPixel(x, 45)) +
                  "; drawn into white " + hex(into.getPixel(10, 5)) +
                  ", drawn with a white backing " + hex(withBacking.getPixel(10, 5)) +
                  "; inside " + hex(shot.getPixel(x + 2, 5)) + " " + hex(into.getPixel(12, 5)));
        }
    }
}
}
