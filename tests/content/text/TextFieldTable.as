package {
import tevix.display.Sprite;
import tevix.text.*;
// TextField's members against their rules: a new field, the keyword
// properties and their errors, clamped render settings, the index rules of
// getTextFormat and the line queries, the style-sheet refusals, the colours
// (their alpha byte dropped) and the restriction.
public class TextFieldTable extends Sprite {
  public function TextFieldTable() {
    var t:TextField;
    function fmt(f:TextFormat):String { return [f.font, f.size, f.bold, f.align].join("|"); }
    var rows:Array = [
      ["new", function():* { t = new TextField(); return [t.type, t.width, t.height, t.x, t.y, t.selectable, t.multiline, t.wordWrap, t.autoSize, t.scrollV, t.maxScrollV, t.bottomScrollV, t.scrollH, t.length, t.numLines, t.mouseWheelEnabled].join(" "); }],
      ["html accepted", function():* { t = new TextField(); t.htmlText = "<b>x</b>"; return t.text + " " + t.getTextFormat(0).bold; }],
      ["type null", function():* { t = new TextField(); t.type = null; return t.type; }],
      ["type other", function():* { t = new TextField(); t.type = "Input"; return t.type; }],
      ["type input", function():* { t = new TextField(); t.type = "input"; return t.type; }],
      ["autoSize null", function():* { t = new TextField(); t.autoSize = null; return t.autoSize; }],
      ["autoSize bad", function():* { t = new TextField(); t.autoSize = "middle"; return t.autoSize; }],
      ["autoSize center", function():* { t = new TextField(); t.autoSize = "center"; return t.autoSize; }],
      ["gridFitType bad", function():* { t = new TextField(); t.gridFitType = "what"; return t.gridFitType; }],
      ["gridFitType null", function():* { t = new TextField(); t.gridFitType = null; return t.gridFitType; }],
      ["gridFitType default", function():* { return new TextField().gridFitType; }],
      ["antiAliasType bad", function():* { t = new TextField(); t.antiAliasType = "what"; return t.antiAliasType; }],
      ["antiAliasType null", function():* { t = new TextField(); t.antiAliasType = null; return t.antiAliasType; }],
      ["thickness 500", function():* { t = new TextField(); t.thickness = 500; return t.thickness; }],
      ["sharpness -1000", function():* { t = new TextField(); t.sharpness = -1000; return t.sharpness; }],
      ["scrollV 0", function():* { t = new TextField(); t.scrollV = 0; return t.scrollV; }],
      ["mouseWheel", function():* { t = new TextField(); t.mouseWheelEnabled = true; return t.mouseWheelEnabled; }],
      ["textInteractionMode", function():* { return new TextField().textInteractionMode; }],
      ["getTextFormat empty", function():* { t = new TextField(); var f:TextFormat = t.getTextFormat(); return [f.font, f.size, f.color, f.bold, f.align, f.leftMargin].join("|"); }],
      ["getTextFormat 0", function():* { t = new TextField(); t.htmlText = "<b>a</b>bc"; return t.getTextFormat(0).bold + " " + t.getTextFormat().bold; }],
      ["getTextFormat 3", function():* { t = new TextField(); t.text = "abc"; return fmt(t.getTextFormat(3)); }],
      ["getTextFormat -2", function():* { t = new TextField(); t.text = "abc"; return fmt(t.getTextFormat(-2)); }],
      ["getTextFormat 0,0", function():* { t = new TextField(); t.text = "abc"; return fmt(t.getTextFormat(0, 0)); }],
      ["getTextFormat 0,4", function():* { t = new TextField(); t.text = "abc"; return fmt(t.getTextFormat(0, 4)); }],
      ["getTextFormat 2,1", function():* { t = new TextField(); t.text = "abc"; return fmt(t.getTextFormat(2, 1)); }],
      ["setTextFormat null", function():* { t = new TextField(); t.setTextFormat(null); return "ok"; }],
      ["setTextFormat 3", function():* { t = new TextField(); t.text = "abc"; t.setTextFormat(new TextFormat(), 3); return "ok"; }],
      ["replaceText 5,2", function():* { t = new TextField(); t.text = "abcdefg"; t.replaceText(5, 2, "X"); return t.text; }],
      ["replaceText -1", function():* { t = new TextField(); t.text = "abcdefg"; t.replaceText(-1, 2, "X"); return t.text; }],
      ["replaceText 1,3", function():* { t = new TextField(); t.text = "abcdefg"; t.replaceText(1, 3, "X"); return t.text; }],
      ["replaceText null", function():* { t = new TextField(); t.replaceText(0, 0, null); return t.text; }],
      ["replaceText sheet", function():* { t = new TextField(); t.styleSheet = new StyleSheet(); t.replaceText(5, 2, null); return t.text; }],
      ["replaceSelectedText sheet", function():* { t = new TextField(); t.styleSheet = new StyleSheet(); t.replaceSelectedText("x"); return t.text; }],
      ["setTextFormat sheet", function():* { t = new TextField(); t.styleSheet = new StyleSheet(); t.setTextFormat(new TextFormat()); return "ok"; }],
      ["defaultTextFormat sheet", function():* { t = new TextField(); t.styleSheet = new StyleSheet(); t.defaultTextFormat = new TextFormat(); return "ok"; }],
      ["defaultTextFormat null", function():* { t = new TextField(); t.defaultTextFormat = null; return "ok"; }],
      ["getLineMetrics numLines", function():* { t = new TextField(); t.text = "a"; return t.getLineMetrics(t.numLines); }],
      ["getLineMetrics -1", function():* { t = new TextField(); t.text = "a"; return t.getLineMetrics(-1); }],
      ["getLineLength numLines", function():* { t = new TextField(); t.text = "a"; return t.getLineLength(1); }],
      ["getLineOffset 5", function():* { t = new TextField(); t.text = "a"; return t.getLineOffset(5); }],
      ["getLineText 5", function():* { t = new TextField(); t.text = "a"; return t.getLineText(5); }],
      ["getTextRuns 5,2", function():* { t = new TextField(); t.text = "abcdefg"; return t.getTextRuns(5, 2); }],
      ["getTextRuns", function():* { t = new TextField(); t.htmlText = "a<b>b</b>c"; var r:Array = t.getTextRuns(); return r.length + " " + r[1].beginIndex + "-" + r[1].endIndex + " " + r[1].textFormat.bold; }],
      ["getTextRuns -3,99", function():* { t = new TextField(); t.text = "ab"; var r:Array = t.getTextRuns(-3, 99); return r.length + " " + r[0].beginIndex + "-" + r[0].endIndex; }],
      ["getImageReference null", function():* { return new TextField().getImageReference(null); }],
      ["getCharBoundaries 99", function():* { t = new TextField(); t.text = "ab"; return t.getCharBoundaries(99); }],
      ["isFontCompatible", function():* { return TextField.isFontCompatible(null, null) + " " + TextField.isFontCompatible("", "bold") + " " + TextField.isFontCompatible("Nope", "bold"); }],
      ["text null", function():* { t = new TextField(); t.text = null; return t.text; }],
      ["restrict", function():* { t = new TextField(); var a:* = t.restrict; t.restrict = "a-z"; var b:* = t.restrict; t.restrict = null; return a + " " + b + " " + t.restrict; }],
      ["textColor", function():* { t = new TextField(); t.textColor = 0x12345678; return t.textColor.toString(16); }],
      ["borderColor", function():* { t = new TextField(); t.borderColor = 0xff123456; return t.borderColor.toString(16); }],
      ["backgroundColor", function():* { t = new TextField(); t.backgroundColor = 0x80abcdef; return t.backgroundColor.toString(16); }],
      ["textColor alpha", function():* { t = new TextField(); t.textColor = 0xfe010203; return t.textColor.toString(16); }],
      ["replaceText 5,2 sheet", function():* { t = new TextField(); t.styleSheet = new StyleSheet(); t.replaceText(5, 2, "X"); return t.text; }],
      ["maxChars", function():* { t = new TextField(); t.maxChars = -5; return t.maxChars; }],
      ["selectable", function():* { t = new TextField(); t.selectable = false; return t.selectable; }],
      ["text CR", function():* { t = new TextField(); t.multiline = true; t.text = "a\nb\r\nc"; return escape(t.text); }],
      ["selection", function():* { t = new TextField(); t.text = "abcdef"; t.setSelection(4, 1); return t.selectionBeginIndex + " " + t.selectionEndIndex + " " + t.caretIndex; }]
    ];
    for each (var c:Array in rows) {
      var out:String;
      try { out = String(c[1]()); } catch (e:Error) { out = "threw " + e.name + " " + e.errorID; }
      trace(c[0] + ": " + out);
    }
  }
}
}
