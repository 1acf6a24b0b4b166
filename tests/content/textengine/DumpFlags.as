package {
import tevix.display.Sprite;
import tevix.text.engine.*;
// Line and block dumps: a right-to-left line whose trailing space hangs left
// of its start, cursor flags taken at the clusters' visual edges, alpha in the
// colour, and a turned line with its glyphs mapped and its clusters not.
public class DumpFlags extends Sprite {
    public function DumpFlags() {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20, 0x00FF00, 0.5);
        var b:TextBlock = new TextBlock(new TextElement("\u05d0\u05d1 ", f));
        b.bidiLevel = 1;
        var l:TextLine = b.createTextLine(null, 1000);
        trace(l.dump());
        b = new TextBlock(new GroupElement(new <ContentElement>[new TextElement("a", f), new TextElement("b", f)]));
        b.lineRotation = TextRotation.ROTATE_90;
        l = b.createTextLine(null, 1000);
        trace(l.dump());
        trace(b.dump());
    }
}
}
