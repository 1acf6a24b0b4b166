// The drawing API from script: argument errors, keyword and size rules seen
// through the drawing's bounds, the graphics-data classes and their
// replay, and copyFrom. Each case traces one line.
package {
import tevix.display.BitmapData;
import tevix.display.Graphics;
import tevix.display.GraphicsBitmapFill;
import tevix.display.GraphicsEndFill;
import tevix.display.GraphicsGradientFill;
import tevix.display.GraphicsPath;
import tevix.display.GraphicsPathCommand;
import tevix.display.GraphicsPathWinding;
import tevix.display.GraphicsShaderFill;
import tevix.display.GraphicsSolidFill;
import tevix.display.GraphicsStroke;
import tevix.display.GraphicsTrianglePath;
import tevix.display.IGraphicsData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GraphicsApi extends Sprite {
    private function fresh():Shape {
        var s:Shape = new Shape();
        addChild(s);
        return s;
    }

    private function box(s:Shape):String {
        var r:Rectangle = s.getBounds(s);
        if (r.width == 0 && r.height == 0) return "empty";
        return r.x + " " + r.y + " " + r.width + " " + r.height;
    }

    private function attempt(label:String, f:Function):void {
        try {
            f();
            trace(label + " ok");
        } catch (e:Error) {
            trace(label + " " + e.errorID);
        }
    }

    private function nums(...values):Vector.<Number> {
        var v:Vector.<Number> = new Vector.<Number>();
        for each (var x:Number in values) v.push(x);
        return v;
    }

    private function ints(...values):Vector.<int> {
        var v:Vector.<int> = new Vector.<int>();
        for each (var x:int in values) v.push(x);
        return v;
    }

    public function GraphicsApi() {
        var g:Graphics = fresh().graphics;
        attempt("construct", function():void { new Graphics(); });

        // Sizes and positions.
        attempt("rect NaN width", function():void { g.drawRect(0, 0, NaN, 10); });
        var s:Shape = fresh();
        s.graphics.beginFill(0);
        s.graphics.drawRect(NaN, 5, 10, 10);
        trace("rect NaN x " + box(s));
        attempt("roundRect NaN width", function():void { g.drawRoundRect(0, 0, NaN, 10, 5); });
        attempt("roundRectComplex NaN radius", function():void { g.drawRoundRectComplex(0, 0, 10, 10, 1, NaN, 1, 1); });
        s = fresh();
        s.graphics.beginFill(0);
        s.graphics.drawRoundRect(0, 0, 100, 50, 20);
        trace("roundRect " + box(s));
        s = fresh();
        s.graphics.beginFill(0);
        s.graphics.drawRoundRectComplex(10, 10, 100, 50, 80, 80, 0, 5);
        trace("roundRectComplex " + box(s));
        s = fresh();
        s.graphics.beginFill(0);
        s.graphics.drawCircle(50, 50, 20);
        trace("circle " + box(s));

        // Line widths: rounded, clamped, hairline; a miter limit below 1 is 1.
        var widths:Array = [2.6, 300, -4];
        for each (var w:Number in widths) {
            s = fresh();
            s.graphics.lineStyle(w);
            s.graphics.moveTo(0, 0);
            s.graphics.lineTo(100, 0);
            trace("line " + w + " " + box(s));
        }
        s = fresh();
        s.graphics.lineStyle(1, 0, 1, false, "normal", null, "miter", 0.5);
        s.graphics.moveTo(0, 0);
        s.graphics.lineTo(100, 0);
        trace("miter 0.5 " + box(s));
        s = fresh();
        s.graphics.lineStyle();
        s.graphics.moveTo(0, 0);
        s.graphics.lineTo(100, 0);
        trace("no line " + box(s));

        // Gradients.
        attempt("gradient null type", function():void { g.beginGradientFill(null, [0], [1], [0]); });
        attempt("gradient null colors", function():void { g.beginGradientFill("linear", null, [1], [0]); });
        attempt("gradient bad type", function():void { g.beginGradientFill("conic", [0], [1], [0]); });
        attempt("gradient defaults", function():void { g.beginGradientFill("linear", [0xFF0000, 0x0000FF], null, null); });
        attempt("gradient short alphas", function():void { g.beginGradientFill("radial", [0, 1], [1], [0, 255]); });
        attempt("gradient bad ratio", function():void { g.lineGradientStyle("linear", [0, 1], [1, 1], [0, 400]); });
        var many:Array = [];
        for (var k:int = 0; k < 17; k++) many.push(k);
        attempt("gradient 17", function():void {
            g.beginGradientFill("radial", many, many, many, new Matrix(), "reflect", "linearRGB", -3);
        });

        // Bitmaps and shaders.
        attempt("bitmap null", function():void { g.beginBitmapFill(null); });
        attempt("line bitmap null", function():void { g.lineBitmapStyle(null); });
        var gone:BitmapData = new BitmapData(4, 4);
        gone.dispose();
        attempt("bitmap disposed", function():void { g.beginBitmapFill(gone); });
        attempt("shader null", function():void { g.beginShaderFill(null); g.lineShaderStyle(null); });

        // Paths.
        attempt("path odd data", function():void { g.drawPath(ints(1, 2), nums(0, 0, 5)); });
        attempt("path bad winding", function():void { g.drawPath(ints(1), nums(0, 0), "spiral"); });
        s = fresh();
        s.graphics.beginFill(0);
        s.graphics.drawPath(new Vector.<int>(), nums(0, 0, 10, 10));
        trace("path no commands " + box(s));
        s = fresh();
        s.graphics.beginFill(0);
        s.graphics.drawPath(ints(1, 2, 2, 3, 6, 4, 5), nums(0, 0, 40, 0, 40, 40, 20, 60, 0, 40, 10, 30, 0, 20,
                                                          9, 9, 0, 0, 9, 9, -5, 10), GraphicsPathWinding.NON_ZERO);
        trace("path " + box(s));
        s = fresh();
        s.graphics.beginFill(0);
        s.graphics.drawPath(ints(1, 2, 2), nums(NaN, 0, 50, NaN, 50, 50));
        trace("path NaN " + box(s));

        // Triangles.
        attempt("triangles 10", function():void { g.drawTriangles(nums(0, 0, 1, 0, 1, 1, 0, 1, 2, 2)); });
        attempt("triangles indices 4", function():void { g.drawTriangles(nums(0, 0, 1, 0, 1, 1), ints(0, 1, 2, 0)); });
        attempt("triangles uvt 9", function():void {
            g.drawTriangles(nums(0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1), null, nums(0, 0, 0, 0, 0, 0, 0, 0, 0));
        });
        attempt("triangles uvt 12 and 18", function():void {
            var v:Vector.<Number> = nums(0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1);
            g.drawTriangles(v, null, nums(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
            g.drawTriangles(v, null, nums(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        });
        attempt("triangles bad culling", function():void { g.drawTriangles(nums(0, 0, 1, 0, 1, 1), null, null, "both"); });
        attempt("triangles index out of range", function():void {
            g.beginFill(0);
            g.drawTriangles(nums(0, 0, 10, 0, 10, 10), ints(0, 1, 99, -1, 0, 1));
            g.endFill();
        });
        s = fresh();
        s.graphics.beginFill(0);
        s.graphics.drawTriangles(nums(0, 0, 30, 0, 30, 20, 50, 50, 60, 50, 60, 70));
        trace("triangles " + box(s));

        // Graphics data.
        var stroke:GraphicsStroke = new GraphicsStroke();
        trace("stroke defaults " + stroke.thickness + " " + stroke.pixelHinting + " " + stroke.scaleMode + " " +
              stroke.caps + " " + stroke.joints + " " + stroke.miterLimit + " " + stroke.fill);
        attempt("stroke caps", function():void { stroke.caps = "butt"; });
        attempt("stroke ctor joints", function():void { new GraphicsStroke(1, false, "normal", "none", "sharp"); });
        attempt("path ctor winding", function():void { new GraphicsPath(null, null, "odd"); });
        attempt("triangle path culling", function():void { new GraphicsTrianglePath(null, null, null, "back"); });
        var loose:GraphicsGradientFill = new GraphicsGradientFill("conic", null, null, null, null, "wrap");
        trace("gradient data unchecked " + loose.type + " " + loose.spreadMethod + " " + loose.interpolationMethod);
        attempt("gradient data type", function():void { loose.type = "conic"; });
        attempt("gradient data interpolation", function():void { loose.interpolationMethod = "hsv"; });
        var path:GraphicsPath = new GraphicsPath();
        path.moveTo(0, 0);
        path.lineTo(10, 0);
        path.curveTo(20, 0, 20, 10);
        path.cubicCurveTo(20, 20, 10, 20, 0, 20);
        path.wideMoveTo(5, 5);
        path.wideLineTo(6, 6);
        trace("path builders " + path.commands + " / " + path.data);
        trace("path commands " + GraphicsPathCommand.NO_OP + GraphicsPathCommand.MOVE_TO + GraphicsPathCommand.LINE_TO +
              GraphicsPathCommand.CURVE_TO + GraphicsPathCommand.WIDE_MOVE_TO + GraphicsPathCommand.WIDE_LINE_TO +
              GraphicsPathCommand.CUBIC_CURVE_TO + " " + GraphicsPathWinding.EVEN_ODD + " " + GraphicsPathWinding.NON_ZERO);

        var data:Vector.<IGraphicsData> = new Vector.<IGraphicsData>();
        data.push(new GraphicsStroke(4, false, "normal", "none", "miter", 3, new GraphicsSolidFill(0xFF0000)));
        data.push(new GraphicsSolidFill(0x00FF00, 0.5));
        data.push(path);
        data.push(new GraphicsEndFill());
        data.push(new GraphicsStroke(2, false, "normal", "round", "round", 3,
                                     new GraphicsBitmapFill(new BitmapData(2, 2))));
        data.push(new GraphicsShaderFill());
        data.push(new GraphicsTrianglePath(nums(100, 100, 110, 100, 110, 110)));
        data.push(new GraphicsStroke());
        var replayed:Shape = fresh();
        replayed.graphics.drawGraphicsData(data);
        var direct:Shape = fresh();
        direct.graphics.lineStyle(4, 0xFF0000, 1, false, "normal", "none", "miter", 3);
        direct.graphics.beginFill(0x00FF00, 0.5);
        direct.graphics.drawPath(path.commands, path.data);
        direct.graphics.endFill();
        direct.graphics.lineStyle(2, 0, 1, false, "normal", "round", "round", 3);
        direct.graphics.lineBitmapStyle(new BitmapData(2, 2));
        direct.graphics.drawTriangles(nums(100, 100, 110, 100, 110, 110));
        direct.graphics.lineStyle();
        trace("replayed " + box(replayed) + " direct " + box(direct));
        replayed.graphics.drawGraphicsData(null);
        trace("replayed null " + box(replayed));

        // copyFrom.
        var copy:Shape = fresh();
        copy.graphics.copyFrom(direct.graphics);
        trace("copy " + box(copy));
        direct.graphics.clear();
        trace("copy after source clear " + box(copy) + " source " + box(direct));
        copy.graphics.copyFrom(copy.graphics);
        trace("copy of itself " + box(copy));
        copy.graphics.copyFrom(null);
        trace("copy null " + box(copy));
        trace("done");
    }
}
}
