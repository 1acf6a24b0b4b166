// Shapes drawn with the drawing API in black on the white stage, for
// graphics_pixels_test to compare with cairo drawing the same paths: a
// triangle, a fill closed by a curve, a circle, a rectangle and a stroke
// with round ends and joins.
package {
import tevix.display.Shape;
import tevix.display.Sprite;

public class GraphicsPixels extends Sprite {
    public function GraphicsPixels() {
        var s:Shape = new Shape();
        s.graphics.beginFill(0x000000);
        s.graphics.moveTo(20, 20);
        s.graphics.lineTo(120, 30);
        s.graphics.lineTo(60, 110);
        s.graphics.endFill();

        s.graphics.beginFill(0x000000);
        s.graphics.moveTo(140, 20);
        s.graphics.curveTo(210, 60, 140, 100);
        s.graphics.lineTo(140, 20);
        s.graphics.endFill();

        s.graphics.beginFill(0x000000);
        s.graphics.drawCircle(60, 170, 30);
        s.graphics.endFill();

        s.graphics.beginFill(0x000000);
        s.graphics.drawRect(230, 20, 60, 40);
        s.graphics.endFill();

        s.graphics.lineStyle(6, 0x000000, 1, false, "normal", "round", "round");
        s.graphics.moveTo(130, 140);
        s.graphics.lineTo(200, 190);
        s.graphics.lineTo(210, 140);
        addChild(s);
        trace("drawn");
    }
}
}
