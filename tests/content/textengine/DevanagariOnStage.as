// qel: --frames 2 --png @OUT@/stage.png
package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// A Devanagari line with conjuncts on the stage, drawn by its own node.
public class DevanagariOnStage extends Sprite {
    public function DevanagariOnStage() {
        var format:ElementFormat = new ElementFormat(new FontDescription("Noto Sans Devanagari"), 48);
        var block:TextBlock = new TextBlock(new TextElement("\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0939\u093F\u0928\u094D\u0926\u0940", format));
        
        var line:TextLine = block.createTextLine(null, 600);
        line.x = 20;
        line.y = 100;
        addChild(line);
        trace("line " + line.numChildren + " " + Math.round(line.textWidth) + " " + (line.parent == this));
    }
}
}
