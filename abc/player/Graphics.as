// The drawing API of sprites and shapes: each call appends to the owner's
// command list (the owner keeps its bounds); the rectangles, circles,
// ellipses and rounded rectangles are made of lines and quadratic curves
// here.
package tevix.display {

import tevix.events.PlayerGlue;
import tevix.events.player_internal;

use namespace player_internal;

public final class Graphics {
    private var m_owner:DisplayObject;

    public function Graphics() {}

    player_internal static function of(owner:DisplayObject):Graphics {
        var g:Graphics = new Graphics();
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
        m_owner.drawOp(3, thickness, color, alpha, miterLimit, 0, 0);
    }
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
        moveTo(x, y);
        lineTo(x + width, y);
        lineTo(x + width, y + height);
        lineTo(x, y + height);
        lineTo(x, y);
    }

    public function drawCircle(x:Number, y:Number, radius:Number):void { drawEllipse(x - radius, y - radius, radius * 2, radius * 2); }

    // Eight quadratic arcs of 45 degrees.
    public function drawEllipse(x:Number, y:Number, width:Number, height:Number):void {
        var rx:Number = width / 2, ry:Number = height / 2;
        var cx:Number = x + rx, cy:Number = y + ry;
        var step:Number = Math.PI / 4;
        var k:Number = 1 / Math.cos(step / 2);
        moveTo(cx + rx, cy);
        for (var i:int = 1; i <= 8; i++) {
            var a:Number = i * step, m:Number = a - step / 2;
            curveTo(cx + rx * k * Math.cos(m), cy + ry * k * Math.sin(m), cx + rx * Math.cos(a), cy + ry * Math.sin(a));
        }
    }

    // Corners of ellipseWidth x ellipseHeight (the height defaults to the width).
    public function drawRoundRect(x:Number, y:Number, width:Number, height:Number, ellipseWidth:Number,
                                  ellipseHeight:Number = NaN):void {
        if (isNaN(ellipseHeight)) ellipseHeight = ellipseWidth;
        var rx:Number = Math.min(ellipseWidth / 2, width / 2), ry:Number = Math.min(ellipseHeight / 2, height / 2);
        if (!(rx > 0) || !(ry > 0)) {
            drawRect(x, y, width, height);
            return;
        }
        var r:Number = x + width, b:Number = y + height;
        moveTo(x + rx, y);
        lineTo(r - rx, y);
        arc(r - rx, y + ry, rx, ry, -Math.PI / 2);
        lineTo(r, b - ry);
        arc(r - rx, b - ry, rx, ry, 0);
        lineTo(x + rx, b);
        arc(x + rx, b - ry, rx, ry, Math.PI / 2);
        lineTo(x, y + ry);
        arc(x + rx, y + ry, rx, ry, Math.PI);
    }

    // A quarter ellipse about (cx, cy) from angle `from`, as two 45-degree arcs.
    private function arc(cx:Number, cy:Number, rx:Number, ry:Number, from:Number):void {
        var step:Number = Math.PI / 4;
        var k:Number = 1 / Math.cos(step / 2);
        for (var i:int = 1; i <= 2; i++) {
            var a:Number = from + i * step, m:Number = a - step / 2;
            curveTo(cx + rx * k * Math.cos(m), cy + ry * k * Math.sin(m), cx + rx * Math.cos(a), cy + ry * Math.sin(a));
        }
    }
}

}
