// qel: --frames 1
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.text.TextField;
import tevix.text.TextFormat;

// Device text whose font lacks some characters shows them in an installed
// font that has them: Han characters in a Latin font advance a whole em
// (the CJK font's 1000 of 1000 units) and 日 is drawn as itself, a box with
// a bar across its middle (three long rows of ink), not a missing-glyph box.
public class DeviceFallback extends Sprite {
    public function DeviceFallback() {
        var t:TextField = new TextField();
        t.width = 300;
        t.text = "ab\u65E5\u672C\u8A9Ecd";
        t.setTextFormat(new TextFormat("_sans", 12));
        var widths:Array = [];
        for (var i:int = 0; i < t.length; i++)
            widths.push(Math.round(t.getCharBoundaries(i).width * 1000) / 1000);
        trace("advances " + widths.join(" "));

        var one:TextField = new TextField();
        one.text = "\u65E5";
        one.setTextFormat(new TextFormat("_sans", 24));
        var b:BitmapData = new BitmapData(40, 40, false, 0xFFFFFF);
        b.draw(one);
        var bars:int = 0;
        var wasBar:Boolean = false;
        for (var y:int = 0; y < 40; y++) {
            var run:int = 0, longest:int = 0;
            for (var x:int = 0; x < 40; x++) {
                run = b.getPixel(x, y) < 0x808080 ? run + 1 : 0;
                longest = Math.max(longest, run);
            }
            if (longest >= 12 && !wasBar) bars++;
            wasBar = longest >= 12;
        }
        trace("\u65E5 drawn with " + bars + " bars across");
    }
}
}
