// Whether Font.enumerateFonts(true) lists the device fonts for this content:
// traces the number of device fonts found (as "some" or "none"), whether a
// name begins with '.', and the number of embedded fonts.
package {
import tevix.display.Sprite;
import tevix.text.Font;
import tevix.text.FontType;

public class FontList extends Sprite {
    public function FontList() {
        var all:Array = Font.enumerateFonts(true);
        var device:int = 0;
        var hidden:Boolean = false;
        for (var i:int = 0; i < all.length; i++) {
            var f:Font = Font(all[i]);
            if (f.fontType == FontType.DEVICE) device++;
            if (f.fontName.charAt(0) == ".") hidden = true;
        }
        trace((device > 0 ? "some" : "none") + " " + hidden + " " + Font.enumerateFonts().length);
        trace("done");
    }
}
}
