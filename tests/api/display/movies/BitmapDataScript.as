package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.BitmapDataChannel;
import tevix.display.JPEGEncoderOptions;
import tevix.display.PNGEncoderOptions;
import tevix.display.Sprite;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.utils.ByteArray;

// BitmapData from script: construction and its errors, pixels at the
// script boundary, transfers, copies, effects, encoding and disposal.
public class BitmapDataScript extends Sprite {
    public function BitmapDataScript() {
        construction();
        pixels();
        transfers();
        copies();
        effects();
        drawing();
        encoding();
        disposal();
    }

    private function hex(v:uint):String { return v.toString(16); }

    private function fails(what:String, f:Function):void {
        try {
            f();
            trace(what + ": no error");
        } catch (e:Error) {
            trace(what + ": " + e.errorID + " " + e.name + " " + e.message);
        }
    }

    private function construction():void {
        trace("-- construction");
        var b:BitmapData = new BitmapData(3, 2);
        trace(b.width + "x" + b.height + " " + b.transparent + " " + b.rect + " " + hex(b.getPixel32(0, 0)));
        var o:BitmapData = new BitmapData(2, 2, false, 0x00FF0000);
        trace("opaque fill " + hex(o.getPixel32(1, 1)) + " " + o.transparent);
        var t:BitmapData = new BitmapData(2, 2, true, 0x80FF0000);
        trace("transparent fill " + hex(t.getPixel32(0, 0)));
        fails("zero width", function():void { new BitmapData(0, 5); });
        fails("negative", function():void { new BitmapData(5, -1); });
        fails("huge", function():void { new BitmapData(200000, 200000); });
        trace("channels " + BitmapDataChannel.RED + BitmapDataChannel.GREEN + BitmapDataChannel.BLUE + BitmapDataChannel.ALPHA);
    }

    private function pixels():void {
        trace("-- pixels");
        var b:BitmapData = new BitmapData(4, 4, true, 0);
        b.setPixel32(1, 1, 0x80FF0000);
        trace(hex(b.getPixel32(1, 1)) + " " + hex(b.getPixel(1, 1)));
        b.setPixel(2, 2, 0x123456);
        trace("setPixel on alpha 0: " + hex(b.getPixel32(2, 2)));
        b.setPixel32(3, 3, 0x00FFFFFF);
        trace("alpha 0 stores 0: " + hex(b.getPixel32(3, 3)));
        trace("outside " + b.getPixel32(4, 0) + " " + b.getPixel32(0, -1) + " " + b.getPixel(99, 99));
        b.setPixel32(-1, 0, 0xFFFFFFFF);
        var o:BitmapData = new BitmapData(2, 1, false);
        o.setPixel32(0, 0, 0x10203040);
        trace("opaque ignores alpha " + hex(o.getPixel32(0, 0)));
        fails("fillRect null", function():void { b.fillRect(null, 0); });
        b.fillRect(new Rectangle(-2, -2, 4, 4), 0xFF00FF00);
        trace("fillRect clipped " + hex(b.getPixel32(1, 1)) + " " + hex(b.getPixel32(2, 2)));
        var f:BitmapData = new BitmapData(5, 5, false, 0xFF000000);
        f.fillRect(new Rectangle(2, 0, 1, 5), 0xFFFFFFFF);
        f.floodFill(0, 0, 0xFF0000FF);
        trace("floodFill " + hex(f.getPixel(1, 4)) + " " + hex(f.getPixel(2, 2)) + " " + hex(f.getPixel(3, 3)));
        var s:BitmapData = new BitmapData(3, 1, false, 0);
        s.setPixel(0, 0, 0x111111);
        s.setPixel(1, 0, 0x222222);
        s.setPixel(2, 0, 0x333333);
        s.scroll(1, 0);
        trace("scroll " + hex(s.getPixel(0, 0)) + " " + hex(s.getPixel(1, 0)) + " " + hex(s.getPixel(2, 0)));
    }

    private function transfers():void {
        trace("-- transfers");
        var b:BitmapData = new BitmapData(2, 1, true, 0);
        b.setPixel32(0, 0, 0xFF102030);
        b.setPixel32(1, 0, 0x80FF0000);
        var bytes:ByteArray = b.getPixels(b.rect);
        var list:Array = [];
        for (var i:int = 0; i < bytes.length; i++) list.push(bytes[i]);
        trace("getPixels " + bytes.length + " " + list);
        var little:ByteArray = new ByteArray();
        little.endian = "littleEndian";
        little.writeByte(7);
        b.copyPixelsToByteArray(new Rectangle(0, 0, 1, 1), little);
        list = [];
        for (i = 0; i < little.length; i++) list.push(little[i]);
        trace("little-endian after a byte " + list);
        var v:Vector.<uint> = b.getVector(b.rect);
        trace("getVector " + v.length + " " + hex(v[0]) + " " + hex(v[1]));
        var t:BitmapData = new BitmapData(2, 2, true, 0);
        var input:ByteArray = new ByteArray();
        input.writeUnsignedInt(0xFF0000FF);
        input.writeUnsignedInt(0x40FFFFFF);
        input.writeUnsignedInt(0xFF00FF00);
        input.position = 0;
        fails("setPixels short", function():void { t.setPixels(t.rect, input); });
        trace("rows kept " + hex(t.getPixel32(0, 0)) + " " + hex(t.getPixel32(1, 0)) + " " + hex(t.getPixel32(0, 1)) + " " + hex(t.getPixel32(1, 1)));
        var short:Vector.<uint> = new Vector.<uint>(3);
        fails("setVector short", function():void { t.setVector(t.rect, short); });
        trace("unchanged " + hex(t.getPixel32(0, 0)));
        var full:Vector.<uint> = new Vector.<uint>(4);
        full[3] = 0xFFABCDEF;
        t.setVector(t.rect, full);
        trace("setVector " + hex(t.getPixel32(1, 1)) + " " + hex(t.getPixel32(0, 0)));
        fails("setVector null", function():void { t.setVector(t.rect, null); });
    }

    private function copies():void {
        trace("-- copies");
        var src:BitmapData = new BitmapData(3, 3, false, 0xFF0000FF);
        src.setPixel(0, 0, 0xFF0000);
        var dst:BitmapData = new BitmapData(4, 4, false, 0xFF000000);
        dst.copyPixels(src, new Rectangle(0, 0, 1, 1), new Point(-0.5, 1.9));
        trace("copyPixels to (0,1) " + hex(dst.getPixel(0, 1)) + " " + hex(dst.getPixel(0, 0)));
        dst.copyPixels(src, new Rectangle(0.5, 0, 1, 1), new Point(2, 2));
        trace("edges 0 and 2 " + hex(dst.getPixel(2, 2)) + " " + hex(dst.getPixel(3, 2)));
        fails("copyPixels null source", function():void { dst.copyPixels(null, null, null); });
        fails("copyPixels null rect", function():void { dst.copyPixels(src, null, null); });
        fails("copyPixels null point", function():void { dst.copyPixels(src, src.rect, null); });
        var a:BitmapData = new BitmapData(1, 1, true, 0x80000000);
        var over:BitmapData = new BitmapData(1, 1, false, 0xFF00FF00);
        over.copyPixels(new BitmapData(1, 1, false, 0xFFFF0000), new Rectangle(0, 0, 1, 1), new Point(0, 0), a, null, true);
        trace("alpha source merged " + hex(over.getPixel32(0, 0)));
        var c:BitmapData = new BitmapData(1, 1, false, 0xFF123456);
        c.copyChannel(c, c.rect, new Point(), BitmapDataChannel.ALPHA, BitmapDataChannel.RED);
        trace("copyChannel alpha to red " + hex(c.getPixel32(0, 0)));
        var m:BitmapData = new BitmapData(1, 1, false, 0xFF000000);
        m.merge(new BitmapData(1, 1, false, 0xFFFFFFFF), m.rect, new Point(), 128, 0, 256, 0);
        trace("merge " + hex(m.getPixel32(0, 0)));
        var eq:BitmapData = new BitmapData(2, 2, false, 0xFF102030);
        trace("compare equal " + eq.compare(eq.clone()) + " widths " + eq.compare(new BitmapData(3, 2)) + " heights " + eq.compare(new BitmapData(2, 3)));
        var other:BitmapData = eq.clone();
        other.setPixel(1, 1, 0x302010);
        var diff:BitmapData = eq.compare(other) as BitmapData;
        trace("compare diff " + hex(diff.getPixel32(1, 1)) + " " + hex(diff.getPixel32(0, 0)));
        var at:BitmapData = new BitmapData(1, 1, true, 0xFF000000);
        var bt:BitmapData = new BitmapData(1, 1, true, 0x80000000);
        trace("alpha only " + hex((at.compare(bt) as BitmapData).getPixel32(0, 0)));
        var p:BitmapData = new BitmapData(2, 1, false, 0xFF050000);
        var reds:Array = [];
        for (var i:int = 0; i < 300; i++) reds.push(i == 5 ? 0x000100 : 0);
        p.paletteMap(p, p.rect, new Point(), reds);
        trace("paletteMap " + hex(p.getPixel32(0, 0)));
        var th:BitmapData = new BitmapData(3, 1, true, 0);
        th.setPixel32(0, 0, 0xFFFF0000);
        th.setPixel32(1, 0, 0x7FFF0000);
        var n:uint = th.threshold(th, th.rect, new Point(), "==", 0x007F0000, 0xFF0000FF, 0x00FF0000);
        trace("threshold " + n + " " + hex(th.getPixel32(1, 0)) + " " + hex(th.getPixel32(0, 0)));
        fails("threshold =", function():void { th.threshold(th, th.rect, new Point(), "=", 0); });
        fails("threshold null op", function():void { th.threshold(th, th.rect, new Point(), null, 0); });
    }

    private function effects():void {
        trace("-- effects");
        var w:BitmapData = new BitmapData(1, 1, false, 0xFFFFFFFF);
        var h:Vector.<Vector.<Number>> = w.histogram();
        trace("histogram " + h.length + " " + h[0][255] + h[1][255] + h[2][255] + h[3][255] + " " + h[0][0]);
        var n:BitmapData = new BitmapData(2, 2, false);
        n.noise(1, 300, 10);
        trace("noise 300..10 " + hex(n.getPixel(0, 0)) + " " + hex(n.getPixel(1, 1)));
        var a:BitmapData = new BitmapData(4, 4, true, 0), b:BitmapData = new BitmapData(4, 4, true, 0);
        a.noise(42, 0, 255, 15);
        b.noise(42, 0, 255, 15);
        trace("noise repeats " + (a.compare(b) == 0));
        a.perlinNoise(0, 0, 2, 3, false, true, 7, false, [new Point(1, 2)]);
        trace("flat perlin " + hex(a.getPixel32(2, 3)));
        var g:BitmapData = new BitmapData(5, 3, true, 0);
        g.setPixel32(3, 1, 0xFF00FF00);
        g.setPixel32(1, 2, 0xFF00FF00);
        trace("colorBounds " + g.getColorBoundsRect(0xFFFFFFFF, 0xFF00FF00) + " none " + g.getColorBoundsRect(0xFFFFFFFF, 0xFF123456));
        var d:BitmapData = new BitmapData(4, 4, false, 0xFF000000);
        var next:int = d.pixelDissolve(d, d.rect, new Point(), 0, 0, 0xFFFFFFFF);
        trace("dissolve 0 " + next + " " + hex(d.getPixel(0, 0)) + " " + hex(d.getPixel(1, 0)));
        fails("dissolve negative", function():void { d.pixelDissolve(d, d.rect, new Point(), 0, -1); });
        var ct:Object = {redMultiplier: 0.5, greenMultiplier: 1, blueMultiplier: 0, alphaMultiplier: 1,
                         redOffset: 0, greenOffset: 16, blueOffset: 7, alphaOffset: 0};
        var c:BitmapData = new BitmapData(1, 1, false, 0xFFFF8040);
        c.colorTransform(c.rect, ct);
        trace("colorTransform " + hex(c.getPixel(0, 0)));
        var t:BitmapData = new BitmapData(4, 3, true, 0);
        t.setPixel32(2, 1, 0x80FFFFFF);
        trace("hitTest point " + t.hitTest(new Point(10, 20), 0, new Point(12, 21)) + " " + t.hitTest(new Point(10, 20), 0x80, new Point(10, 20)));
        trace("hitTest rect " + t.hitTest(new Point(0, 0), 0, new Rectangle(2, 1, 1, 1)) + " " + t.hitTest(new Point(0, 0), 0x81, new Rectangle(0, 0, 4, 3)));
        var op:BitmapData = new BitmapData(2, 2, false);
        trace("hitTest bitmap " + op.hitTest(new Point(0, 0), 0, new BitmapData(2, 2, false), new Point(2, 0)) + " " +
              op.hitTest(new Point(0, 0), 0, new BitmapData(2, 2, false), new Point(1, 1)));
        fails("hitTest plain object", function():void { op.hitTest(new Point(), 0, {}); });
        fails("hitTest no second point", function():void { op.hitTest(new Point(), 0, op); });
        t.lock();
        t.setPixel32(0, 0, 0xFFFFFFFF);
        t.unlock();
        trace("locked writes land " + hex(t.getPixel32(0, 0)));
    }

    private function drawing():void {
        trace("-- drawing");
        var src:BitmapData = new BitmapData(2, 2, true, 0);
        src.setPixel32(0, 0, 0xFFFF0000);
        src.setPixel32(1, 0, 0xFF00FF00);
        src.setPixel32(0, 1, 0xFF0000FF);
        src.setPixel32(1, 1, 0x80FFFFFF);
        var same:BitmapData = new BitmapData(2, 2, true, 0);
        same.draw(src);
        trace("identity " + (same.compare(src) == 0));
        var moved:BitmapData = new BitmapData(4, 4, false, 0xFF000000);
        moved.draw(src, {a: 2, b: 0, c: 0, d: 2, tx: 0, ty: 0});
        trace("scaled " + hex(moved.getPixel(1, 1)) + " " + hex(moved.getPixel(2, 1)) + " " + hex(moved.getPixel(1, 2)));
        var faded:BitmapData = new BitmapData(1, 1, false, 0xFF000000);
        faded.draw(src, null, {redMultiplier: 1, greenMultiplier: 1, blueMultiplier: 1, alphaMultiplier: 0.5,
                               redOffset: 0, greenOffset: 0, blueOffset: 0, alphaOffset: 0});
        trace("half alpha " + hex(faded.getPixel32(0, 0)));
        var clipped:BitmapData = new BitmapData(2, 2, false, 0xFF000000);
        clipped.draw(src, null, null, null, new Rectangle(1, 0, 1, 1));
        trace("clipped " + hex(clipped.getPixel(0, 0)) + " " + hex(clipped.getPixel(1, 0)) + " " + hex(clipped.getPixel(0, 1)));
        var self:BitmapData = new BitmapData(3, 1, false, 0xFF000000);
        self.setPixel(0, 0, 0x112233);
        self.draw(self, {a: 1, b: 0, c: 0, d: 1, tx: 1, ty: 0});
        trace("into itself " + hex(self.getPixel(1, 0)) + " " + hex(self.getPixel(2, 0)));
        var shown:Bitmap = new Bitmap(src);
        shown.x = 50;
        var fromObject:BitmapData = new BitmapData(3, 3, true, 0);
        fromObject.draw(shown, {a: 1, b: 0, c: 0, d: 1, tx: 1, ty: 1});
        trace("display object " + hex(fromObject.getPixel32(1, 1)) + " " + hex(fromObject.getPixel32(2, 1)) + " " + hex(fromObject.getPixel32(0, 0)));
        fails("draw plain object", function():void { same.draw({}); });
        fails("draw blend name", function():void { same.draw(src, null, null, "Normal"); });
        fails("draw quality", function():void { same.drawWithQuality(src, null, null, null, null, false, "ultra"); });
        same.drawWithQuality(src, null, null, "multiply", null, true, "best");
    }

    private function encoding():void {
        trace("-- encoding");
        var b:BitmapData = new BitmapData(8, 8, true, 0x80FF8000);
        var png:ByteArray = b.encode(b.rect, new PNGEncoderOptions());
        trace("png " + png[0] + " " + png[1] + png[2] + png[3] + " " + (png.length > 40));
        var pre:ByteArray = new ByteArray();
        pre.writeByte(1);
        b.encode(new Rectangle(0, 0, 4, 4), new PNGEncoderOptions(true), pre);
        trace("after existing bytes " + pre[0] + " " + pre[1] + " " + pre[2]);
        var jpg:ByteArray = new BitmapData(16, 16, false, 0xFF3366CC).encode(new Rectangle(0, 0, 16, 16), new JPEGEncoderOptions(90));
        trace("jpeg " + hex(jpg[0]) + hex(jpg[1]) + " ... " + hex(jpg[jpg.length - 2]) + hex(jpg[jpg.length - 1]));
        fails("jpeg quality 101", function():void { b.encode(b.rect, new JPEGEncoderOptions(101)); });
        fails("plain compressor", function():void { b.encode(b.rect, {}); });
        fails("rect outside", function():void { b.encode(new Rectangle(20, 20, 4, 4), new PNGEncoderOptions()); });
        fails("null rect", function():void { b.encode(null, new PNGEncoderOptions()); });
        fails("null compressor", function():void { b.encode(b.rect, null); });
    }

    private function disposal():void {
        trace("-- disposal");
        var b:BitmapData = new BitmapData(2, 2);
        var c:BitmapData = b.clone();
        b.setPixel32(0, 0, 0xFF00FF00);
        trace("clone independent " + hex(c.getPixel32(0, 0)) + " " + hex(b.getPixel32(0, 0)));
        b.dispose();
        fails("width", function():void { b.width; });
        fails("getPixel32", function():void { b.getPixel32(0, 0); });
        fails("dispose again", function():void { b.dispose(); });
        fails("as a source", function():void { c.copyPixels(b, c.rect, new Point()); });
        fails("clone", function():void { b.clone(); });
        trace("clone still there " + c.width);
    }
}
}
