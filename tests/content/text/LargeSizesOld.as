// swf-version: 11
package {
import tevix.display.Sprite;
import tevix.text.*;
// LargeSizes for code of SWF 11: sizes above 127 points are capped at 127
// (HTML, formats, default formats and style sheets alike), sizes below 1
// point raised to 1.
public class LargeSizesOld extends Sprite {
    public function LargeSizesOld() {
        var t:TextField = new TextField();
        t.htmlText = "<font size='200'>a</font>";
        trace("html 200: " + t.getTextFormat(0).size);
        t.htmlText = "<font size='0'>a</font>";
        trace("html 0: " + t.getTextFormat(0).size);
        t.text = "ab";
        t.setTextFormat(new TextFormat(null, 300));
        trace("format 300: " + t.getTextFormat(0).size);
        t.setTextFormat(new TextFormat(null, 128));
        trace("format 128: " + t.getTextFormat(0).size);
        t.defaultTextFormat = new TextFormat(null, 140);
        t.text = "q";
        trace("default format 140: " + t.getTextFormat(0).size);
        var s:StyleSheet = new StyleSheet();
        s.parseCSS("p { font-size: 150px }");
        var u:TextField = new TextField();
        u.styleSheet = s;
        u.htmlText = "<p>x</p>";
        trace("style 150: " + u.getTextFormat(0).size);
    }
}
}
