// The drawing API of sprites and shapes: each call appends to the owner's
// command list (the owner keeps its bounds). Keyword arguments become the
// list's flag words and the argument errors are raised here; rectangles,
// circles, ellipses and rounded rectangles are made of lines and quadratic
// curves here, and graphics-data vectors are replayed through the members.
package tevix.display {

import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.geom.Matrix;

use namespace player_internal;

// Gradient fill or line: the arrays are converted and the list appended
// natively; kind 1 linear, 0 radial.
[native("graphics_gradient")]
internal native function graphicsGradient(owner:DisplayObject, line:Boolean, kind:int, colors:Array, alphas:Array,
                                          ratios:Array, hasMatrix:Boolean, a:Number, b:Number, c:Number, d:Number,
                                          tx:Number, ty:Number, flags:int):void;
// Bitmap fill or line; ArgumentError 2015 for a BitmapData without pixels.
[native("graphics_bitmap")]
internal native function graphicsBitmap(owner:DisplayObject, line:Boolean, bitmap:BitmapData, hasMatrix:Boolean,
                                        a:Number, b:Number, c:Number, d:Number, tx:Number, ty:Number,
                                        repeat:Boolean, smooth:Boolean):void;
// The vectors go as untyped values (null or the vector).
[native("graphics_path")]
internal native function graphicsPath(owner:DisplayObject, commands:*, data:*, winding:int):void;
[native("graphics_triangles")]
internal native function graphicsTriangles(owner:DisplayObject, vertices:*, indices:*, uvtData:*, culling:int):void;
// Replaces the owner's drawing with a copy of the source's (null: none).
[native("graphics_copyFrom")]
internal native function graphicsCopyFrom(owner:DisplayObject, source:DisplayObject):void;

public final class Graphics {
    private static var s_making:Boolean = false;
    private var m_owner:DisplayObject;

    public function Graphics() {
        if (!s_making) PlayerGlue.throwError(ArgumentError, 2012, "Graphics");
    }

    player_internal static function of(owner:DisplayObject):Graphics {
        s_making = true;
        var g:Graphics;
        try {
            g = new Graphics();
        } finally {
            s_making = false;
        }
        g.m_owner = owner;
        return g;
    }

    public function clear():void { m_owner.drawOp(0, 0, 0, 0, 0, 0, 0); }
    public function beginFill(color:uint, alpha:Number = 1.0):void { m_owner.drawOp(1, color, alpha, 0, 0, 0, 0); }
    public function endFill():void { m_owner.drawOp(2, 0, 0, 0, 0, 0, 0); }

    // thickness NaN (or left out): no line.
    public function lineStyle(thickness:Number = NaN, color:uint = 0, alpha:Number = 1.0, pixelHinting:Boolean = false,
                              scaleMode:String = "normal", caps:String = null, joints:String = null,
                              miterLimit:Number = 3):void {
        var flags:int = pixelHinting ? 1 : 0;
        if (scaleMode == "vertical") flags |= 2;
        else if (scaleMode == "horizontal") flags |= 4;
        else if (scaleMode == "none") flags |= 6;
        if (caps == "none") flags |= 0x140;
        else if (caps == "square") flags |= 0x280;
        var miter:Number = 768;
        if (joints == "bevel") {
            flags |= 0x10;
        } else if (joints == "miter") {
            flags |= 0x20;
            miter = miterValue(miterLimit);
        }
        m_owner.drawOp(3, thickness, color, alpha, flags, miter, 0);
    }

    // The miter limit in 8.8, truncated toward zero (the list clamps it).
    private static function miterValue(limit:Number):Number {
        var v:Number = limit * 256;
        if (isNaN(v)) return 0;
        if (v > 65535) return 65535;
        if (v < -65535) return -65535;
        return v < 0 ? Math.ceil(v) : Math.floor(v);
    }

    public function beginGradientFill(type:String, colors:Array, alphas:Array, ratios:Array, matrix:Matrix = null,
                                      spreadMethod:String = "pad", interpolationMethod:String = "rgb",
                                      focalPointRatio:Number = 0):void {
        gradient(false, type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod, focalPointRatio);
    }

    public function lineGradientStyle(type:String, colors:Array, alphas:Array, ratios:Array, matrix:Matrix = null,
                                      spreadMethod:String = "pad", interpolationMethod:String = "rgb",
                                      focalPointRatio:Number = 0):void {
        gradient(true, type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod, focalPointRatio);
    }

    private function gradient(line:Boolean, type:String, colors:Array, alphas:Array, ratios:Array, matrix:Matrix,
                              spreadMethod:String, interpolationMethod:String, focalPointRatio:Number):void {
        if (type == null) PlayerGlue.throwError(TypeError, 2007, "type");
        if (colors == null) PlayerGlue.throwError(TypeError, 2007, "colors");
        var flags:int = 0;
        if (spreadMethod == "reflect") flags |= 0x800;
        else if (spreadMethod == "repeat") flags |= 0x1000;
        if (interpolationMethod == "linearRGB") flags |= 0x200;
        var kind:int;
        if (type == "radial") {
            kind = 0;
            var focal:Number = Math.round(focalPointRatio * 255);
            if (isNaN(focal)) focal = 0;
            focal = Math.max(-255, Math.min(255, focal));
            flags |= int(focal) & 0x1FF;
        } else if (type == "linear") {
            kind = 1;
        } else {
            PlayerGlue.throwError(ArgumentError, 2008, "type");
        }
        if (alphas != null && alphas.length != colors.length) return;
        if (ratios != null && ratios.length != colors.length) return;
        if (matrix == null)
            graphicsGradient(m_owner, line, kind, colors, alphas, ratios, false, 0, 0, 0, 0, 0, 0, flags);
        else
            graphicsGradient(m_owner, line, kind, colors, alphas, ratios, true, matrix.a, matrix.b, matrix.c,
                             matrix.d, matrix.tx, matrix.ty, flags);
    }

    public function beginBitmapFill(bitmap:BitmapData, matrix:Matrix = null, repeat:Boolean = true,
                                    smooth:Boolean = false):void {
        bitmapStyle(false, bitmap, matrix, repeat, smooth);
    }

    public function lineBitmapStyle(bitmap:BitmapData, matrix:Matrix = null, repeat:Boolean = true,
                                    smooth:Boolean = false):void {
        bitmapStyle(true, bitmap, matrix, repeat, smooth);
    }

    private function bitmapStyle(line:Boolean, bitmap:BitmapData, matrix:Matrix, repeat:Boolean,
                                 smooth:Boolean):void {
        if (bitmap == null) PlayerGlue.throwError(TypeError, 2007, "bitmap");
        if (matrix == null)
            graphicsBitmap(m_owner, line, bitmap, false, 0, 0, 0, 0, 0, 0, repeat, smooth);
        else
            graphicsBitmap(m_owner, line, bitmap, true, matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx,
                           matrix.ty, repeat, smooth);
    }

    // Shader fills record nothing in this runtime.
    public function beginShaderFill(shader:Shader, matrix:Matrix = null):void {}
    public function lineShaderStyle(shader:Shader, matrix:Matrix = null):void {}

    public function moveTo(x:Number, y:Number):void { m_owner.drawOp(4, x, y, 0, 0, 0, 0); }
    public function lineTo(x:Number, y:Number):void { m_owner.drawOp(5, x, y, 0, 0, 0, 0); }
    public function curveTo(controlX:Number, controlY:Number, anchorX:Number, anchorY:Number):void {
        m_owner.drawOp(6, controlX, controlY, anchorX, anchorY, 0, 0);
    }
    public function cubicCurveTo(controlX1:Number, controlY1:Number, controlX2:Number, controlY2:Number,
                                 anchorX:Number, anchorY:Number):void {
        m_owner.drawOp(7, controlX1, controlY1, controlX2, controlY2, anchorX, anchorY);
    }

    public function drawRect(x:Number, y:Number, width:Number, height:Number):void {
        if (isNaN(width) || isNaN(height)) PlayerGlue.throwError(ArgumentError, 2004);
        if (isNaN(x)) x = 0;
        if (isNaN(y)) y = 0;
        moveTo(x, y);
        lineTo(x + width, y);
        lineTo(x + width, y + height);
        lineTo(x, y + height);
        lineTo(x, y);
    }

    public function drawCircle(x:Number, y:Number, radius:Number):void {
        drawRoundRect(x - radius, y - radius, radius * 2, radius * 2, radius * 2, radius * 2);
    }

    public function drawEllipse(x:Number, y:Number, width:Number, height:Number):void {
        drawRoundRect(x, y, width, height, width, height);
    }

    // Corners of ellipseWidth x ellipseHeight (the height defaults to the
    // width), starting and ending on the right edge above the bottom-right
    // corner.
    public function drawRoundRect(x:Number, y:Number, width:Number, height:Number, ellipseWidth:Number,
                                  ellipseHeight:Number = NaN):void {
        if (isNaN(ellipseHeight)) ellipseHeight = ellipseWidth;
        if (isNaN(width) || isNaN(height) || isNaN(ellipseWidth) || isNaN(ellipseHeight))
            PlayerGlue.throwError(ArgumentError, 2004);
        if (isNaN(x)) x = 0;
        if (isNaN(y)) y = 0;
        var mw:Number = Math.min(width, ellipseWidth), mh:Number = Math.min(height, ellipseHeight);
        var rx:Number = mw / 2, ry:Number = mh / 2;
        if (mw == 0 || mh == 0) rx = ry = 0;
        var r:Number = x + width, b:Number = y + height;
        var round:Boolean = rx != 0 && ry != 0;
        moveTo(r, b - ry);
        if (round) corner(r - rx, b - ry, rx, 0, 0, ry);
        lineTo(x + rx, b);
        if (round) corner(x + rx, b - ry, 0, ry, -rx, 0);
        lineTo(x, y + ry);
        if (round) corner(x + rx, y + ry, -rx, 0, 0, -ry);
        lineTo(r - rx, y);
        if (round) corner(r - rx, y + ry, 0, -ry, rx, 0);
        lineTo(r, b - ry);
    }

    // Each radius that does not fit its side is halved with its neighbour's.
    public function drawRoundRectComplex(x:Number, y:Number, width:Number, height:Number, topLeftRadius:Number,
                                         topRightRadius:Number, bottomLeftRadius:Number,
                                         bottomRightRadius:Number):void {
        if (isNaN(width) || isNaN(height) || isNaN(topLeftRadius) || isNaN(topRightRadius) ||
            isNaN(bottomLeftRadius) || isNaN(bottomRightRadius))
            PlayerGlue.throwError(ArgumentError, 2004);
        if (isNaN(x)) x = 0;
        if (isNaN(y)) y = 0;
        var tl:Number = topLeftRadius, tr:Number = topRightRadius;
        var bl:Number = bottomLeftRadius, br:Number = bottomRightRadius;
        if (width < tl + tr) tl = tr = width / 2;
        if (width < bl + br) bl = br = width / 2;
        if (height < tl + bl) tl = bl = height / 2;
        if (height < tr + br) tr = br = height / 2;
        var r:Number = x + width, b:Number = y + height;
        moveTo(r, b - br);
        if (br != 0) corner(r - br, b - br, br, 0, 0, br);
        sideTo(r - br, b, x + bl, b);
        if (bl != 0) corner(x + bl, b - bl, 0, bl, -bl, 0);
        sideTo(x, b - bl, x, y + tl);
        if (tl != 0) corner(x + tl, y + tl, -tl, 0, 0, -tl);
        sideTo(x + tl, y, r - tr, y);
        if (tr != 0) corner(r - tr, y + tr, 0, -tr, tr, 0);
        sideTo(r, y + tr, r, b - br);
    }

    // A line from (x0, y0) to (x1, y1) unless both ends round to one twip.
    private function sideTo(x0:Number, y0:Number, x1:Number, y1:Number):void {
        if (Math.round(x0 * 20) != Math.round(x1 * 20) || Math.round(y0 * 20) != Math.round(y1 * 20))
            lineTo(x1, y1);
    }

    // A quarter ellipse about (cx, cy) from c + (ax, ay) to c + (bx, by), as
    // two quadratic curves of 45 degrees.
    private function corner(cx:Number, cy:Number, ax:Number, ay:Number, bx:Number, by:Number):void {
        var t:Number = 0.382683432365 / 0.923879532511;
        var k:Number = 0.707106781187;
        curveTo(cx + ax + bx * t, cy + ay + by * t, cx + (ax + bx) * k, cy + (ay + by) * k);
        curveTo(cx + ax * t + bx, cy + ay * t + by, cx + bx, cy + by);
    }

    public function drawPath(commands:Vector.<int>, data:Vector.<Number>, winding:String = "evenOdd"):void {
        if (commands == null || data == null || commands.length == 0 || data.length == 0) return;
        if ((data.length & 1) != 0) PlayerGlue.throwError(ArgumentError, 2004);
        var rule:int = 1;
        if (winding == "nonZero") rule = 2;
        else if (winding != null && winding != "evenOdd") PlayerGlue.throwError(ArgumentError, 2008, "winding");
        graphicsPath(m_owner, commands, data, rule);
    }

    public function drawTriangles(vertices:Vector.<Number>, indices:Vector.<int> = null,
                                  uvtData:Vector.<Number> = null, culling:String = "none"):void {
        if (vertices == null || vertices.length == 0) return;
        var n:int = vertices.length;
        if (indices != null) {
            if (indices.length % 3 != 0) PlayerGlue.throwError(ArgumentError, 2004);
        } else if (n % 6 != 0) {
            PlayerGlue.throwError(ArgumentError, 2004);
        }
        if (uvtData != null && uvtData.length != (n & ~1) && uvtData.length != int(n / 2) * 3)
            PlayerGlue.throwError(ArgumentError, 2004);
        var cull:int = 0;
        if (culling == "positive") cull = 1;
        else if (culling == "negative") cull = -1;
        else if (culling != null && culling != "none") PlayerGlue.throwError(ArgumentError, 2008, "culling");
        graphicsTriangles(m_owner, vertices, indices, uvtData, cull);
    }

    // Replays a vector of graphics-data objects; elements of other kinds are
    // skipped.
    public function drawGraphicsData(graphicsData:*):void {
        if (graphicsData == null) return;
        var n:int = graphicsData.length;
        for (var i:int = 0; i < n; i++) {
            var item:* = graphicsData[i];
            if (item is GraphicsPath) {
                var p:GraphicsPath = item;
                drawPath(p.commands, p.data, p.winding);
            } else if (item is GraphicsTrianglePath) {
                var t:GraphicsTrianglePath = item;
                drawTriangles(t.vertices, t.indices, t.uvtData, t.culling);
            } else if (item == null || item is GraphicsEndFill) {
                endFill();
            } else if (item is GraphicsStroke) {
                stroke(item);
            } else if (!fill(item, false)) {
                continue;
            }
        }
    }

    // A fill element as a fill or (line) as the fill of the current line
    // style; false for an element that is no fill.
    private function fill(item:*, line:Boolean):Boolean {
        if (item is GraphicsSolidFill) {
            if (!line) beginFill(item.color, item.alpha);
        } else if (item is GraphicsGradientFill) {
            var g:GraphicsGradientFill = item;
            gradient(line, g.type, g.colors, g.alphas, g.ratios, g.matrix, g.spreadMethod, g.interpolationMethod,
                     g.focalPointRatio);
        } else if (item is GraphicsBitmapFill) {
            var b:GraphicsBitmapFill = item;
            bitmapStyle(line, b.bitmapData, b.matrix, b.repeat, b.smooth);
        } else if (item is GraphicsShaderFill) {
            if (line) lineShaderStyle(item.shader, item.matrix);
            else beginShaderFill(item.shader, item.matrix);
        } else {
            return false;
        }
        return true;
    }

    private function stroke(s:GraphicsStroke):void {
        var f:* = s.fill;
        if (f == null || !(f is GraphicsSolidFill || f is GraphicsGradientFill || f is GraphicsBitmapFill ||
                           f is GraphicsShaderFill)) {
            lineStyle();
            return;
        }
        if (f is GraphicsSolidFill) {
            lineStyle(s.thickness, f.color, f.alpha, s.pixelHinting, s.scaleMode, s.caps, s.joints, s.miterLimit);
            return;
        }
        lineStyle(s.thickness, 0, 1, s.pixelHinting, s.scaleMode, s.caps, s.joints, s.miterLimit);
        fill(f, true);
    }

    public function copyFrom(sourceGraphics:Graphics):void {
        graphicsCopyFrom(m_owner, sourceGraphics == null ? null : sourceGraphics.m_owner);
    }
}

}
