package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// The checks of formats, elements, justifiers, tab stops and blocks: each
// case traces its value or the id of the error it throws.
public class FormatErrors extends Sprite {
    private static function attempt(label:String, f:Function):void {
        try {
            trace(label + ": " + f());
        } catch (e:Error) {
            trace(label + ": error " + e.errorID);
        }
    }

    public function FormatErrors() {
        var ef:ElementFormat = new ElementFormat();
        attempt("description locked", function():* { return ef.fontDescription.locked; });
        attempt("locked description fontName", function():* { ef.fontDescription.fontName = "x"; return "set"; });
        attempt("fontSize NaN", function():* { ef.fontSize = NaN; return ef.fontSize; });
        attempt("fontSize -1", function():* { ef.fontSize = -1; return ef.fontSize; });
        attempt("alpha 7", function():* { ef.alpha = 7; return ef.alpha; });
        attempt("alpha -3", function():* { ef.alpha = -3; return ef.alpha; });
        attempt("alpha NaN", function():* { ef.alpha = NaN; return ef.alpha; });
        attempt("trackingLeft NaN", function():* { ef.trackingLeft = NaN; return ef.trackingLeft; });
        attempt("baselineShift NaN", function():* { ef.baselineShift = NaN; return ef.baselineShift; });
        attempt("kerning On", function():* { ef.kerning = "On"; return ef.kerning; });
        attempt("kerning null", function():* { ef.kerning = null; return ef.kerning; });
        attempt("textRotation auto", function():* { ef.textRotation = "auto"; return ef.textRotation; });
        attempt("locale null", function():* { ef.locale = null; return ef.locale; });
        attempt("unlock unlocked", function():* { ef.locked = false; return ef.locked; });
        var e:TextElement = new TextElement("abc", ef);
        attempt("format locked by element", function():* { return ef.locked; });
        attempt("locked format fontSize", function():* { ef.fontSize = 20; return ef.fontSize; });
        attempt("unlock locked", function():* { ef.locked = false; return ef.locked; });
        attempt("clone unlocked", function():* { var c:ElementFormat = ef.clone(); c.fontSize = 30; return c.fontSize + " " + c.locked; });
        attempt("element rotation auto", function():* { e.textRotation = "auto"; return e.textRotation; });
        attempt("replaceText 5", function():* { e.replaceText(0, 5, "x"); return e.text; });
        attempt("replaceText", function():* { e.replaceText(1, 2, "XY"); return e.text; });
        attempt("new ContentElement", function():* { return new ContentElement(); });
        attempt("isFontCompatible empty", function():* { return FontDescription.isFontCompatible("", null, null); });
        attempt("isDeviceFontCompatible null", function():* { return FontDescription.isDeviceFontCompatible(null, "normal", "normal"); });
        attempt("isDeviceFontCompatible weight", function():* { return FontDescription.isDeviceFontCompatible("x", "heavy", "normal"); });

        var g:GroupElement = new GroupElement(new <ContentElement>[new TextElement("ab", ef), new TextElement("", ef), new TextElement("cd", ef)]);
        attempt("group text", function():* { return g.text + " " + g.elementCount; });
        attempt("group twice", function():* { var t:TextElement = new TextElement("z", ef); g.setElements(new <ContentElement>[t, t]); return "set"; });
        attempt("getElementAt 3", function():* { return g.getElementAt(3); });
        attempt("element in group begin", function():* { return g.getElementAt(2).textBlockBeginIndex; });
        attempt("getElementAtCharIndex 3", function():* { return TextElement(g.getElementAtCharIndex(3)).text; });

        attempt("getJustifierForLocale ja_JP", function():* { return TextJustifier.getJustifierForLocale("ja_JP") is EastAsianJustifier; });
        attempt("getJustifierForLocale fr", function():* { return TextJustifier.getJustifierForLocale("fr") is SpaceJustifier; });
        attempt("getJustifierForLocale x", function():* { return TextJustifier.getJustifierForLocale("x"); });
        attempt("new TextJustifier", function():* { return new TextJustifier("en", "unjustified"); });
        var sj:SpaceJustifier = new SpaceJustifier();
        attempt("spacings", function():* { return sj.minimumSpacing + " " + sj.optimumSpacing + " " + sj.maximumSpacing; });
        attempt("minimumSpacing 1.2", function():* { sj.minimumSpacing = 1.2; return sj.minimumSpacing; });
        attempt("maximumSpacing 0.9", function():* { sj.maximumSpacing = 0.9; return sj.maximumSpacing; });
        attempt("clone keeps spacings", function():* { sj.maximumSpacing = 3; sj.optimumSpacing = 2; var c:SpaceJustifier = SpaceJustifier(sj.clone()); return c.optimumSpacing + " " + c.maximumSpacing; });
        attempt("lineJustification bad", function():* { sj.lineJustification = "some"; return sj.lineJustification; });
        attempt("tab -0.5", function():* { return new TabStop("start", -0.5).position; });
        attempt("tab NaN", function():* { return new TabStop("start", NaN).position; });
        attempt("tab alignment", function():* { return new TabStop("middle", 1).alignment; });

        var b:TextBlock = new TextBlock();
        attempt("no content", function():* { return b.createTextLine(); });
        b.content = new TextElement("Hello world", new ElementFormat(null, 20));
        attempt("width -1", function():* { return b.createTextLine(null, -1); });
        attempt("width above max", function():* { return b.createTextLine(null, 1000001); });
        attempt("width 0", function():* { return b.createTextLine(null, 0); });
        attempt("tabs 10 10 5", function():* { b.tabStops = new <TabStop>[new TabStop("start", 10), new TabStop("start", 10), new TabStop("start", 5)]; return "set"; });
        attempt("lineRotation auto", function():* { b.lineRotation = "auto"; return b.lineRotation; });
        attempt("bidiLevel -1", function():* { b.bidiLevel = -1; return b.bidiLevel; });
        attempt("baselineZero bad", function():* { b.baselineZero = "middle"; return b.baselineZero; });
        attempt("recreate null", function():* { return b.recreateTextLine(null); });
        var l1:TextLine = b.createTextLine(null, 1000);
        attempt("first line", function():* { return l1.rawTextLength + " " + b.textLineCreationResult + " " + (b.firstLine == l1); });
        attempt("after last", function():* { return b.createTextLine(l1, 1000) + " " + b.textLineCreationResult; });
        attempt("validity possiblyInvalid", function():* { l1.validity = "possiblyInvalid"; return l1.validity; });
        attempt("validity bogus", function():* { l1.validity = "bogus"; return l1.validity; });
        attempt("getAtomBounds atomCount", function():* { return l1.getAtomBounds(l1.atomCount); });
        attempt("releaseLines null", function():* { b.releaseLines(null, l1); return "released"; });
        b.releaseLines(l1, l1);
        attempt("released", function():* { return l1.validity + " " + l1.textBlock + " " + b.firstLine; });
        attempt("dump invalid", function():* { return l1.dump(); });
        attempt("static", function():* { l1.validity = "static"; return l1.validity; });
        attempt("from static", function():* { l1.validity = "invalid"; return l1.validity; });
        var bad:TextBlock = new TextBlock(new TextElement("no format"));
        attempt("null format line", function():* { return bad.createTextLine(); });
        var sur:TextBlock = new TextBlock(new TextElement("a\uD800b", new ElementFormat()));
        attempt("unpaired surrogate line", function():* { return sur.createTextLine(); });
    }
}
}
