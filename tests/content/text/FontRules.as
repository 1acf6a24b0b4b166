// movie: built
package {
import tevix.text.Font;
public class SqBold extends Font {}
}
package {
import tevix.text.Font;
public class NoLayoutFont extends Font {}
}
package {
import tevix.display.Sprite;
import tevix.text.Font;
import tevix.text.TextField;
// Font over the movie's embedded fonts: a class bound to a DefineFont3 with
// layout describes it, one without layout describes nothing; hasGlyphs
// reads the font's code table; registerFont takes only classes of a named
// font, one entry per key; enumerateFonts lists the movie's fonts and the
// registered ones; TextField.isFontCompatible asks the movie by name and
// style.
public class FontRules extends Sprite {
  public function FontRules() {
    var rows:Array = [
      ["bound", function():* { var f:Font = new SqBold(); return f.fontName + " " + f.fontStyle + " " + f.fontType; }],
      ["no layout", function():* { var f:Font = new NoLayoutFont(); return f.fontName + " " + f.fontStyle + " " + f.fontType; }],
      ["plain Font", function():* { var f:Font = new Font(); return f.fontName + " " + f.hasGlyphs("A"); }],
      ["hasGlyphs AB", function():* { return new SqBold().hasGlyphs("AB"); }],
      ["hasGlyphs ABC", function():* { return new SqBold().hasGlyphs("ABC"); }],
      ["hasGlyphs empty", function():* { return new SqBold().hasGlyphs(""); }],
      ["hasGlyphs null", function():* { return new SqBold().hasGlyphs(null); }],
      ["enumerate", function():* { return names(Font.enumerateFonts()); }],
      ["register null", function():* { Font.registerFont(null); return "ok"; }],
      ["register Font", function():* { Font.registerFont(Font); return "ok"; }],
      ["register no layout", function():* { Font.registerFont(NoLayoutFont); return "ok"; }],
      ["register Sprite", function():* { Font.registerFont(Sprite); return "ok"; }],
      ["register twice", function():* { Font.registerFont(SqBold); Font.registerFont(SqBold); return names(Font.enumerateFonts()); }],
      ["compatible Sq bold", function():* { return TextField.isFontCompatible("Sq", "bold"); }],
      ["compatible Sq regular", function():* { return TextField.isFontCompatible("Sq", null); }],
      ["compatible Sq italic", function():* { return TextField.isFontCompatible("Sq", "italic"); }],
      ["compatible none", function():* { return TextField.isFontCompatible("", "bold") + " " + TextField.isFontCompatible(null, null); }]
    ];
    for each (var c:Array in rows) {
      var out:String;
      try { out = String(c[1]()); } catch (e:Error) { out = "threw " + e.name + " " + e.errorID; }
      trace(c[0] + ": " + out);
    }
  }
  private static function names(fonts:Array):String {
    var out:Array = [];
    for each (var f:Font in fonts) out.push(f.fontName + "/" + f.fontStyle + "/" + f.fontType);
    return out.join(", ");
  }
}
}
