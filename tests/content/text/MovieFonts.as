// movie: built
package {
import tevix.text.Font;
public class CffItalic extends Font {}
}
package {
import tevix.text.Font;
public class NoDataCff extends Font {}
}
package {
import tevix.utils.ByteArray;
public class KidMovie extends ByteArray {}
}
package {
import tevix.text.Font;
public class KidFont extends Font {}
}
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.system.ApplicationDomain;
import tevix.system.LoaderContext;
import tevix.text.Font;
// DefineFont4 fonts and the fonts of loaded movies: a DefineFont4 with a
// font program describes itself as embeddedCFF and hasGlyphs asks the
// program's code table; one without a program describes nothing and has no
// glyphs. enumerateFonts lists the running movie's fonts and those of the
// movies it loaded, until they are unloaded; registered DefineFont4 fonts
// come after the ordinary registered ones. A Font made by enumerateFonts
// finds its font by key in the running movie's table of its kind. A font
// class of the loaded movie registers from here and stays registered after
// the movie goes.
public class MovieFonts extends Sprite {
  private var loader:Loader;

  public function MovieFonts() {
    table([
      ["cff", function():* { var f:Font = new CffItalic(); return f.fontName + " " + f.fontStyle + " " + f.fontType; }],
      ["hasGlyphs AB", function():* { return new CffItalic().hasGlyphs("AB"); }],
      ["hasGlyphs ABC", function():* { return new CffItalic().hasGlyphs("ABC"); }],
      ["hasGlyphs a", function():* { return new CffItalic().hasGlyphs("a"); }],
      ["hasGlyphs empty", function():* { return new CffItalic().hasGlyphs(""); }],
      ["hasGlyphs null", function():* { return new CffItalic().hasGlyphs(null); }],
      ["no program", function():* { var f:Font = new NoDataCff(); return f.fontName + " " + f.fontType + " " + f.hasGlyphs(""); }],
      ["enumerate", function():* { return names(Font.enumerateFonts()); }],
      ["listed by key", function():* { return glyphs(Font.enumerateFonts(), "AK"); }]
    ]);
    loader = new Loader();
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, loaded);
    loader.loadBytes(new KidMovie(), new LoaderContext(false, new ApplicationDomain()));
  }

  private function loaded(e:Event):void {
    table([
      ["with the loaded movie", function():* { return names(Font.enumerateFonts()); }],
      ["its fonts by key", function():* { return glyphs(Font.enumerateFonts(), "Kk"); }],
      ["here KidFont", function():* { return new KidFont().fontName; }],
      ["its KidFont", function():* { var k:Class = loader.contentLoaderInfo.applicationDomain.getDefinition("KidFont") as Class;
                                     var f:Font = new k(); return f.fontName + " " + f.fontStyle + " " + f.hasGlyphs("K"); }],
      ["register its KidFont", function():* { Font.registerFont(loader.contentLoaderInfo.applicationDomain.getDefinition("KidFont") as Class);
                                              return names(Font.enumerateFonts()); }],
      ["register cff", function():* { Font.registerFont(CffItalic); return names(Font.enumerateFonts()); }],
      ["unloaded", function():* { loader.unload(); return names(Font.enumerateFonts()); }]
    ]);
    trace("done");
  }

  private static function table(rows:Array):void {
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
  // Each font: whether it has glyphs for each of the letters.
  private static function glyphs(fonts:Array, letters:String):String {
    var out:Array = [];
    for each (var f:Font in fonts) {
      var has:Array = [];
      for (var i:int = 0; i < letters.length; i++) has.push(f.hasGlyphs(letters.charAt(i)) ? letters.charAt(i) : "-");
      out.push(f.fontName + " " + has.join(""));
    }
    return out.join(", ");
  }
}
}
