package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.EventDispatcher;
import tevix.text.engine.*;

// A graphic element without a graphic adds no character to its block's
// paragraph: no atom, no box, no width, and no mirror region; its place in
// the block's rawText (U+FDEF) still counts in the lines' indices, which
// keep covering the rawText, while atoms end after their own characters.
// Giving it a graphic brings its box in.
public class NullGraphics extends Sprite {
    private static const F:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);

    private static function group(...elements):GroupElement {
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        for each (var e:ContentElement in elements) v.push(e);
        return new GroupElement(v, F);
    }

    private static function atoms(l:TextLine):String {
        var s:Array = [];
        for (var i:int = 0; i < l.atomCount; i++)
            s.push(l.getAtomTextBlockBeginIndex(i) + "-" + l.getAtomTextBlockEndIndex(i) +
                   (l.getAtomGraphic(i) != null ? " graphic" : ""));
        return s.join(", ");
    }

    private static function lines(b:TextBlock, width:Number):String {
        var s:Array = [];
        for (var l:TextLine = b.createTextLine(null, width); l != null; l = b.createTextLine(l, width))
            s.push(l.textBlockBeginIndex + "+" + l.rawTextLength + " width " + l.textWidth.toFixed(3));
        return s.join(" | ") + " then " + b.textLineCreationResult;
    }

    public function NullGraphics() {
        var plain:TextLine = new TextBlock(new TextElement("ab", F)).createTextLine(null, 300);
        var b:TextBlock = new TextBlock(group(new TextElement("a", F), new GraphicElement(null, 15, 15, F), new TextElement("b", F)));
        var l:TextLine = b.createTextLine(null, 300);
        trace("between: rawText " + escape(b.content.rawText) + " raw " + l.rawTextLength + " atoms " + l.atomCount + " [" +
              atoms(l) + "] width " + l.textWidth.toFixed(3) + " (ab alone " + plain.textWidth.toFixed(3) + ")");
        trace("atom at char 0, 1, 2: " + l.getAtomIndexAtCharIndex(0) + " " + l.getAtomIndexAtCharIndex(1) + " " +
              l.getAtomIndexAtCharIndex(2) + "; next atom boundary after 0, 1: " + b.findNextAtomBoundary(0) + " " +
              b.findNextAtomBoundary(1) + "; previous before 2: " + b.findPreviousAtomBoundary(2));
        trace("line at char 1 is the line: " + (b.getTextLineAtCharIndex(1) == l) + "; after it: " + b.createTextLine(l, 300) +
              " " + b.textLineCreationResult + "; dump graphics " + new XML(l.dump())..graphic.length());
        b = new TextBlock(new GraphicElement(null, 15, 15, F));
        trace("alone: " + b.createTextLine(null, 300) + " " + b.textLineCreationResult);
        b = new TextBlock(group(new TextElement("ab", F), new GraphicElement(null, 15, 15, F)));
        trace("last: " + lines(b, 300));
        b = new TextBlock(group(new GraphicElement(null, 15, 15, F), new TextElement("ab", F)));
        l = b.createTextLine(null, 300);
        trace("first: begin " + l.textBlockBeginIndex + " raw " + l.rawTextLength + " [" + atoms(l) + "]");
        var g:GraphicElement = new GraphicElement(null, 15, 15, F, new EventDispatcher());
        b = new TextBlock(group(new TextElement("a b c d e f ", F), g, new TextElement("g h i", F)));
        trace("lines at 60: " + lines(b, 60));
        l = b.createTextLine(null, 300);
        trace("with a mirror: regions " + l.mirrorRegions);
        // Setting the graphic invalidates nothing: the paragraph is the one
        // prepared before, until it is prepared again.
        g.graphic = new Shape();
        for each (var again:Boolean in [false, true]) {
            if (again) b.releaseLineCreationData();
            l = b.createTextLine(null, 300);
            var at:int = l.getAtomIndexAtCharIndex(12);
            trace("graphic given" + (again ? ", prepared again" : "") + ": atoms " + l.atomCount + " raw " + l.rawTextLength +
                  " width " + l.textWidth.toFixed(3) + " regions " + (l.mirrorRegions ? l.mirrorRegions.length : 0) +
                  " atom at char 12: " + at + (at >= 0 ? " holds the graphic " + (l.getAtomGraphic(at) == g.graphic) : ""));
        }
    }
}
}
