// movie: built
package {
import tevix.display.Sprite;
import tevix.text.TextField;
import tevix.text.TextFormat;
// A field made by script and shown in the movie lays its text out in the
// movie's embedded DefineFont3 "Sq" (em 20480, every glyph 11264 wide,
// ascent 16384, descent 4096): a glyph advances 11264 x size / 20480 twips
// (11 px at 20 px, 8.25 at 15), a character the font lacks ("C") advances
// nothing, letter spacing is added to each advance; the line's ascent and
// descent are the font's, scaled the same way (16 and 4 at 20 px, 12 and 3
// at 15). Each row also gives the first character's box.
public class EmbeddedAdvances extends Sprite {
  public function EmbeddedAdvances() {
    for each (var row:Array in [[20, 0, "AB"], [20, 0, "ACB"], [20, 2, "AB"], [15, 0, "A"]]) {
      var f:TextField = new TextField();
      f.embedFonts = true;
      var t:TextFormat = new TextFormat("Sq", row[0]);
      t.letterSpacing = row[1];
      f.defaultTextFormat = t;
      f.text = row[2];
      addChild(f);
      var m:* = f.getLineMetrics(0);
      trace("size", row[0], "spacing", row[1], row[2], "width", m.width, "ascent", m.ascent, "descent", m.descent,
            "first", f.getCharBoundaries(0));
    }
  }
}
}
