package {
import tevix.display.Shape;
import tevix.display.Sprite;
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

    public function NestingAndGraphics() {
        var format:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
        var inner:ContentElement = new TextElement("deep", format);
        for (var i:int = 0; i < 20000; i++) inner = new GroupElement(new <ContentElement>[inner]);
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
