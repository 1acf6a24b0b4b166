// env: FONTCONFIG_FILE=@SOURCE@/tests/text/engine/fontconfig/no-fonts.conf
package {
import tevix.display.Sprite;
import tevix.text.engine.*;
// The built-in box glyph in vertical text advances 700 units per em.
public class LastResortVertical extends Sprite {
    public function LastResortVertical() {
        var f:ElementFormat = new ElementFormat(new FontDescription("_sans"), 100);
        f.textRotation = TextRotation.ROTATE_90;
        var b:TextBlock = new TextBlock(new TextElement("Ab\u65E5", f));
        b.lineRotation = TextRotation.ROTATE_90;
        var l:TextLine = b.createTextLine(null, 100000);
        trace(b.textLineCreationResult + " atoms " + l.atomCount + " width " + l.textWidth);
        for (var i:int = 0; i < l.atomCount; i++) trace("  " + l.getAtomBounds(i));
    }
}
}
