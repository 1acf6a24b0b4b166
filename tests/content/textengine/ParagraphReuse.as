package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.text.engine.*;
// A paragraph's layout does not depend on the paragraphs laid out before it:
// the same content laid out after a much larger paragraph, line by line
// beside another block, and again through recreateTextLine once its block
// was prepared anew and other blocks were laid out, gives the same lines
// (widths, metrics, atoms and dumps) as its first layout. The contents mix
// graphics, a graphic without a graphic, Arabic, a turned Japanese run,
// tabs, soft hyphens and justification.
public class ParagraphReuse extends Sprite {
    private static const F:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 16);
    private static const J:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 16);
    private static const A:ElementFormat = new ElementFormat(new FontDescription("Noto Naskh Arabic"), 16);
    private static function box(w:Number, h:Number):Shape {
        var s:Shape = new Shape(); s.graphics.beginFill(0xFF0000); s.graphics.drawRect(0, 0, w, h); s.graphics.endFill(); return s;
    }
    private static function words(n:int, seed:int):String {
        var w:Array = ["lorem", "ipsum", "dolor", "sit", "amet", "con\u00ADsectetur", "adipiscing", "elit", "sed", "do"];
        var s:Array = [];
        for (var i:int = 0; i < n; i++) s.push(w[(i * 7 + seed) % w.length]);
        return s.join(" ");
    }
    // The contents, made anew each time (elements belong to one block).
    private static function content(k:int):ContentElement {
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        switch (k) {
        case 0: return new TextElement("short line", F);
        case 1:
            v.push(new TextElement(words(12, 1) + " ", F));
            v.push(new GraphicElement(box(12, 30), 12, 30, F));
            v.push(new GraphicElement(null, 15, 15, F));
            v.push(new TextElement(" \u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 123 ", A));
            var t:TextElement = new TextElement("\u65E5\u672C\u8A9E\u306E\u6587", J); t.textRotation = "rotate270";
            v.push(t);
            v.push(new TextElement("\tx\t1.5 " + words(8, 3), F));
            return new GroupElement(v, F);
        case 2: return new TextElement(words(80, 2), F);
        case 3: return new TextElement(words(800, 5), F);
        }
        return null;
    }
    private static function tabs():Vector.<TabStop> {
        return new <TabStop>[new TabStop("start", 40), new TabStop("decimal", 120, ".")];
    }
    private static function block(k:int, justify:Boolean):TextBlock {
        var b:TextBlock = new TextBlock(content(k), tabs());
        if (justify) b.textJustifier = new SpaceJustifier("en", "allButLast", true);
        return b;
    }
    private static function lineSig(l:TextLine):String {
        var s:String = l.textBlockBeginIndex + "," + l.rawTextLength + " " + l.textWidth + " " + l.ascent + " " + l.descent + " " +
            l.totalAscent + " " + l.totalDescent + " " + l.atomCount + ":";
        for (var i:int = 0; i < l.atomCount; i++) {
            var r:Object = l.getAtomBounds(i);
            s += r.x + "/" + r.width + "/" + l.getAtomBidiLevel(i) + "/" + l.getAtomTextBlockBeginIndex(i) + (l.getAtomWordBoundaryOnLeft(i) ? "w" : "") + ";";
        }
        return s + l.dump();
    }
    private static const W:Number = 180;
    private static function layout(b:TextBlock):String {
        var s:Array = [];
        var l:TextLine = b.createTextLine(null, W);
        while (l) { s.push(lineSig(l)); l = b.createTextLine(l, W); }
        s.push(b.textLineCreationResult);
        return s.join("\n");
    }
    // Lays the block out, for the arrays it leaves behind.
    private static function layOut(b:TextBlock):void {
        for (var l:TextLine = b.createTextLine(null, W); l; l = b.createTextLine(l, W)) {}
    }
    private var fails:int = 0;
    private function check(name:String, got:String, want:String):void {
        if (got == want) { trace(name + ": same"); return; }
        fails++;
        var g:Array = got.split("\n"), w:Array = want.split("\n");
        for (var i:int = 0; i < Math.max(g.length, w.length); i++)
            if (g[i] != w[i]) { trace(name + ": differs at line " + i + "\n got " + String(g[i]).substr(0, 300) + "\n want " + String(w[i]).substr(0, 300)); return; }
    }
    public function ParagraphReuse() {
        var ref:Array = [];
        for (var k:int = 0; k < 3; k++) ref.push([layout(block(k, false)), layout(block(k, true))]);
        trace("lines " + ref.map(function(r:Array, i:int, a:Array):String {
            return (r[0].split("<?xml").length - 1) + "/" + (r[1].split("<?xml").length - 1);
        }).join(" "));
        // A much larger paragraph laid out (and let go) first.
        layOut(block(3, false));
        for (k = 0; k < 3; k++) { check("after large " + k, layout(block(k, false)), ref[k][0]); check("after large justified " + k, layout(block(k, true)), ref[k][1]); }
        // Two blocks interleaved, line by line.
        for (var p:int = 0; p < 3; p++) for (var q:int = 0; q < 3; q++) {
            var b1:TextBlock = block(p, q == 1), b2:TextBlock = block(q, p == 2);
            var s1:Array = [], s2:Array = [];
            var l1:TextLine = b1.createTextLine(null, W), l2:TextLine = b2.createTextLine(null, W);
            while (l1 || l2) {
                if (l1) { s1.push(lineSig(l1)); l1 = b1.createTextLine(l1, W); }
                if (l2) { s2.push(lineSig(l2)); l2 = b2.createTextLine(l2, W); }
            }
            s1.push(b1.textLineCreationResult); s2.push(b2.textLineCreationResult);
            check("interleaved " + p + "/" + q + " first", s1.join("\n"), ref[p][q == 1 ? 1 : 0]);
            check("interleaved " + p + "/" + q + " second", s2.join("\n"), ref[q][p == 2 ? 1 : 0]);
        }
        // recreateTextLine after another block was laid out, with the paragraph
        // prepared again in between.
        for (k = 0; k < 3; k++) {
            var b:TextBlock = block(k, false);
            var lines:Array = [];
            var l:TextLine = b.createTextLine(null, W);
            while (l) { lines.push(l); l = b.createTextLine(l, W); }
            b.bidiLevel = 0; // prepares again
            layOut(block(2 - k, true));
            layOut(block(3, false));
            var s:Array = [];
            var prev:TextLine = null;
            var reused:int = 0;
            for each (var old:TextLine in lines) {
                l = b.recreateTextLine(old, prev, W);
                if (!l) break;
                if (l == old) reused++;
                s.push(lineSig(l));
                prev = l;
            }
            trace("recreated " + k + ": " + reused + " of " + lines.length + " lines reused");
            l = b.createTextLine(prev, W);
            while (l) { s.push(lineSig(l)); l = b.createTextLine(l, W); }
            s.push(b.textLineCreationResult);
            check("recreated " + k, s.join("\n"), ref[k][0]);
        }
        trace("differences " + fails);
    }
}
}
