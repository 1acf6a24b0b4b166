package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// French spacing: the space after an opening guillemet and before a colon
// never breaks and keeps its width, so the guillemet moves to the next line
// with its word; in English the line may end after the guillemet's space.
// Letter spacing stretches a justified line without spaces.
public class FrenchSpacing extends Sprite {
    private static function lines(text:String, locale:String, width:Number, justification:String,
                                  letterSpacing:Boolean):String {
        var format:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
        var block:TextBlock = new TextBlock(new TextElement(text, format));
        block.textJustifier = new SpaceJustifier(locale, justification, letterSpacing);
        var out:Array = [];
        var line:TextLine = null;
        while ((line = block.createTextLine(line, width)) != null)
            out.push(text.substr(line.textBlockBeginIndex, line.rawTextLength) + "|" + Math.round(line.textWidth));
        return out.join(" / ");
    }

    public function FrenchSpacing() {
        var text:String = "aaaa \u00AB bbbb \u00BB cc";
        trace("en: " + lines(text, "en", 110, "unjustified", false));
        trace("fr: " + lines(text, "fr", 110, "unjustified", false));
        trace("colon fr: " + lines("mot : suite", "fr", 70, "unjustified", false));
        trace("colon en: " + lines("mot : suite", "en", 70, "unjustified", false));
        trace("letters: " + lines("abcdefgh ijklmnop", "en", 150, "allIncludingLast", true));
        trace("no letters: " + lines("abcdefgh ijklmnop", "en", 150, "allIncludingLast", false));
    }
}
}
