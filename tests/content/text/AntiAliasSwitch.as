// movie: built
package {
import tevix.text.Font;
public class SqFont extends Font {}
}
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.text.Font;
import tevix.text.TextField;
import tevix.text.TextFormat;
import tevix.text.TextRenderer;

// A field script makes uses the embedded fonts of the movie whose code made
// it, whether or not it is on the display list yet, whatever way its
// format is given; its text is not kept to the text area when the field
// cannot scroll sideways. Embedded-font text of a square font at a fraction of a
// pixel: advanced
// anti-aliasing draws it through the distance field, normal anti-aliasing
// as outlines. The renderer's switch set to "off" draws every field as
// normal, "on" every field as advanced, "default" gives each field its own
// setting back.
public class AntiAliasSwitch extends Sprite {
    private var fields:Array = [];

    private function field(type:String):TextField {
        var t:TextField = new TextField();
        t.embedFonts = true;
        t.antiAliasType = type;
        t.defaultTextFormat = new TextFormat("Sq", 13);
        t.text = "AB";
        t.width = 100;
        t.height = 30;
        addChild(t);
        return t;
    }
    private function shot(t:TextField):BitmapData {
        var b:BitmapData = new BitmapData(100, 30, false, 0xFFFFFF);
        b.draw(t, new Matrix(1, 0, 0, 1, 0.3, 0.4));
        return b;
    }
    private function looks():String {
        var normal:BitmapData = shot(fields[0]);
        var advanced:BitmapData = shot(fields[1]);
        return "normal field and advanced field " + (normal.compare(advanced) == 0 ? "alike" : "differ");
    }

    public function AntiAliasSwitch() {
        Font.registerFont(SqFont);
        fields.push(field("normal"));
        fields.push(field("advanced"));
        trace("text widths " + fields[0].textWidth + " " + fields[1].textWidth);
        var off:TextField = new TextField();
        off.embedFonts = true;
        off.text = "AB";
        off.setTextFormat(new TextFormat("Sq", 13));
        var html:TextField = new TextField();
        html.embedFonts = true;
        html.htmlText = "<font face='Sq' size='13'>AB</font>";
        trace("off the display list " + off.textWidth + ", from HTML " + html.textWidth);
        // Text taller than a field that cannot scroll sideways: embedded
        // glyphs are not kept to the text area (2 pixels in from the
        // bounds), device glyphs are. On the display list or off it, the
        // field's 400 twips end at row 20 at the float scale 0.05f
        // (20.0000003 pixels): nothing is drawn below row 19.
        for each (var embedded:Boolean in [true, false]) for each (var listed:Boolean in [false, true]) {
            var tall:TextField = new TextField();
            if (listed) addChild(tall);
            tall.embedFonts = embedded;
            tall.width = 60;
            tall.height = 20;
            tall.text = "AB";
            tall.setTextFormat(new TextFormat(embedded ? "Sq" : "_sans", 40));
            var tb:BitmapData = new BitmapData(100, 100, false, 0xFFFFFF);
            tb.draw(tall);
            var lowest:int = -1;
            for (var y:int = 0; y < 100; y++)
                for (var x:int = 0; x < 100; x++)
                    if (tb.getPixel(x, y) != 0xFFFFFF) lowest = y;
            trace((embedded ? "embedded" : "device") + " text 40 px tall in 20" + (listed ? " on the list" : "") +
                  ": lowest row drawn " + lowest + ", maxScrollH " + tall.maxScrollH);
            if (listed) removeChild(tall);
        }
        var plainNormal:BitmapData = shot(fields[0]);
        var plainAdvanced:BitmapData = shot(fields[1]);
        trace("switch " + TextRenderer.antiAliasType + ": " + looks());
        TextRenderer.antiAliasType = "off";
        trace("switch " + TextRenderer.antiAliasType + ": " + looks() + ", advanced field as normal " +
              (shot(fields[1]).compare(plainNormal) == 0));
        TextRenderer.antiAliasType = "on";
        trace("switch " + TextRenderer.antiAliasType + ": " + looks() + ", normal field as advanced " +
              (shot(fields[0]).compare(plainAdvanced) == 0));
        TextRenderer.antiAliasType = "default";
        trace("switch " + TextRenderer.antiAliasType + ": " + looks() + ", each its own again " +
              (shot(fields[0]).compare(plainNormal) == 0 && shot(fields[1]).compare(plainAdvanced) == 0));
    }
}
}
