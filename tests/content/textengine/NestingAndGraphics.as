// qel: --frames 8
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.text.engine.*;

// Groups nested far deeper than the script stack, inline graphics taking
// one character each, and widths the line creation refuses or passes on.
public class NestingAndGraphics extends Sprite {
    private static function attempt(label:String, f:Function):void {
        try {
            trace(label + ": " + f());
        } catch (e:Error) {
            trace(label + ": error " + e.errorID);
        }
    }

    // The deep groups are nested 5,000 a frame, the checks come in the
    // frame after: every frame keeps its own script time budget, so a slow
    // build (such as the sanitizer's) on a loaded machine stays clear of the
    // time-out.
    private var format:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
    private var inner:ContentElement = new TextElement("deep", format);
    private var levels:int = 0;

    public function NestingAndGraphics() {
        addEventListener(Event.ENTER_FRAME, nesting);
    }

    private function nesting(event:Event):void {
        if (levels < 20000) {
            for (var i:int = 0; i < 5000; i++, levels++) inner = new GroupElement(new <ContentElement>[inner]);
            return;
        }
        removeEventListener(Event.ENTER_FRAME, nesting);
        checks();
    }

    private function checks():void {
        var deep:TextBlock = new TextBlock(inner);
        var line:TextLine = deep.createTextLine(null, 300);
        trace("deep: " + (line != null ? line.rawTextLength + " " + deep.textLineCreationResult : "null"));
        trace("deep raw: " + inner.rawText + " " + GroupElement(inner).getElementAt(0).textBlockBeginIndex);

        var box:Shape = new Shape();
        box.graphics.beginFill(0xFF0000);
        box.graphics.drawRect(0, 0, 30, 10);
        var graphic:GraphicElement = new GraphicElement(box, 30, 10, format);
        var group:GroupElement = new GroupElement(new <ContentElement>[new TextElement("ab ", format), graphic,
                                                                       new TextElement(" cd", format)]);
        trace("graphic raw " + group.rawText.length + " text " + group.text + " code " + group.rawText.charCodeAt(3));
        var block:TextBlock = new TextBlock(group);
        var gl:TextLine = block.createTextLine(null, 500);
        var at:int = gl.getAtomIndexAtCharIndex(3);
        trace("graphic line: " + gl.hasGraphicElement + " atom " + at + " width " + gl.getAtomBounds(at).width +
              " graphic " + (gl.getAtomGraphic(at) == box) + " sprite in line " + (box.parent.parent == gl) +
              " at " + Math.round(box.parent.x));

        var b:TextBlock = new TextBlock(new TextElement("width checks", format));
        attempt("NaN width", function():* { return b.createTextLine(null, NaN) + " " + b.textLineCreationResult; });
        attempt("negative fitSomething", function():* { var l:TextLine = b.createTextLine(null, -5, 0, true); return l.rawTextLength + " " + b.textLineCreationResult; });
        attempt("narrow", function():* { return b.createTextLine(null, 1) + " " + b.textLineCreationResult; });
        attempt("narrow fitSomething", function():* { return b.createTextLine(null, 1, 0, true).rawTextLength; });
        attempt("block dump lines", function():* { return b.dump().split("<line ").length - 1; });
    }
}
}
