// qel: --frames 5 --png-every 1 @OUT@/data/shots
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Loader;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filesystem.File;
import tevix.geom.Matrix;
import tevix.net.URLRequest;
import tevix.text.TextField;
import tevix.text.TextFormat;

// A display object drawn into a bitmap under the identity, or a whole
// translation, is rasterised under the very device matrix the stage draws
// it with (a whole scale as well): the same pixels as the stage picture of the same objects, at
// text stroke edges and curved shape edges alike. Each group carries its
// own opaque backing, so both pictures compose its edges over the same
// painted pixels. The stage picture of frame 1 is read back from the frame
// the player wrote.
public class DrawDeviceMatrix extends Sprite {
    private static const DX:int = 300, DY:int = 5, SY:int = 140;
    private var frames:int = 0;
    private var groups:Array = [];

    private function group(x:Number, y:Number, scale:Number = 1):Sprite {
        var g:Sprite = new Sprite();
        var t:TextField = new TextField();
        t.defaultTextFormat = new TextFormat("DejaVu Serif", 34);
        t.width = 180;
        t.height = 60;
        t.text = "Wave";
        g.addChild(t);
        var s:Shape = new Shape();
        s.graphics.beginFill(0xFFFFFF);
        s.graphics.drawRect(0, 0, 190, 130);
        s.graphics.beginFill(0x2040C0);
        s.graphics.drawCircle(60.3, 90.7, 25.45);
        s.graphics.endFill();
        s.graphics.lineStyle(1.5, 0xC02020);
        s.graphics.moveTo(100.25, 70.5);
        s.graphics.curveTo(140.6, 60.1, 170.35, 110.8);
        g.addChild(s);
        g.x = x;
        g.y = y;
        g.scaleX = g.scaleY = scale;
        addChild(g);
        return g;
    }

    public function DrawDeviceMatrix() {
        groups.push(group(0, 0), group(DX, DY), group(0, SY, 2));
        addEventListener(Event.ENTER_FRAME, function(e:Event):void {
            if (++frames == 2)
                readStage();
        });
    }

    private function readStage():void {
        var url:String = File.documentsDirectory.parent.parent.parent.resolvePath("shots/frame-00001.png").url;
        var l:Loader = new Loader();
        l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
            compare(Bitmap(l.content).bitmapData);
        });
        l.load(new URLRequest(url));
    }

    private function compare(shot:BitmapData):void {
        var background:uint = shot.getPixel32(shot.width - 1, shot.height - 1);
        // name, group, matrix, the area it covers: x, y, width, height
        var cases:Array = [["identity", groups[0], new Matrix(), 0, 0, 190, 130],
                           ["translation", groups[1], new Matrix(1, 0, 0, 1, DX, DY), DX, DY, 190, 130],
                           ["whole scale", groups[2], new Matrix(2, 0, 0, 2, 0, SY), 0, SY, 380, 260]];
        for each (var c:Array in cases) {
            var bd:BitmapData = new BitmapData(shot.width, shot.height, false, background);
            bd.draw(c[1], c[2]);
            var inked:int = 0, differ:int = 0, worst:int = 0;
            for (var y:int = c[4]; y < c[4] + c[6]; y++) {
                for (var x:int = c[3]; x < c[3] + c[5]; x++) {
                    var p:uint = bd.getPixel(x, y), q:uint = shot.getPixel(x, y);
                    if (q != (background & 0xFFFFFF))
                        inked++;
                    if (p != q)
                        differ++;
                    for (var k:int = 0; k < 24; k += 8)
                        worst = Math.max(worst, Math.abs(int((p >> k) & 0xFF) - int((q >> k) & 0xFF)));
                }
            }
            trace(c[0] + ": inked " + (inked > 500) + ", pixels differing " + differ + ", largest difference " + worst);
        }
    }
}
}
