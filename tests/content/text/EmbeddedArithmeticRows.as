package {
import tevix.display.Sprite;
import tevix.text.TextField;
import tevix.text.TextFormat;
// Fields in the movie's embedded fonts "Odd" (em 20480: A 10000, B 40000
// wide, ascent 17000, descent 5500), "Small" (the same, SmallText) and
// "Old" (em 1024: A 500, B 2000, ascent 850, descent 275). Each step is
// whole twips: advance x size / em in integers, plus letter spacing in
// SWF 8 and later, rounded up to whole pixels for the SmallText font in
// SWF 7 and later; ascent and descent are scaled the same way (textWidth
// gives whole pixels). A field drawn with advanced anti-aliasing steps by
// size x advance / em unrounded (rows marked "advanced", from SWF 8).
// "Kern" kerns A B by -2000 units: with kerning asked for in SWF 8 and
// later, A steps (10000 - 2000) x size / em, so B comes closer.
public class EmbeddedArithmeticRows {
  public static function report(host:Sprite, advanced:Boolean):void {
    var rows:Array = [["Odd", 13, 0], ["Odd", 11, 0], ["Odd", 13, 2], ["Odd", 13, 0.35],
                      ["Small", 13, 0], ["Small", 11, 2], ["Old", 13, 0], ["Old", 11, 2],
                      ["Kern", 13, 0, "normal", true], ["Kern", 13, 0, "normal", false]];
    if (advanced)
      rows.push(["Odd", 13, 0, "advanced"], ["Odd", 11, 2, "advanced"], ["Small", 11, 2, "advanced"],
                ["Old", 13, 0, "advanced"]);
    for each (var row:Array in rows) {
      var f:TextField = new TextField();
      f.embedFonts = true;
      f.antiAliasType = row.length > 3 ? row[3] : "normal";
      var t:TextFormat = new TextFormat(row[0], row[1]);
      t.letterSpacing = row[2];
      t.kerning = row.length > 4 && row[4];
      f.defaultTextFormat = t;
      f.text = "AB";
      host.addChild(f);
      var m:* = f.getLineMetrics(0);
      trace(row[0], row[1], "spacing", row[2], f.antiAliasType, "kerning", t.kerning, "textWidth", f.textWidth, "width", m.width, "ascent", m.ascent,
            "descent", m.descent, "A", f.getCharBoundaries(0), "B", f.getCharBoundaries(1));
    }
  }
}
}
