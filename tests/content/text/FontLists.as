// qel: --frames 1
package {
import tevix.display.Sprite;
import tevix.text.TextField;
import tevix.text.TextFormat;

// A device font given as a list of names: the first name that is not empty
// is the font, even one the system does not know (which gives the system's
// own font); a generic name is mapped only when it stands alone. Eight
// letters i at 12 pixels measure 57 in DejaVu Sans Mono (1233/2048 each),
// 30 in DejaVu Serif (655/2048) and 24 in the system font here (258/1000).
public class FontLists extends Sprite {
    private function width(font:String):Number {
        var t:TextField = new TextField();
        t.text = "iiiiiiii";
        t.setTextFormat(new TextFormat(font, 12));
        return t.textWidth;
    }

    public function FontLists() {
        for each (var font:String in ["DejaVu Sans Mono", "DejaVu Sans Mono,DejaVu Serif", ",DejaVu Sans Mono",
                                      "DejaVu Serif,DejaVu Sans Mono", "_typewriter", "_typewriter,DejaVu Serif",
                                      "NoSuchFamily,DejaVu Sans Mono", "_sans"])
            trace("[" + font + "] " + width(font));
    }
}
}
