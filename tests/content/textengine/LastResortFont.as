// env: FONTCONFIG_FILE=@SOURCE@/tests/text/engine/fontconfig/no-fonts.conf
package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// With no font installed, every character gets the engine's built-in box
// glyph: lines still lay out, metrics still answer.
public class LastResortFont extends Sprite {
    public function LastResortFont() {
        trace("compatible: " + FontDescription.isDeviceFontCompatible("Times New Roman", "normal", "normal"));
        var f:ElementFormat = new ElementFormat(new FontDescription("Times New Roman,_sans"), 100);
        var b:TextBlock = new TextBlock(new TextElement("Ab \u65E5\u05D0", f));
        var l:TextLine = b.createTextLine(null, 100000);
        trace(b.textLineCreationResult + " atoms " + l.atomCount + " width " + l.textWidth + " ascent " + l.ascent +
              " descent " + l.descent);
        var x:XML = new XML(l.dump());
        for each (var g:XML in x..glyph) trace("  " + g.@fontName + " gid " + g.@gid + " x " + Number(g.@x));
        var m:FontMetrics = f.getFontMetrics();
        trace("emBox " + m.emBox + " strikethrough " + m.strikethroughOffset + " " + m.strikethroughThickness +
              " subscript " + m.subscriptOffset + " " + m.subscriptScale + " superscript " + m.superscriptOffset +
              " " + m.superscriptScale + " line gap " + m.lineGap);
        l.x = 20;
        l.y = 150;
        addChild(l);
    }
}
}
