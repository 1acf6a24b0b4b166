package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// The drop shadow family on a 10 x 10 opaque green square in a 20 x 20
// transparent bitmap, without blur where the modes are the point: the grown
// rectangles, outer (with and without the object), knockout, inner, the
// bevel's two-sided samples with the sub-pixel weights of a 45 degree
// offset of 2 (fraction 106/256), the gradient bevel's ramp index
// (v + 256) / 2, gradient glows with and without alphas.
public class ShadowGlowBevelModes extends Sprite {
  private static function hex(v:uint):String { var s:String = v.toString(16); while (s.length < 8) s = "0" + s; return s; }
  private static function row(b:BitmapData, y:int, x0:int, x1:int):String {
    var a:Array = []; for (var x:int = x0; x < x1; x++) a.push(hex(b.getPixel32(x, y))); return a.join(" ");
  }
  private static function src():BitmapData {
    var s:BitmapData = new BitmapData(20, 20, true, 0);
    s.fillRect(new Rectangle(5, 5, 10, 10), 0xFF00FF00);
    return s;
  }
  private static function run(name:String, f:BitmapFilter, y:int, x0:int, x1:int):void {
    var s:BitmapData = src();
    var d:BitmapData = new BitmapData(20, 20, true, 0xFF0000FF);
    d.applyFilter(s, s.rect, new Point(0, 0), f);
    trace(name + ": " + row(d, y, x0, x1));
  }
  public function ShadowGlowBevelModes() {
    var b:BitmapData = new BitmapData(100, 100, true, 0);
    trace("ds rect " + b.generateFilterRect(b.rect, new DropShadowFilter()));
    trace("glow rect " + b.generateFilterRect(b.rect, new GlowFilter()));
    trace("bevel rect " + b.generateFilterRect(b.rect, new BevelFilter()));
    trace("inner ds rect " + b.generateFilterRect(b.rect, new DropShadowFilter(4, 45, 0, 1, 4, 4, 1, 1, true)));
    var bf:BevelFilter = new BevelFilter(); bf.type = "full"; trace("bevel type " + bf.type);
    bf.type = "bogus"; trace("bevel type bogus " + bf.type);
    var gg:GradientGlowFilter = new GradientGlowFilter(0, 45, [0xFF0000, 0x00FF00], null, [0, 255]);
    trace("gg alphas " + gg.alphas);
    // shadow 3 px right, no blur, hide object: exactly the square shifted
    run("ds hide", new DropShadowFilter(3, 0, 0xFF0000, 1, 1, 1, 1, 1, false, false, true), 10, 3, 20);
    run("ds", new DropShadowFilter(3, 0, 0xFF0000, 1, 1, 1, 1, 1, false, false, false), 10, 3, 20);
    run("ds half", new DropShadowFilter(3, 0, 0xFF0000, 0.5, 1, 1, 1, 1, false, false, true), 10, 3, 20);
    run("ds knock", new DropShadowFilter(3, 0, 0xFF0000, 1, 1, 1, 1, 1, false, true, false), 10, 3, 20);
    run("ds inner", new DropShadowFilter(3, 0, 0xFF0000, 1, 1, 1, 1, 1, true, false, false), 10, 3, 20);
    run("ds inner hide", new DropShadowFilter(3, 0, 0xFF0000, 1, 1, 1, 1, 1, true, false, true), 10, 3, 20);
    run("glow knock", new GlowFilter(0xFF0000, 1, 3, 3, 1, 1, false, true), 10, 2, 18);
    run("glow inner", new GlowFilter(0xFF0000, 1, 3, 3, 1, 1, true, false), 10, 4, 16);
    run("bevel", new BevelFilter(2, 45, 0xFFFFFF, 1, 0x000000, 1, 1, 1, 1, 1, "inner"), 10, 4, 16);
    run("bevel col", new BevelFilter(2, 45, 0xFFFFFF, 1, 0x000000, 1, 1, 1, 1, 1, "inner"), 5, 4, 16);
    run("bevel outer", new BevelFilter(2, 45, 0xFFFFFF, 1, 0x000000, 1, 1, 1, 1, 1, "outer"), 10, 1, 19);
    run("bevel full", new BevelFilter(2, 45, 0xFFFFFF, 1, 0x000000, 1, 1, 1, 1, 1, "full"), 10, 1, 19);
    run("gbevel", new GradientBevelFilter(2, 45, [0xFF0000, 0x00FF00, 0x0000FF], [1, 1, 1], [0, 128, 255], 1, 1, 1, 1, "inner"), 10, 4, 16);
    run("gglow", new GradientGlowFilter(0, 45, [0xFF0000, 0xFFFF00], [0, 1], [0, 255], 3, 3, 1, 1, "outer"), 10, 0, 20);
    run("gglow noalpha", new GradientGlowFilter(0, 45, [0xFF0000, 0xFFFF00], null, [0, 255], 3, 3, 1, 1, "outer"), 10, 0, 20);
    // The object drawn over its glow: premultiplied source-over with
    // 256 - alpha, truncating. A 0x80 green over the glow's 0x80800000 gives
    // 0xC0408000 (reads c055aa00), a 0xC0 green over 0xC0C00000 gives
    // 0xF030C000 (reads f033cc00).
    for each (var a:uint in [0x80, 0xC0]) {
      var half:BitmapData = new BitmapData(20, 20, true, 0);
      half.fillRect(new Rectangle(5, 5, 10, 10), (a << 24) | 0x00FF00);
      var out:BitmapData = new BitmapData(20, 20, true, 0xFF0000FF);
      out.applyFilter(half, half.rect, new Point(0, 0), new GlowFilter(0xFF0000, 1, 0, 0, 1, 1));
      trace("glow under alpha " + a.toString(16) + ": " + row(out, 10, 9, 11));
    }
  }
}
}
