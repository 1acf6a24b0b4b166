// qel: --frames 4
package {
import tevix.display.*;
import tevix.events.Event;
import tevix.filters.BlurFilter;
import tevix.geom.*;
import tevix.utils.ByteArray;
// BitmapData's script contract: every member of a disposed bitmap throws
// 2015 before it looks at its arguments, the null-argument (2007) and
// range errors of the members in their order, and encode: PNG, JPEG and
// JPEG XR with their option checks, a lossless JPEG XR file decoding to
// the pixels it was made from.
public class BitmapDataRules extends Sprite {
  private function t(label:String, f:Function):void {
    try { trace(label + ": " + f()); } catch (e:Error) { trace(label + ": " + e.name + " " + e.errorID); }
  }
  private static function hex(v:uint):String { return v.toString(16); }
  private var loader:Loader;
  public function BitmapDataRules() {
    var gone:BitmapData = new BitmapData(3, 3);
    gone.dispose();
    var live:BitmapData = new BitmapData(4, 4, true, 0xFFFF0000);
    // A disposed bitmap: 2015 first, whatever the arguments.
    var disposed:Object = {
      getVector: function():* { return gone.getVector(null); },
      setVector: function():void { gone.setVector(null, null); },
      hitTest: function():* { return gone.hitTest(null, 0, null); },
      generateFilterRect: function():* { return gone.generateFilterRect(null, null); },
      colorTransform: function():void { gone.colorTransform(null, null); },
      copyPixels: function():void { gone.copyPixels(null, null, null); },
      threshold: function():* { return gone.threshold(null, null, null, null, 0); },
      encode: function():* { return gone.encode(null, null); },
      draw: function():void { gone.draw(null); },
      dispose: function():* { gone.dispose(); return "again"; }
    };
    for each (var name:String in ["getVector", "setVector", "hitTest", "generateFilterRect", "colorTransform",
                                  "copyPixels", "threshold", "encode", "draw", "dispose"])
      t("disposed " + name, disposed[name]);
    // Live bitmaps: the argument errors.
    t("getVector null", function():* { return live.getVector(null); });
    t("setVector null vector", function():void { live.setVector(live.rect, null); });
    t("setVector short", function():* {
      var x:BitmapData = new BitmapData(2, 2, false, 0);
      try { x.setVector(x.rect, new <uint>[0xFFFF0000, 0xFFFF0000, 0xFFFF0000]); } catch (e:Error) { return e.errorID + " " + hex(x.getPixel32(0, 0)); }
      return "none";
    });
    t("hitTest null point", function():* { return live.hitTest(null, 0, new Point()); });
    t("hitTest plain object", function():* { return live.hitTest(new Point(), 0, {}); });
    t("hitTest bitmap without point", function():* { return live.hitTest(new Point(), 0, live); });
    t("generateFilterRect null rect", function():* { return live.generateFilterRect(null, new BlurFilter()); });
    t("generateFilterRect blur", function():* { return live.generateFilterRect(live.rect, new BlurFilter(4, 4)); });
    t("colorTransform null", function():void { live.colorTransform(live.rect, null); });
    t("threshold =", function():* { return live.threshold(live, live.rect, new Point(), "=", 0); });
    t("pixelDissolve -1", function():* { return live.pixelDissolve(live, live.rect, new Point(), 0, -1); });
    t("drawWithQuality BEST", function():void { live.drawWithQuality(live, null, null, null, null, false, "BEST"); });
    t("draw plain object", function():void { live.draw({}); });
    // encode
    var d:BitmapData = new BitmapData(17, 9, false, 0xFF336699);
    d.setPixel(16, 8, 0xFF0000);
    var a:BitmapData = new BitmapData(5, 3, true, 0x80FF0000);
    t("encode outside", function():* { return d.encode(new Rectangle(20, 20, 2, 2), new PNGEncoderOptions()); });
    t("encode plain object", function():* { return d.encode(d.rect, {}); });
    t("encode JPEG 101", function():* { return d.encode(d.rect, new JPEGEncoderOptions(101)); });
    t("encode PNG", function():* { var b:ByteArray = d.encode(d.rect, new PNGEncoderOptions()); return hex(b[1]) + hex(b[2]) + hex(b[3]) + " " + (b.position == b.length); });
    t("encode JPEG", function():* { var b:ByteArray = d.encode(d.rect, new JPEGEncoderOptions()); return hex(b[0]) + hex(b[1]); });
    t("JPEG XR defaults", function():* { var o:JPEGXREncoderOptions = new JPEGXREncoderOptions(); return [o.quantization, o.colorSpace, o.trimFlexBits]; });
    t("JPEG XR quantization 101", function():* { return d.encode(d.rect, new JPEGXREncoderOptions(101, null)); });
    t("JPEG XR null colour space", function():* { return d.encode(d.rect, new JPEGXREncoderOptions(20, null, 300)); });
    t("JPEG XR colour space 4:1:1", function():* { return d.encode(d.rect, new JPEGXREncoderOptions(20, "4:1:1", 300)); });
    t("JPEG XR flex bits 256", function():* { return d.encode(d.rect, new JPEGXREncoderOptions(20, "auto", 256)); });
    for each (var space:String in ["auto", "4:4:4", "4:2:2", "4:2:0"])
      t("JPEG XR " + space, function():* { var b:ByteArray = d.encode(d.rect, new JPEGXREncoderOptions(20, space, 3)); return hex(b[0]) + hex(b[1]) + hex(b[2]) + hex(b[3]); });
    t("JPEG XR into a ByteArray", function():* {
      var into:ByteArray = new ByteArray();
      into.writeUTFBytes("xyz");
      var out:ByteArray = d.encode(d.rect, new JPEGXREncoderOptions(), into);
      return (out == into) + " " + String.fromCharCode(into[3], into[4]) + " " + (into.position == into.length);
    });
    t("JPEG XR shrinks", function():* {
      var big:BitmapData = new BitmapData(120, 80, false, 0);
      big.noise(7);
      var sizes:Array = [0, 10, 50, 100].map(function(q:int, ...rest):uint { return big.encode(big.rect, new JPEGXREncoderOptions(q)).length; });
      return sizes[0] > sizes[1] && sizes[1] > sizes[2] && sizes[2] > sizes[3];
    });
    decode(["opaque", d.encode(new Rectangle(10, 5, 100, 100), new JPEGXREncoderOptions(0)), 6, 3],
           ["alpha", a.encode(a.rect, new JPEGXREncoderOptions(0)), 2, 1]);
  }
  // Lossless files through the Loader: size and one pixel each.
  private function decode(...files):void {
    if (files.length == 0) return;
    var f:Array = files.shift();
    loader = new Loader();
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      var bd:BitmapData = Bitmap(loader.content).bitmapData;
      trace("decoded " + f[0] + ": " + bd.width + "x" + bd.height + " " + hex(bd.getPixel32(f[2], f[3])));
      decode.apply(null, files);
    });
    loader.loadBytes(f[1]);
  }
}
}
