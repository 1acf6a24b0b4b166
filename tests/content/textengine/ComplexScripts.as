package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Arabic and Devanagari lines at a font size of one em in font units, so
// that the glyph positions of the dumps are the fonts' own units.
public class ComplexScripts extends Sprite {
    private static function dumpLine(font:String, text:String, level:int):void {
        var format:ElementFormat = new ElementFormat(new FontDescription(font), 1000);
        var block:TextBlock = new TextBlock(new TextElement(text, format));
        block.bidiLevel = level;
        var line:TextLine = block.createTextLine(null, 1000000);
        trace(font + " " + block.textLineCreationResult + " atoms " + line.atomCount);
        trace(line.dump());
    }

    public function ComplexScripts() {
        dumpLine("Noto Naskh Arabic", "\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 \u0644\u0627 \u0628\u064E\u0628\u0650", 1);
        dumpLine("Noto Sans Devanagari", "\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0939\u093F\u0928\u094D\u0926\u0940 \u0930\u094D\u0915", 0);
    }
}
}
