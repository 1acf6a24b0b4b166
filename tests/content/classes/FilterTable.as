package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// The filter classes from script: constructor defaults, the clamps of
// their setters (blur, quality, strength, alpha, angle, colour, scale), the
// gradient entry counts, the null and unknown-value errors, a disposed
// displacement map (2015), clone and reading filters back from a list.
public class FilterTable extends Sprite {
  private function t(label:String, f:Function):void {
    try { trace(label + ": " + f()); } catch (e:Error) { trace(label + ": " + Object(e).constructor + " " + e.errorID); }
  }
  public function FilterTable() {
    var b:BlurFilter = new BlurFilter();
    t("blur defaults", function():* { return [b.blurX, b.blurY, b.quality]; });
    t("quality 20", function():* { b.quality = 20; return b.quality; });
    t("quality -1", function():* { b.quality = -1; return b.quality; });
    t("blurX 300", function():* { b.blurX = 300; return b.blurX; });
    t("blurX -3", function():* { b.blurX = -3; return b.blurX; });
    t("blurX NaN", function():* { b.blurX = NaN; return b.blurX; });
    var d:DropShadowFilter = new DropShadowFilter();
    t("ds defaults", function():* { return [d.distance, d.angle, d.color, d.alpha, d.blurX, d.blurY, d.strength, d.quality, d.inner, d.knockout, d.hideObject]; });
    t("strength 300", function():* { d.strength = 300; return d.strength; });
    t("strength 1.5", function():* { d.strength = 1.5; return d.strength; });
    t("strength 0.001", function():* { d.strength = 0.001; return d.strength; });
    t("strength -1", function():* { d.strength = -1; return d.strength; });
    t("alpha 0.5", function():* { d.alpha = 0.5; return d.alpha == 127/255; });
    t("alpha 2", function():* { d.alpha = 2; return d.alpha; });
    t("angle 405", function():* { d.angle = 405; return Math.round(d.angle*1e6)/1e6; });
    t("angle -90", function():* { d.angle = -90; return Math.round(d.angle*1e6)/1e6; });
    t("color 0x12345678", function():* { d.color = 0x12345678; return d.color.toString(16); });
    t("distance -7.5", function():* { d.distance = -7.5; return d.distance; });
    var g:GlowFilter = new GlowFilter();
    t("glow defaults", function():* { return [g.color, g.alpha, g.blurX, g.blurY, g.strength, g.quality, g.inner, g.knockout]; });
    var bv:BevelFilter = new BevelFilter();
    t("bevel defaults", function():* { return [bv.distance, bv.angle, bv.highlightColor, bv.highlightAlpha, bv.shadowColor, bv.shadowAlpha, bv.blurX, bv.blurY, bv.strength, bv.quality, bv.type, bv.knockout]; });
    t("bevel middle", function():* { bv.type = "middle"; return bv.type; });
    t("bevel outer", function():* { bv.type = "outer"; return bv.type; });
    t("bevel null", function():* { bv.type = null; return bv.type; });
    var gg:GradientGlowFilter = new GradientGlowFilter();
    t("gg defaults", function():* { return [gg.distance, gg.angle, gg.colors, gg.alphas, gg.ratios, gg.blurX, gg.strength, gg.quality, gg.type, gg.knockout]; });
    var many:Array = []; for (var i:int = 0; i < 20; i++) many.push(i);
    t("gg 20 colors", function():* { gg.colors = many; return gg.colors.length; });
    t("gg 5 colors then 3 ratios", function():* { gg.colors = [1,2,3,4,5]; gg.ratios = [0, 128, 300]; return gg.ratios + " / " + gg.colors; });
    t("gg alphas short", function():* { gg.alphas = [0.5]; return gg.alphas; });
    t("gg colors null", function():* { gg.colors = null; return gg.colors; });
    t("gg ratios null", function():* { gg.ratios = null; return 1; });
    t("gg alphas null", function():* { gg.alphas = null; return 1; });
    var gb:GradientBevelFilter = new GradientBevelFilter(4, 45, [0xff0000, 0xff], [1, 0.5], [0, 255]);
    t("gb", function():* { return [gb.colors, gb.alphas, gb.ratios, gb.type]; });
    var cm:ColorMatrixFilter = new ColorMatrixFilter();
    t("cm default", function():* { return cm.matrix; });
    t("cm short", function():* { cm.matrix = [1, 2]; return cm.matrix; });
    t("cm null", function():* { cm.matrix = null; return 1; });
    var cv:ConvolutionFilter = new ConvolutionFilter();
    t("cv defaults", function():* { return [cv.matrixX, cv.matrixY, cv.matrix, cv.divisor, cv.bias, cv.preserveAlpha, cv.clamp, cv.color, cv.alpha]; });
    t("cv 3x3 then 2", function():* { cv.matrixX = 3; cv.matrixY = 3; cv.matrixX = 2; return cv.matrix.length; });
    t("cv 20", function():* { cv.matrixX = 20; return cv.matrixX; });
    t("cv matrix null", function():* { cv.matrix = null; return 1; });
    var dm:DisplacementMapFilter = new DisplacementMapFilter();
    t("dm defaults", function():* { return [dm.mapBitmap, dm.mapPoint, dm.componentX, dm.componentY, dm.scaleX, dm.scaleY, dm.mode, dm.color, dm.alpha]; });
    t("dm CLAMP", function():* { dm.mode = "CLAMP"; return dm.mode; });
    t("dm color", function():* { dm.mode = "color"; return dm.mode; });
    t("dm mode null", function():* { dm.mode = null; return dm.mode; });
    t("dm mapPoint", function():* { dm.mapPoint = new Point(2.9, -1.9); return dm.mapPoint; });
    t("dm mapPoint null", function():* { dm.mapPoint = null; return 1; });
    t("dm scaleX 1e6", function():* { dm.scaleX = 1e6; return dm.scaleX; });
    t("dm mapBitmap null", function():* { dm.mapBitmap = null; return 1; });
    t("dm disposed", function():* { var bd:BitmapData = new BitmapData(2, 2); bd.dispose(); dm.mapBitmap = bd; return 1; });
    t("clone", function():* { var c:DropShadowFilter = d.clone() as DropShadowFilter; return [c.distance, c.strength, c.color]; });
    t("BitmapFilter clone", function():* { return new BitmapFilter().clone(); });
    t("quality consts", function():* { return [BitmapFilterQuality.LOW, BitmapFilterQuality.MEDIUM, BitmapFilterQuality.HIGH, BitmapFilterType.FULL]; });
    var s:Sprite = new Sprite();
    t("filters readback", function():* { s.filters = [new GlowFilter(0x00ff00, 0.5, 8, 8, 3, 2, true, true)]; var f:GlowFilter = s.filters[0]; return [f.color, f.alpha == 127/255, f.blurX, f.strength, f.quality, f.inner, f.knockout, s.filters[0] == s.filters[0]]; });
    t("shader filter null", function():* { return new ShaderFilter().shader; });
    t("shader filter apply", function():* { s.filters = [new ShaderFilter()]; return s.filters.length; });
    t("shader without byte code", function():* { new ShaderFilter().shader = new Shader(); return 1; });
    t("constructed with one", function():* { return new ShaderFilter(new Shader()); });
  }
}
}
