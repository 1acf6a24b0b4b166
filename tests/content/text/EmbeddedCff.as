// movie: built
// sanitize: skip
// qel: --frames 2 --png @OUT@/stage.png
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.text.engine.*;

// Text-engine lines in the movie's DefineFont4 fonts: "NotoSubset" is a
// subset of a CID-keyed OpenType CFF font, "Damaged" the same program with
// its CFF data spoilt, "Cut" the program cut inside its table directory,
// "Hostile" a program whose every glyph spends the charstring step budget:
// its line lays out from the font's metrics and draws nothing, and after a
// few such glyphs the font is not run again, so the movie goes on. FontDescription.isFontCompatible asks for a
// DefineFont4 of the name and style; an "embeddedCFF" line lays out with
// the font program's glyphs (the ids and advances the reference shaper
// gives for the subset) and draws their outlines; a font whose program
// cannot be read leaves the line to the built-in last-resort font. The
// hostile font's glyphs run the whole step budget several times over: in
// the sanitizer build that passes the script time-out, so the movie runs
// in the plain build only (CffFonts runs the renderer in both).
public class EmbeddedCff extends Sprite {
    private function glyphs(line:TextLine):String {
        var out:Array = [];
        for each (var s:String in line.dump().split("\n"))
            if (s.indexOf("<glyph ") >= 0)
                out.push(s.replace(/^\s+/, "").replace(/ rotation='0' color='#FF000000'\/>/, ""));
        return out.join("\n");
    }

    public function EmbeddedCff() {
        trace("compatible " + FontDescription.isFontCompatible("NotoSubset", "normal", "normal") + " " +
              FontDescription.isFontCompatible("NotoSubset", "bold", "normal") + " " +
              FontDescription.isFontCompatible("Damaged", "normal", "normal") + " " +
              FontDescription.isFontCompatible("Missing", "normal", "normal") + " " +
              FontDescription.isDeviceFontCompatible("NotoSubset", "normal", "normal"));
        var fd:FontDescription = new FontDescription("Missing, NotoSubset", "normal", "normal", FontLookup.EMBEDDED_CFF);
        var format:ElementFormat = new ElementFormat(fd, 48);
        var block:TextBlock = new TextBlock(new TextElement("\u6F22\u5B57\u306E\u30C6\u30B9\u30C8ABC", format));
        var line:TextLine = block.createTextLine(null, 600);
        trace("line " + block.textLineCreationResult + " width " + line.textWidth + " ascent " + line.ascent +
              " descent " + line.descent);
        trace(glyphs(line));
        line.x = 20;
        line.y = 100;
        addChild(line);
        var drawn:BitmapData = new BitmapData(420, 140, true, 0);
        drawn.draw(line, new Matrix(1, 0, 0, 1, 20, 100));
        trace("drawn " + drawn.getColorBoundsRect(0xFF000000, 0, false) + " children " + line.numChildren);
        var m:FontMetrics = format.getFontMetrics();
        trace("metrics " + m.emBox + " underline " + m.underlineOffset + " " + m.underlineThickness);

        // The damaged program: the line still comes, in the built-in font.
        var bad:ElementFormat = new ElementFormat(new FontDescription("Damaged", "normal", "normal", "embeddedCFF"), 20);
        var badLine:TextLine = new TextBlock(new TextElement("AB", bad)).createTextLine(null, 600);
        trace("damaged " + badLine.textWidth + "\n" + glyphs(badLine));
        var cut:ElementFormat = new ElementFormat(new FontDescription("Cut", "normal", "normal", "embeddedCFF"), 20);
        var cutLine:TextLine = new TextBlock(new TextElement("A", cut)).createTextLine(null, 600);
        trace("cut " + cutLine.textWidth + " " + (glyphs(cutLine).indexOf("Builtin-Notdef") >= 0) + " " +
              FontDescription.isFontCompatible("Cut", "normal", "normal"));
        cut.getFontMetrics();
        var hostile:ElementFormat = new ElementFormat(new FontDescription("Hostile", "normal", "normal", "embeddedCFF"), 20);
        var many:String = "";
        for (var i:int = 0; i < 20; i++) many += "\u6F22\u5B57\u306E\u30C6\u30B9\u30C8ABCabc012";
        var hostileLine:TextLine = new TextBlock(new TextElement(many, hostile)).createTextLine(null, 100000);
        addChild(hostileLine);
        hostileLine.y = 300;
        trace("hostile " + hostileLine.atomCount + " " + (glyphs(hostileLine).indexOf("fontName='Hostile'") >= 0));
        // A device lookup of the same name is not the embedded font.
        var dev:TextLine = new TextBlock(new TextElement("A", new ElementFormat(new FontDescription("NotoSubset"), 20)))
            .createTextLine(null, 600);
        trace("device " + (glyphs(dev).indexOf("isEmbedded='n'") >= 0));
        trace("done");
    }
}
}
