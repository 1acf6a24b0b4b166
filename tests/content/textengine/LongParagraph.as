// sanitize: skip
package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// A 10,000-word paragraph broken into lines of 400 pixels, unjustified
// and with every line but the last justified to the full width. (Too slow
// for the sanitizer build's script time limit; the engine-level check of the
// same paragraph runs there.)
public class LongParagraph extends Sprite {
    private static function words(n:int):String {
        var seed:uint = 12345;
        var letters:String = "abcdefghijklmnopqrstuvwxyz";
        var out:Array = [];
        for (var i:int = 0; i < n; i++) {
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
            var len:int = 1 + seed % 9;
            var w:String = "";
            for (var k:int = 0; k < len; k++) {
                seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
                w += letters.charAt(seed % 26);
            }
            out.push(w);
        }
        return out.join(" ");
    }

    private static function layout(text:String, justifier:TextJustifier):void {
        var block:TextBlock = new TextBlock(new TextElement(text, new ElementFormat(new FontDescription("DejaVu Sans"), 12)));
        block.textJustifier = justifier;
        var line:TextLine = null;
        var lines:Array = [];
        var results:Object = {};
        var covered:int = 0;
        while (true) {
            line = block.createTextLine(line, 400);
            results[block.textLineCreationResult] = true;
            if (line == null) break;
            covered += line.rawTextLength;
            lines.push(line);
        }
        var widest:Number = 0, narrowFull:int = 0;
        for (var i:int = 0; i < lines.length; i++) {
            widest = Math.max(widest, lines[i].textWidth);
            if (i < lines.length - 1 && Math.abs(lines[i].textWidth - 400) > 0.001) narrowFull++;
        }
        trace(justifier.lineJustification + ": lines " + (lines.length > 1000) + " covered " + (covered == text.length) +
              " widest <= 400 " + (widest <= 400) + " last result " + block.textLineCreationResult +
              " success seen " + (results["success"] == true));
        if (justifier.lineJustification == "unjustified") trace("unjustified: ragged " + (narrowFull > 0));
        else trace(justifier.lineJustification + ": lines but the last not 400 wide: " + narrowFull);
        trace("last line " + lines[lines.length - 1].nextLine + " first " + (block.firstLine == lines[0]) +
              " lastLine " + (block.lastLine == lines[lines.length - 1]));
    }

    public function LongParagraph() {
        var text:String = words(10000);
        layout(text, new SpaceJustifier("en", "unjustified"));
        layout(text, new SpaceJustifier("en", "allButLast"));
    }
}
}
