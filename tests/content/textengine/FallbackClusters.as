// env: FONTCONFIG_FILE=@SOURCE@/tests/text/engine/fontconfig/fonts.conf
package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Fonts from the fallback chains inside one run of a script: a fallback run
// that starts inside the run keeps its own characters' East Asian
// punctuation classes, and a combining mark stays in the atom of its base,
// in one font with it (a mark of another block, a mark the base's font
// lacks). Size 1000: positions are 1000ths of the em.
public class FallbackClusters extends Sprite {
    private static function show(label:String, text:String, font:String, locale:String = null,
                                 justifier:TextJustifier = null):void {
        var format:ElementFormat = new ElementFormat(new FontDescription(font), 1000);
        if (locale != null) format.locale = locale;
        var block:TextBlock = new TextBlock(new TextElement(text, format));
        if (justifier != null) block.textJustifier = justifier;
        var line:TextLine = block.createTextLine(null, 1000000);
        var w:Array = [];
        for (var i:int = 0; i < line.atomCount; i++) w.push(Math.round(line.getAtomBounds(i).width));
        var g:Array = [];
        var re:RegExp = /fontName='([^']*)'[^>]*gid='(\d+)'[^>]* x='([-\d.]+)'/g;
        var m:Object;
        var d:String = line.dump();
        while ((m = re.exec(d)) != null) g.push(m[2] + "@" + Math.round(Number(m[3])) + (m[1] != font ? " " + m[1] : ""));
        trace(label + ": atoms " + w.join(" ") + " | " + g.join(" "));
    }

    public function FallbackClusters() {
        var ja:EastAsianJustifier = new EastAsianJustifier("ja", "unjustified");
        // The ideographic commas come from the CJK face in both lines and
        // keep the left half of their em.
        show("commas after latin", "a\u3001\u3001", "Noto Sans", "ja", ja);
        show("commas alone", "\u3001\u3001", "Noto Sans", "ja", ja);
        show("commas in their font", "a\u3001\u3001", "Noto Sans CJK JP", "ja", ja);
        // A Cyrillic titlo on a Latin letter: one atom, placed by the font.
        show("cyrillic mark on latin", "a\u0483b", "DejaVu Sans");
        show("enclosing mark on latin", "a\u0489b", "DejaVu Sans");
        // Marks the base's font lacks: base and marks from one fallback font.
        show("thai tone on latin", "a\u0E48b", "DejaVu Sans");
        show("devanagari sign on latin", "a\u0951b", "DejaVu Sans");
        show("accent and mark", "ae\u0301\u0489", "QEL No OS2");
        // No font of the chain has the mark: the base keeps its font.
        show("mark no font has", "a\u0B55b", "DejaVu Sans");
    }
}
}
