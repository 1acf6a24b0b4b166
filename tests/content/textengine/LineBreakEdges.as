package {
import tevix.display.Sprite;
import tevix.text.engine.*;
// Line-break edges: emergency breaks with and without fitSomething, mandatory
// breaks, trailing spaces, end, centre and decimal tabs, a start tab past the
// line, Thai letter spacing and the four justification modes.
public class LineBreakEdges extends Sprite {
    private static function atoms(line:TextLine):String {
        var o:Array = [];
        for (var i:int = 0; i < line.atomCount; i++) {
            var r:* = line.getAtomBounds(i);
            o.push(line.getAtomTextBlockBeginIndex(i) + "@" + r.x.toFixed(1) + "+" + r.width.toFixed(1));
        }
        return o.join(" ");
    }
    private static function lines(b:TextBlock, w:Number, emerg:Boolean = false):String {
        var o:Array = [];
        var l:TextLine = b.createTextLine(null, w, 0, emerg);
        while (l) { o.push(l.textBlockBeginIndex + "+" + l.rawTextLength + "/" + l.textWidth.toFixed(2) + "/" + l.unjustifiedTextWidth.toFixed(2)); l = b.createTextLine(l, w, 0, emerg); }
        return o.join(" | ") + " status " + b.textLineCreationResult;
    }
    public function LineBreakEdges() {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
        var b:TextBlock;
        b = new TextBlock(new TextElement("aaaaaaaaaa", f)); trace("emerg: " + lines(b, 50));
        b = new TextBlock(new TextElement("aaaaaaaaaa", f)); trace("emerg5: " + lines(b, 5));
        b = new TextBlock(new TextElement("aaaaaaaaaa", f)); trace("emerg5 first: " + lines(b, 5, true));
        b = new TextBlock(new TextElement("aa\u2028bb", f)); trace("mandatory: " + lines(b, 300));
        b = new TextBlock(new TextElement("aa bb   cc", f)); trace("trailing: " + lines(b, 60));
        b = new TextBlock(new TextElement("a\taa", f)); b.tabStops = new <TabStop>[new TabStop("end", 200)]; var l:TextLine = b.createTextLine(null, 300); trace("end200 short: " + atoms(l));
        b = new TextBlock(new TextElement("a\taaaaaaaaaaaaaaaaaaaa", f)); b.tabStops = new <TabStop>[new TabStop("end", 200)]; l = b.createTextLine(null, 400); trace("end200 long: " + atoms(l));
        b = new TextBlock(new TextElement("a\taa", f)); b.tabStops = new <TabStop>[new TabStop("center", 200)]; l = b.createTextLine(null, 300); trace("center200: " + atoms(l));
        b = new TextBlock(new TextElement("a\t12.5", f)); b.tabStops = new <TabStop>[new TabStop("decimal", 200, ".")]; l = b.createTextLine(null, 300); trace("decimal200: " + atoms(l));
        b = new TextBlock(new TextElement("a\t125", f)); b.tabStops = new <TabStop>[new TabStop("decimal", 200, ".")]; l = b.createTextLine(null, 300); trace("decimal none: " + atoms(l));
        b = new TextBlock(new TextElement("a\tb", f)); b.tabStops = new <TabStop>[new TabStop("start", 500)]; l = b.createTextLine(null, 300); trace("start beyond: " + atoms(l));
        var th:ElementFormat = new ElementFormat(new FontDescription("Garuda"), 20);
        b = new TextBlock(new TextElement("\u0e01\u0e02\u0e04 \u0e07\u0e08", th)); b.textJustifier = new SpaceJustifier("th", "allIncludingLast", false);
        l = b.createTextLine(null, 300); trace("thai: " + l.textWidth.toFixed(2) + " " + l.unjustifiedTextWidth.toFixed(2) + " | " + atoms(l));
        b = new TextBlock(new TextElement("\u0e01\u0e02\u0e04 \u0e07\u0e08", th)); b.textJustifier = new SpaceJustifier("en", "allIncludingLast", false);
        l = b.createTextLine(null, 300); trace("thai en: " + l.textWidth.toFixed(2) + " | " + atoms(l));
        for each (var m:String in ["unjustified", "allButLast", "allIncludingLast", "allButMandatoryBreak"]) {
            b = new TextBlock(new TextElement("aa bb cc dd\u2028ee ff gg hh ii jj", f)); b.textJustifier = new SpaceJustifier("en", m);
            trace(m + ": " + lines(b, 80));
        }
    }
}
}
