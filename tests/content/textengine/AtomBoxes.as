package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.EventDispatcher;
import tevix.text.engine.*;

// An atom's box spans its own run's top and bottom where the run stands
// (lifted by its baseline shift), and an inline graphic's atom its box: a
// tall graphic or a larger run beside it does not stretch the other atoms.
// Hit tests and mirror regions follow the boxes.
public class AtomBoxes extends Sprite {
    private static const F:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);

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

    private static function show(name:String, ...elements):TextLine {
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        for each (var e:ContentElement in elements) v.push(e);
        var l:TextLine = new TextBlock(new GroupElement(v, F)).createTextLine(null, 400);
        var s:Array = [];
        for (var i:int = 0; i < l.atomCount; i++) {
            var r:Object = l.getAtomBounds(i);
            var g:Object = l.getAtomGraphic(i);
            s.push(r.top.toFixed(2) + ".." + r.bottom.toFixed(2) +
                   (g ? " (drawn " + g.getBounds(l).top.toFixed(2) + ".." + g.getBounds(l).bottom.toFixed(2) + ")" : ""));
        }
        trace(name + ": " + s.join(", "));
        return l;
    }

    public function AtomBoxes() {
        show("text", new TextElement("ab", F));
        show("text and a graphic 30x40", new TextElement("ab", F), new GraphicElement(box(30, 40), 30, 40, F));
        show("text and a graphic shifted up 30", new TextElement("ab", F), new GraphicElement(box(30, 40), 30, 40, fmt(-30)));
        show("text and a graphic shifted down 10", new TextElement("ab", F), new GraphicElement(box(30, 40), 30, 40, fmt(10)));
        show("text and a run shifted up 10", new TextElement("ab", F), new TextElement("cd", fmt(-10)));
        show("text and a smaller run", new TextElement("ab", F), new TextElement("cd", fmt(0, 10)));
        show("text and a larger run", new TextElement("ab", F), new TextElement("cd", fmt(0, 40)));

        // Above the text's top beside a tall graphic no atom is hit, and
        // the text's mirror region is as high as the text.
        var m:EventDispatcher = new EventDispatcher();
        var l:TextLine = show("mirrored text and a graphic 30x40", new TextElement("ab", F, m),
                              new GraphicElement(box(30, 40), 30, 40, F));
        trace("atom at (5, -30): " + l.getAtomIndexAtPoint(5, -30) + ", at (5, -10): " + l.getAtomIndexAtPoint(5, -10) +
              ", at (30, -30): " + l.getAtomIndexAtPoint(30, -30));
        var r:Object = l.getMirrorRegion(m).bounds;
        trace("region " + r.top.toFixed(2) + ".." + r.bottom.toFixed(2) + " width " + r.width.toFixed(2));
    }
}
}
