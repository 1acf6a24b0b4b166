package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.text.engine.*;

// In a line's dump a graphic stands at its pen, where its box starts on
// the baseline it stands on, as a glyph stands at its origin; inside a
// turned run that pen is turned into the line with the run, so it lies on
// the run's baseline between the glyph before it and the glyph after it:
// one glyph advance after the glyph before ("ab": b's origin plus b's
// advance) and the graphic's width before the glyph after. In a monospaced
// font of 20 px the advance is 12.041 px; the graphics are 30 by 40 px.
public class TurnedGraphicDump extends Sprite {
    private static const F:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans Mono"), 20);

    private static function n(v:*):String { return Number(v).toFixed(3); }

    private static function show(name:String, lineRotation:String, groupRotation:String, graphicRotation:String):void {
        var g:GraphicElement = new GraphicElement(new Shape(), 30, 40, F);
        g.textRotation = graphicRotation;
        var group:GroupElement = new GroupElement(new <ContentElement>[new TextElement("ab", F), g, new TextElement("c", F)], F);
        group.textRotation = groupRotation;
        var b:TextBlock = new TextBlock(new GroupElement(new <ContentElement>[new TextElement("x", F), group], F));
        b.lineRotation = lineRotation;
        var l:TextLine = b.createTextLine(null, 500);
        var x:XML = new XML(l.dump());
        var s:String = name + ":";
        for each (var e:XML in x..elements.*) {
            if (e.name() == "glyph") s += " glyph " + e.@gid + "@" + n(e.@x) + "," + n(e.@y);
            else if (e.name() == "graphic") s += " graphic@" + n(e.@x) + "," + n(e.@y) + " " + e.@rotation;
        }
        trace(s);
    }

    public function TurnedGraphicDump() {
        show("line", "rotate0", "rotate0", "rotate0");
        show("line, graphic rotate90", "rotate0", "rotate0", "rotate90");
        show("group rotate90", "rotate0", "rotate90", "rotate0");
        show("group rotate270", "rotate0", "rotate270", "rotate0");
        show("group rotate180", "rotate0", "rotate180", "rotate0");
        show("group rotate270, graphic rotate90", "rotate0", "rotate270", "rotate90");
        show("group rotate90 in line rotate90", "rotate90", "rotate90", "rotate0");
    }
}
}
