package {
import tevix.display.Sprite;
import tevix.filters.*;
import tevix.geom.Point;
import tevix.geom.Rectangle;

// The filter classes' property rules: clamps, conversions, errors, clone.
public class filter_Classes extends Sprite {
    public function filter_Classes() {
        blur();
        shadows();
        gradients();
        matrices();
        displacement();
        shader();
    }

    private function errorOf(f:Function):String {
        try {
            f();
        } catch (e:Error) {
            return e.name + " " + e.errorID;
        }
        return "none";
    }

    private function blur():void {
        trace("-- blur");
        var b:BlurFilter = new BlurFilter();
        trace(b.blurX + " " + b.blurY + " " + b.quality);
        b = new BlurFilter(300, -2, 20);
        trace(b.blurX + " " + b.blurY + " " + b.quality);
        b.quality = -1;
        trace(b.quality + " " + BitmapFilterQuality.LOW + BitmapFilterQuality.MEDIUM + BitmapFilterQuality.HIGH);
        var c:BlurFilter = b.clone() as BlurFilter;
        trace((c != b) + " " + c.blurX + " " + c.blurY + " " + c.quality + " " + (c is BitmapFilter));
        trace(new BitmapFilter().clone());
    }

    private function shadows():void {
        trace("-- shadows");
        var d:DropShadowFilter = new DropShadowFilter();
        trace(d.distance + " " + d.angle + " " + d.color + " " + d.alpha + " " + d.strength + " " + d.hideObject);
        d.strength = 300;
        trace(d.strength);
        d.strength = 1.5;
        trace(d.strength);
        d.strength = 0.001;
        trace(d.strength);
        d.alpha = 0.5;
        trace(d.alpha == 127 / 255);
        d.alpha = 7;
        trace(d.alpha);
        d.angle = 405;
        trace(Math.round(d.angle * 1e9) / 1e9);
        d.angle = -90;
        trace(Math.round(d.angle * 1e9) / 1e9);
        d.color = 0x12345678;
        trace(d.color.toString(16) + " " + d.alpha);
        d.hideObject = true;
        var dc:DropShadowFilter = d.clone() as DropShadowFilter;
        trace(dc.hideObject + " " + dc.color.toString(16) + " " + Math.round(dc.angle));
        var g:GlowFilter = new GlowFilter();
        trace(g.color.toString(16) + " " + g.blurX + " " + g.strength + " " + g.inner + " " + g.knockout);
        var bv:BevelFilter = new BevelFilter();
        trace(bv.type + " " + bv.highlightColor.toString(16) + " " + bv.shadowColor + " " + bv.shadowAlpha);
        bv.type = "middle";
        trace(bv.type);
        bv.type = BitmapFilterType.OUTER;
        trace(bv.type + " " + BitmapFilterType.FULL);
        trace(errorOf(function():void { bv.type = null; }));
        var bc:BevelFilter = bv.clone() as BevelFilter;
        trace(bc.type + " " + bc.distance);
    }

    private function gradients():void {
        trace("-- gradients");
        var colours:Array = [];
        for (var i:int = 0; i < 20; ++i) colours.push(i);
        var g:GradientGlowFilter = new GradientGlowFilter(4, 45, colours);
        trace(g.colors.length + " " + g.alphas[0] + " " + g.type);
        g.colors = [0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0];
        g.alphas = [0.5, 1];
        trace(g.alphas.join(",").substr(0, 12) + " " + g.ratios.length);
        g.ratios = [0, 128, 300];
        trace(g.colors.length + " " + g.ratios.join(","));
        trace(errorOf(function():void { g.colors = null; }) + " " + errorOf(function():void { g.ratios = null; }) +
              " " + errorOf(function():void { g.alphas = null; }));
        var b:GradientBevelFilter = new GradientBevelFilter(2, 0, [1, 2], [1, 0], [0, 255]);
        var c:GradientBevelFilter = b.clone() as GradientBevelFilter;
        trace(c.colors.join(",") + " " + c.alphas.join(",") + " " + c.ratios.join(",") + " " + c.distance);
    }

    private function matrices():void {
        trace("-- matrices");
        var m:ColorMatrixFilter = new ColorMatrixFilter();
        trace(m.matrix.length + " " + m.matrix[0] + " " + m.matrix[18]);
        m.matrix = [0.1, 2];
        trace(m.matrix.length + " " + m.matrix[0] + " " + m.matrix[1] + " " + m.matrix[2]);
        trace(errorOf(function():void { m.matrix = null; }));
        var c:ConvolutionFilter = new ConvolutionFilter(3, 3, [1, 2, 3, 4, 5, 6, 7, 8, 9], 0.1);
        c.matrixX = 2;
        trace(c.matrix.length + " " + c.matrixX + " " + c.divisor + " " + c.preserveAlpha + " " + c.alpha);
        c.matrixX = 40;
        trace(c.matrixX + " " + c.matrix.length);
        c.matrix = [1];
        trace(c.matrix.slice(0, 3).join(","));
        var cc:ConvolutionFilter = c.clone() as ConvolutionFilter;
        trace(cc.matrix.length + " " + cc.matrixX + " " + cc.matrixY);
    }

    private function displacement():void {
        trace("-- displacement");
        var d:DisplacementMapFilter = new DisplacementMapFilter();
        trace(d.mapBitmap + " " + d.mapPoint + " " + d.mode + " " + d.scaleX);
        d.mapPoint = new Point(2.9, -1.9);
        trace(d.mapPoint);
        trace(errorOf(function():void { d.mode = "CLAMP"; }) + " " + errorOf(function():void { d.mode = null; }) +
              " " + errorOf(function():void { d.mapPoint = null; }));
        d.mode = DisplacementMapFilterMode.COLOR;
        d.scaleX = 1e6;
        d.scaleY = 0.1;
        trace(d.mode + " " + d.scaleX + " " + d.scaleY);
        var c:DisplacementMapFilter = d.clone() as DisplacementMapFilter;
        trace(c.mode + " " + c.mapPoint + " " + c.scaleX);
    }

    private function shader():void {
        trace("-- shader");
        var s:ShaderFilter = new ShaderFilter();
        trace(s.shader + " " + s.leftExtension + " " + s.bottomExtension);
        s.rightExtension = 5;
        s.topExtension = 2;
        trace(s.rightExtension + " " + s.topExtension);
        trace(errorOf(function():void { s.leftExtension = -1; }) + " " + errorOf(function():void { s.shader = null; }));
    }
}
}
