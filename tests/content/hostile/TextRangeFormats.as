// qel: --frames 2
package {
import tevix.display.Sprite;
import tevix.text.TextField;
import tevix.text.TextFormat;
// A word-wrapped field of 120,000 characters in 400 paragraphs, formatted
// range by range 600 times: sizes and margins that change how its lines
// wrap, ranges inside one paragraph and across several. The lines and
// formats script reads are those of the whole field laid out afresh.
public class TextRangeFormats extends Sprite {
  public function TextRangeFormats() {
    var l:int;
    var words:Array = ["alpha", "be", "gamma", "delta", "epsilon", "zeta", "eta", "theta"];
    var text:String = "";
    var para:String = "";
    for (var i:int = 0; i < 50; i++) para += words[i % words.length] + " ";
    for (var p:int = 0; p < 400; p++) text += para.substr(p % 7) + "\n";
    var f:TextField = new TextField();
    f.width = 300;
    f.height = 200;
    f.wordWrap = true;
    f.multiline = true;
    f.text = text;
    addChild(f);
    trace("length " + f.length + ", lines " + f.numLines);
    var n:int = f.length;
    for (i = 0; i < 600; i++) {
      var fmt:TextFormat = new TextFormat();
      if (i % 3 == 0) fmt.size = 8 + (i * 7) % 30;
      if (i % 5 == 1) fmt.leftMargin = (i * 3) % 40;
      if (i % 4 == 2) fmt.bold = (i % 8) == 2;
      var b:int = (i * 7919) % n;
      var e:int = Math.min(n, b + 1 + (i * 104729) % (i % 10 == 0 ? 2000 : 60));
      f.setTextFormat(fmt, b, e);
    }
    // The same text and formats in a field that wraps only once they are all
    // set: one layout of the whole text, which the edited field must match.
    var whole:TextField = new TextField();
    whole.width = 300;
    whole.height = 200;
    whole.multiline = true;
    whole.text = text;
    for (i = 0; i < 600; i++) {
      var g:TextFormat = new TextFormat();
      if (i % 3 == 0) g.size = 8 + (i * 7) % 30;
      if (i % 5 == 1) g.leftMargin = (i * 3) % 40;
      if (i % 4 == 2) g.bold = (i % 8) == 2;
      var gb:int = (i * 7919) % n;
      whole.setTextFormat(g, gb, Math.min(n, gb + 1 + (i * 104729) % (i % 10 == 0 ? 2000 : 60)));
    }
    whole.wordWrap = true;
    var agrees:Boolean = whole.numLines == f.numLines && whole.textHeight == f.textHeight;
    for (l = 0; agrees && l < f.numLines; l++) agrees = whole.getLineOffset(l) == f.getLineOffset(l);
    trace("a single layout of the whole text agrees: " + agrees);
    var offsets:String = "";
    for (l = 0; l < f.numLines; l += 97) offsets += f.getLineOffset(l) + " ";
    trace("lines " + f.numLines + ", text height " + f.textHeight + ", max scroll " + f.maxScrollV);
    trace("offsets " + offsets);
    var sizes:String = "";
    for (i = 0; i < n; i += 9973) sizes += f.getTextFormat(i, i + 1).size + "/" + f.getTextFormat(i, i + 1).leftMargin + " ";
    trace("formats " + sizes);
  }
}
}
