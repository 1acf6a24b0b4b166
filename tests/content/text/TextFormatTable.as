package {
import tevix.display.Sprite;
import tevix.text.*;
// TextFormat's properties: null until set and after null, the rounding of
// sizes and margins (halves to even), colours unmasked, the align and display
// keyword rules, font names cut at 64 units and at the characters HTML
// cannot carry, tab stops.
public class TextFormatTable extends Sprite {
  public function TextFormatTable() {
    var f:TextFormat;
    var rows:Array = [
      ["defaults", function():* { f = new TextFormat(); return [f.font, f.size, f.color, f.bold, f.italic, f.underline, f.url, f.target, f.align, f.leftMargin, f.rightMargin, f.indent, f.blockIndent, f.leading, f.bullet, f.kerning, f.letterSpacing, f.tabStops, f.display].join("|"); }],
      ["ctor args", function():* { f = new TextFormat("Arial", 12, 0xff, true, false, null, "u", "t", "center", 1, 2, 3, 4); return [f.font, f.size, f.color, f.bold, f.italic, f.underline, f.url, f.target, f.align, f.leftMargin, f.rightMargin, f.indent, f.leading].join("|"); }],
      ["size 12.6", function():* { f = new TextFormat(); f.size = 12.6; return f.size; }],
      ["size 12.5", function():* { f = new TextFormat(); f.size = 12.5; return f.size; }],
      ["size 13.5", function():* { f = new TextFormat(); f.size = 13.5; return f.size; }],
      ["size -2.5", function():* { f = new TextFormat(); f.size = -2.5; return f.size; }],
      ["size null", function():* { f = new TextFormat(); f.size = 12; f.size = null; return f.size; }],
      ["leading 1.5", function():* { f = new TextFormat(); f.leading = 1.5; return f.leading; }],
      ["color big", function():* { f = new TextFormat(); f.color = 0x1ff000000; return f.color; }],
      ["color -1", function():* { f = new TextFormat(); f.color = -1; return f.color; }],
      ["color type", function():* { f = new TextFormat(); f.color = 0xffffffff; return f.color; }],
      ["align start", function():* { f = new TextFormat(); f.align = "start"; return f.align; }],
      ["align CENTER", function():* { f = new TextFormat(); f.align = "CENTER"; return f.align; }],
      ["align null", function():* { f = new TextFormat(); f.align = "right"; f.align = null; return f.align; }],
      ["display other", function():* { f = new TextFormat(); f.display = "flex"; return f.display; }],
      ["display inline", function():* { f = new TextFormat(); f.display = "inline"; return f.display; }],
      ["display null", function():* { f = new TextFormat(); f.display = null; return f.display; }],
      ["font 70", function():* { f = new TextFormat(); f.font = "abcdefghij" + "abcdefghij" + "abcdefghij" + "abcdefghij" + "abcdefghij" + "abcdefghij" + "abcdefghij"; return f.font.length; }],
      ["font <", function():* { f = new TextFormat(); f.font = "Ari<al"; return f.font; }],
      ["font quote", function():* { f = new TextFormat(); f.font = 'Ar"ial'; return f.font; }],
      ["font tab", function():* { f = new TextFormat(); f.font = "Ar\tial"; return f.font; }],
      ["font backslash", function():* { f = new TextFormat(); f.font = "Ar\\ial"; return f.font; }],
      ["font DEL", function():* { f = new TextFormat(); f.font = "Ar" + String.fromCharCode(127) + "ial"; return f.font; }],
      ["tabStops", function():* { f = new TextFormat(); f.tabStops = [1.5, 2.5, "3.7"]; return f.tabStops; }],
      ["tabStops empty", function():* { f = new TextFormat(); f.tabStops = []; return f.tabStops == null ? "null" : "[" + f.tabStops.length + "]"; }],
      ["tabStops null", function():* { f = new TextFormat(); f.tabStops = [1]; f.tabStops = null; return f.tabStops; }],
      ["url number", function():* { f = new TextFormat(); f.url = String(5); return f.url; }],
      ["bold 0", function():* { f = new TextFormat(); f.bold = 0; return f.bold; }],
      ["bold undefined", function():* { f = new TextFormat(); f.bold = true; f.bold = undefined; return f.bold; }],
      ["letterSpacing", function():* { f = new TextFormat(); f.letterSpacing = 1.25; return f.letterSpacing; }],
      ["kerning", function():* { f = new TextFormat(); f.kerning = 1; return f.kerning; }],
      ["align consts", function():* { return [TextFormatAlign.LEFT, TextFormatAlign.RIGHT, TextFormatAlign.CENTER, TextFormatAlign.JUSTIFY, TextFormatAlign.START, TextFormatAlign.END].join(","); }]
    ];
    for each (var c:Array in rows) {
      var out:String;
      try { out = String(c[1]()); } catch (e:Error) { out = "threw " + e.name + " " + e.errorID; }
      trace(c[0] + ": " + out);
    }
  }
}
}
