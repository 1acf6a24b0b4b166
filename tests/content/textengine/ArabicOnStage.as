// qel: --frames 2 --png @OUT@/stage.png
package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// A right-to-left Arabic line on the stage, drawn by its own node (its
// glyphs are no children of the line).
public class ArabicOnStage extends Sprite {
    public function ArabicOnStage() {
        var format:ElementFormat = new ElementFormat(new FontDescription("Noto Naskh Arabic"), 48);
        var block:TextBlock = new TextBlock(new TextElement("\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645", format));
        block.bidiLevel = 1;
        var line:TextLine = block.createTextLine(null, 600);
        line.x = 20;
        line.y = 100;
        addChild(line);
        trace("line " + line.numChildren + " " + Math.round(line.textWidth) + " " + (line.parent == this));
    }
}
}
