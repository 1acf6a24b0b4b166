package {
import tevix.display.Sprite;
import tevix.text.engine.*;
import tevix.utils.Dictionary;

// A paragraph of 2,000 text elements in one group, every tenth with an
// event mirror, laid out at 400 pixels: each line gets regions only for
// the mirrored elements in it, and an element broken over two lines is
// chained from one line's region to the next. The benchmark of content
// lines runs this movie too.
public class ElementParagraph extends Sprite {
    public function ElementParagraph() {
        var ef:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 12);
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        for (var i:int = 0; i < 2000; i++)
            v.push(new TextElement((i % 10 == 0 ? "linked words " : "word") + i + " ", ef,
                                   i % 10 == 0 ? new Sprite() : null));
        var block:TextBlock = new TextBlock(new GroupElement(v, ef));
        var lines:int = 0, regions:int = 0, chained:int = 0, widest:Number = 0;
        var mirrored:int = 0;
        var owners:Dictionary = new Dictionary();
        for (var l:TextLine = block.createTextLine(null, 400); l != null; l = block.createTextLine(l, 400)) {
            lines++;
            widest = Math.max(widest, l.textWidth);
            for each (var r:TextLineMirrorRegion in l.mirrorRegions) {
                regions++;
                if (r.previousRegion != null && r.previousRegion.textLine != l) chained++;
                if (owners[r.element] == undefined) mirrored++;
                owners[r.element] = true;
            }
        }
        trace(block.textLineCreationResult + ": " + lines + " lines, none wider than 400 " + (widest <= 400));
        trace("regions " + regions + " of " + mirrored + " mirrored elements, " + chained + " chained to the line before");
    }
}
}
