// Drawing data out of range from script: non-finite and huge coordinates,
// widths, alphas and colours. Each call is taken or ignored, the bounds
// stay finite and nothing else is harmed.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Rectangle;

public class BadDrawData extends Sprite {
    private function show(label:String, s:Shape):void {
        var r:Rectangle = s.getBounds(s);
        var finite:Boolean = isFinite(r.x) && isFinite(r.y) && isFinite(r.width) && isFinite(r.height);
        trace(label + " finite " + finite + " " + r);
    }

    public function BadDrawData() {
        var values:Array = [NaN, Infinity, -Infinity, 1e300, -1e300, 2147483648, -2147483649];
        for each (var v:Number in values) {
            var s:Shape = new Shape();
            addChild(s);
            s.graphics.lineStyle(v, 0xff0000, v, true, "normal", null, null, v);
            s.graphics.beginFill(uint(v), v);
            s.graphics.moveTo(v, 0);
            s.graphics.lineTo(10, v);
            s.graphics.curveTo(v, v, 20, 20);
            s.graphics.cubicCurveTo(v, 0, 0, v, v, v);
            // A size that is not a number is an invalid parameter (2004).
            try {
                s.graphics.drawRect(v, v, v, v);
            } catch (e:ArgumentError) {
                if (e.errorID != 2004 || !isNaN(v)) throw e;
            }
            try {
                s.graphics.drawCircle(v, 0, v);
            } catch (e:ArgumentError) {
                if (e.errorID != 2004 || !isNaN(v)) throw e;
            }
            s.graphics.endFill();
            show("value " + v, s);
        }
        // Many commands: the list grows without limit only as far as memory lets.
        var big:Shape = new Shape();
        big.graphics.lineStyle(1);
        for (var i:int = 0; i < 20000; i++)
            big.graphics.lineTo(i % 400, (i * 7) % 300);
        show("many", big);
        addChild(big);
        trace("children " + numChildren);
    }
}
}
