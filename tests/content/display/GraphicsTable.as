package {
import tevix.display.*;
import tevix.geom.*;
// The drawing API from script: the class refuses construction (2012), the
// keyword checks of the fills, strokes and paths (2007, 2008, and what is
// ignored), NaN sizes (2004) and positions (0), the vector checks of
// drawPath and drawTriangles, disposed bitmaps (2015), the bounds the
// shapes give, the graphics-data classes and drawGraphicsData.
public class GraphicsTable extends Sprite {
  private function t(label:String, f:Function):void {
    try { trace(label + ": " + f()); } catch (e:Error) { trace(label + ": " + Object(e).constructor + " " + e.errorID); }
  }
  private function box(f:Function):String { var s:Shape = new Shape(); f(s.graphics); var r:Rectangle = s.getBounds(s); return r.toString(); }
  public function GraphicsTable() {
    t("new Graphics", function():* { return new Graphics(); });
    t("gradient type bad", function():* { new Shape().graphics.beginGradientFill("conic", [0, 1], [1, 1], [0, 255]); return 1; });
    t("gradient type null", function():* { new Shape().graphics.beginGradientFill(null, [0, 1], [1, 1], [0, 255]); return 1; });
    t("gradient null arrays", function():* { new Shape().graphics.beginGradientFill("linear", [0xFF0000, 0xFF], null, null); return 1; });
    t("gradient spread bad", function():* { new Shape().graphics.beginGradientFill("linear", [0, 1], [1, 1], [0, 255], null, "x"); return 1; });
    t("gradient interp bad", function():* { new Shape().graphics.beginGradientFill("linear", [0, 1], [1, 1], [0, 255], null, "pad", "x"); return 1; });
    t("lineGradient type bad", function():* { new Shape().graphics.lineGradientStyle("x", [0, 1], [1, 1], [0, 255]); return 1; });
    t("lineStyle scaleMode bad", function():* { new Shape().graphics.lineStyle(1, 0, 1, false, "x"); return 1; });
    t("lineStyle caps bad", function():* { new Shape().graphics.lineStyle(1, 0, 1, false, "normal", "x"); return 1; });
    t("bitmapFill null", function():* { new Shape().graphics.beginBitmapFill(null); return 1; });
    t("shaderFill null", function():* { new Shape().graphics.beginShaderFill(null); return 1; });
    t("roundRect NaN", function():* { new Shape().graphics.drawRoundRect(0, 0, NaN, 10, 5); return 1; });
    t("rect NaN", function():* { return box(function(g:Graphics):void { g.beginFill(0); g.drawRect(NaN, 0, 10, 10); }); });
    t("rect", function():* { return box(function(g:Graphics):void { g.beginFill(0); g.drawRect(1, 2, 10, 20); }); });
    t("rect line 4", function():* { return box(function(g:Graphics):void { g.lineStyle(4); g.drawRect(0, 0, 10, 10); }); });
    t("circle", function():* { return box(function(g:Graphics):void { g.beginFill(0); g.drawCircle(10, 10, 5); }); });
    t("ellipse", function():* { return box(function(g:Graphics):void { g.beginFill(0); g.drawEllipse(0, 0, 30, 10); }); });
    t("roundRectComplex", function():* { return box(function(g:Graphics):void { g.beginFill(0); g.drawRoundRectComplex(0, 0, 30, 10, 1, 2, 3, 4); }); });
    t("drawPath 3 data", function():* { new Shape().graphics.drawPath(Vector.<int>([1, 2]), Vector.<Number>([1, 2, 3])); return 1; });
    t("drawPath empty", function():* { new Shape().graphics.drawPath(new Vector.<int>(), new Vector.<Number>()); return 1; });
    t("drawPath winding bad", function():* { new Shape().graphics.drawPath(Vector.<int>([1, 2]), Vector.<Number>([1, 2, 3, 4]), "x"); return 1; });
    t("drawPath", function():* { return box(function(g:Graphics):void { g.beginFill(0); g.drawPath(Vector.<int>([1, 2, 2]), Vector.<Number>([0, 0, 10, 0, 10, 10])); }); });
    t("triangles 12", function():* { return box(function(g:Graphics):void { g.beginFill(0); g.drawTriangles(Vector.<Number>([0,0, 10,0, 0,10, 10,10, 20,10, 10,20])); }); });
    t("triangles 10", function():* { new Shape().graphics.drawTriangles(Vector.<Number>([0,0,10,0,0,10,10,10,20,10])); return 1; });
    t("triangles uvt 9", function():* { new Shape().graphics.drawTriangles(Vector.<Number>([0,0,10,0,0,10,10,10,20,10,10,20]), null, Vector.<Number>([0,0,0,0,0,0,0,0,0])); return 1; });
    t("triangles uvt 18", function():* { new Shape().graphics.drawTriangles(Vector.<Number>([0,0,10,0,0,10,10,10,20,10,10,20]), null, Vector.<Number>([0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0])); return 1; });
    t("triangles culling bad", function():* { new Shape().graphics.drawTriangles(Vector.<Number>([0,0,10,0,0,10]), null, null, "x"); return 1; });
    t("triangles null", function():* { new Shape().graphics.drawTriangles(null); return 1; });
    t("copyFrom null", function():* { var s:Shape = new Shape(); s.graphics.beginFill(0); s.graphics.drawRect(0,0,5,5); s.graphics.copyFrom(null); return s.width; });
    t("copyFrom", function():* { var a:Shape = new Shape(); a.graphics.beginFill(0); a.graphics.drawRect(0,0,5,5); var b:Shape = new Shape(); b.graphics.copyFrom(a.graphics); return b.width; });
    t("curveTo", function():* { return box(function(g:Graphics):void { g.lineStyle(0); g.moveTo(0,0); g.curveTo(10, 20, 20, 0); }); });
    t("cubicCurveTo", function():* { return box(function(g:Graphics):void { g.lineStyle(0); g.moveTo(0,0); g.cubicCurveTo(0, 20, 20, 20, 20, 0); }); });
    t("clear", function():* { return box(function(g:Graphics):void { g.beginFill(0); g.drawRect(0,0,5,5); g.clear(); }); });
    t("stroke bad", function():* { new GraphicsStroke(1, false, "x"); return 1; });
    t("stroke defaults", function():* { var s:GraphicsStroke = new GraphicsStroke(); return [s.thickness, s.pixelHinting, s.scaleMode, s.caps, s.joints, s.miterLimit, s.fill]; });
    t("gradfill bad", function():* { new GraphicsGradientFill("x"); return 1; });
    t("gradfill defaults", function():* { var s:GraphicsGradientFill = new GraphicsGradientFill(); return [s.type, s.colors, s.alphas, s.ratios, s.matrix, s.spreadMethod, s.interpolationMethod, s.focalPointRatio]; });
    t("path winding bad", function():* { new GraphicsPath(null, null, "x"); return 1; });
    t("tripath culling bad", function():* { new GraphicsTrianglePath(null, null, null, "x"); return 1; });
    t("spread none", function():* { var s:GraphicsGradientFill = new GraphicsGradientFill(); s.spreadMethod = "none"; return s.spreadMethod; });

    t("rect NaN w", function():* { new Shape().graphics.drawRect(0, 0, NaN, 10); return 1; });
    t("roundRectComplex NaN", function():* { new Shape().graphics.drawRoundRectComplex(0, 0, 10, 10, NaN, 0, 0, 0); return 1; });
    t("bitmapFill disposed", function():* { var b:BitmapData = new BitmapData(2,2); b.dispose(); new Shape().graphics.beginBitmapFill(b); return 1; });
    t("lineBitmap disposed", function():* { var b:BitmapData = new BitmapData(2,2); b.dispose(); new Shape().graphics.lineBitmapStyle(b); return 1; });
    t("gradfill set bad", function():* { var s:GraphicsGradientFill = new GraphicsGradientFill(); s.spreadMethod = "x"; return s.spreadMethod; });
    t("gradfill type bad", function():* { var s:GraphicsGradientFill = new GraphicsGradientFill(); s.type = "x"; return s.type; });
    t("gradfill interp bad", function():* { var s:GraphicsGradientFill = new GraphicsGradientFill(); s.interpolationMethod = "x"; return s.interpolationMethod; });
    t("stroke set bad", function():* { var s:GraphicsStroke = new GraphicsStroke(); s.joints = "x"; return s.joints; });
    t("stroke caps bad", function():* { var s:GraphicsStroke = new GraphicsStroke(); s.caps = "x"; return s.caps; });
    t("path set bad", function():* { var s:GraphicsPath = new GraphicsPath(); s.winding = "x"; return s.winding; });
    t("path builders", function():* { var p:GraphicsPath = new GraphicsPath(); p.moveTo(1,2); p.lineTo(3,4); p.curveTo(1,2,3,4); p.cubicCurveTo(1,2,3,4,5,6); p.wideMoveTo(7,8); p.wideLineTo(9,10); return p.commands + " / " + p.data; });
    t("drawGraphicsData", function():* { var s:Shape = new Shape(); var p:GraphicsPath = new GraphicsPath(); p.moveTo(0,0); p.lineTo(10,0); p.lineTo(10,10);
        s.graphics.drawGraphicsData(Vector.<IGraphicsData>([new GraphicsSolidFill(0xff0000), p, new GraphicsEndFill()])); return s.width + "x" + s.height; });
    t("drawGraphicsData null", function():* { new Shape().graphics.drawGraphicsData(null); return 1; });
    t("drawRoundRect 0", function():* { var s:Shape = new Shape(); s.graphics.beginFill(0); s.graphics.drawRoundRect(0,0,100,50,0); return s.width + "x" + s.height; });
    t("pathcommand consts", function():* { return [GraphicsPathCommand.NO_OP, GraphicsPathCommand.MOVE_TO, GraphicsPathCommand.CUBIC_CURVE_TO, GraphicsPathWinding.NON_ZERO]; });
    t("lineStyle no args", function():* { var s:Shape = new Shape(); s.graphics.lineStyle(); s.graphics.moveTo(0,0); s.graphics.lineTo(10, 0); return s.width + "x" + s.height; });
    t("lineStyle 300", function():* { var s:Shape = new Shape(); s.graphics.lineStyle(300); s.graphics.moveTo(0,0); s.graphics.lineTo(10, 0); return s.width + "x" + s.height; });
    t("lineStyle 2.6", function():* { var s:Shape = new Shape(); s.graphics.lineStyle(2.6); s.graphics.moveTo(0,0); s.graphics.lineTo(10, 0); return s.width + "x" + s.height; });
  }
}
}
