package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.text.engine.*;

// A line's ascent and descent are the top and bottom of its baseline
// font's table (the block's baselineFontDescription, else the line's
// largest font), counted from the block's baselineZero: a shifted run or an
// inline graphic does not change them. totalAscent and totalDescent also
// take in the inline graphics, lifted and turned as they stand; a line of
// graphics only has no font, so ascent and descent 0.
public class LineExtents extends Sprite {
    private static const F:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);

    private static function f2(n:Number):String { return n.toFixed(4); }

    private static function show(name:String, content:ContentElement, zero:String = "roman",
                                 baselineFont:FontDescription = null, baselineSize:Number = 12):void {
        var b:TextBlock = new TextBlock(content);
        b.baselineZero = zero;
        if (baselineFont) {
            b.baselineFontDescription = baselineFont;
            b.baselineFontSize = baselineSize;
        }
        var l:TextLine = b.createTextLine(null, 400);
        var x:XML = new XML(l.dump());
        trace(name + ": ascent " + f2(l.ascent) + " descent " + f2(l.descent) + " textHeight " + f2(l.textHeight) +
              " total " + f2(l.totalAscent) + " " + f2(l.totalDescent) + " " + f2(l.totalHeight) +
              " | baselines ascent " + f2(l.getBaselinePosition("ascent")) + " descent " +
              f2(l.getBaselinePosition("descent")) + " | dump " + Number(x.@ascent).toFixed(4) + " " +
              Number(x.@descent).toFixed(4) + ink(l));
    }

    // Where the line's graphics are drawn: the top and bottom of their
    // shapes in the line.
    private static function ink(l:TextLine):String {
        if (!l.hasGraphicElement) return "";
        var top:Number = Infinity, bottom:Number = -Infinity;
        for (var i:int = 0; i < l.atomCount; i++) {
            var g:Object = l.getAtomGraphic(i);
            if (!g) continue;
            var r:Object = g.getBounds(l);
            top = Math.min(top, r.top);
            bottom = Math.max(bottom, r.bottom);
        }
        return " | drawn from " + f2(top) + " to " + f2(bottom);
    }

    private static function box(w:Number, h:Number):Shape {
        var s:Shape = new Shape();
        s.graphics.beginFill(0xFF0000);
        s.graphics.drawRect(0, 0, w, h);
        s.graphics.endFill();
        return s;
    }

    private static function fmt(shift:Number, size:Number = 20):ElementFormat {
        var f:ElementFormat = F.clone();
        f.baselineShift = shift;
        f.fontSize = size;
        return f;
    }

    private static function group(...elements):GroupElement {
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        for each (var e:ContentElement in elements) v.push(e);
        return new GroupElement(v, F);
    }

    public function LineExtents() {
        show("text", new TextElement("ab", F));
        show("graphic 30x40", group(new TextElement("ab", F), new GraphicElement(box(30, 40), 30, 40, F)));
        show("graphic 30x10", group(new TextElement("ab", F), new GraphicElement(box(30, 10), 30, 10, F)));
        show("graphic 30x40 shifted down 10", group(new TextElement("ab", F), new GraphicElement(box(30, 40), 30, 40, fmt(10))));
        show("graphic 30x40 shifted up 10", group(new TextElement("ab", F), new GraphicElement(box(30, 40), 30, 40, fmt(-10))));
        for each (var r:String in ["rotate90", "rotate180", "rotate270"]) {
            var turned:GraphicElement = new GraphicElement(box(30, 40), 30, 40, F);
            turned.textRotation = r;
            show("graphic 30x40 turned " + r, group(new TextElement("ab", F), turned));
        }
        var tg:GroupElement = new GroupElement(new <ContentElement>[new TextElement("ab", F),
                                               new GraphicElement(box(30, 40), 30, 40, F)], F);
        tg.textRotation = "rotate270";
        show("group turned rotate270 with graphic 30x40", group(new TextElement("x", F), tg));
        show("graphics only", new GraphicElement(box(30, 40), 30, 40, F));
        show("run shifted up 10", group(new TextElement("ab", F), new TextElement("cd", fmt(-10))));
        show("run shifted down 10", group(new TextElement("ab", F), new TextElement("cd", fmt(10))));
        show("smaller run shifted up 30", group(new TextElement("ab", F), new TextElement("cd", fmt(-30, 10))));
        show("larger run", group(new TextElement("ab", F), new TextElement("cd", fmt(0, 40))));
        show("zero ideographicCenter", new TextElement("ab", F), "ideographicCenter");
        show("zero ascent", new TextElement("ab", F), "ascent");
        show("baseline font 40", group(new TextElement("ab", F), new TextElement("cd", fmt(0, 30))), "roman",
             new FontDescription("DejaVu Sans"), 40);
    }
}
}
