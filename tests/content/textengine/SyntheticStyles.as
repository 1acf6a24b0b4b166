// env: FONTCONFIG_FILE=@SOURCE@/tests/text/engine/fontconfig/fonts.conf
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;
import tevix.text.engine.*;

// A style the installed face lacks is drawn: "QEL No OS2" has only a
// regular face (2048 units per em, no PANOSE contrast). Its "l" spans
// x 193..377 and y 0..1556 units (fontTools), 18.4 by 155.6 pixels at
// 204.8. Synthetic italic shears x by 0.2 y: the ink reaches 31.1 pixels
// further right at the top. Synthetic bold strokes 2 % of the em wider:
// 4 pixels in width and height, the left edge kept. The advance stays
// the face's own.
public class SyntheticStyles extends Sprite {
    private static function ink(weight:String, posture:String):Rectangle {
        var f:ElementFormat = new ElementFormat(new FontDescription("QEL No OS2", weight, posture), 204.8);
        var l:TextLine = new TextBlock(new TextElement("l", f)).createTextLine(null, 1000);
        var bd:BitmapData = new BitmapData(200, 300, true, 0);
        bd.draw(l, new Matrix(1, 0, 0, 1, 50, 250));
        var r:Rectangle = bd.getColorBoundsRect(0xFF000000, 0, false);
        r.offset(-50, -250);
        return r;
    }
    private static function near(what:String, v:Number, want:Number):void {
        trace(what + (Math.abs(v - want) <= 1.5 ? " about " + want : " off: " + v + " for " + want));
    }

    public function SyntheticStyles() {
        var plain:Rectangle = ink("normal", "normal");
        var bold:Rectangle = ink("bold", "normal");
        var italic:Rectangle = ink("normal", "italic");
        var both:Rectangle = ink("bold", "italic");
        near("regular width", plain.width, 19);
        near("regular height", plain.height, 156);
        near("bold width", bold.width, 23);
        near("bold height", bold.height, 160);
        near("bold left", bold.left, plain.left);
        near("italic left", italic.left, plain.left);
        near("italic width", italic.width, 19 + 31);
        near("italic height", italic.height, 156);
        near("bold italic width", both.width, 23 + 32);
        var f:ElementFormat = new ElementFormat(new FontDescription("QEL No OS2", "bold", "italic"), 204.8);
        var plainF:ElementFormat = new ElementFormat(new FontDescription("QEL No OS2"), 204.8);
        trace("advance kept: " + (new TextBlock(new TextElement("l", f)).createTextLine(null, 1000).textWidth ==
                                  new TextBlock(new TextElement("l", plainF)).createTextLine(null, 1000).textWidth));
    }
}
}
