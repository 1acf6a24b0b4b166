package {
import tevix.display.Sprite;
import tevix.text.engine.*;
// TextBlock's checks and results at their edges: the width rules of
// createTextLine and recreateTextLine, "complete", "insufficientWidth" (a
// width narrower than the only word) and "emergency", what invalidates and
// what does not, the setters' errors, line lookup after a release, the
// boundary searches and the dump's stop at an invalid line.
public class BlockEdges extends Sprite {
  public function BlockEdges() {
    function mk(s:String):TextBlock { return new TextBlock(new TextElement(s, new ElementFormat(new FontDescription("_sans"), 12))); }
    function r(label:String, f:Function):void { var o:String; try { o = String(f()); } catch (e:Error) { o = "threw " + e.name + " " + e.errorID + " [" + e.message + "]"; } trace(label + ": " + o); }
    r("no content", function():* { return new TextBlock().createTextLine(); });
    r("width -1", function():* { return mk("ab").createTextLine(null, -1); });
    r("width -1 fit", function():* { var b:TextBlock = mk("ab"); var l:TextLine = b.createTextLine(null, -1, 0, true); return l ? l.rawTextLength + " " + b.textLineCreationResult : "null " + b.textLineCreationResult; });
    r("width big", function():* { return mk("ab").createTextLine(null, 1000001); });
    r("width NaN", function():* { var b:TextBlock = mk("ab"); var l:TextLine = b.createTextLine(null, NaN); return (l ? l.rawTextLength : "null") + " " + b.textLineCreationResult; });
    r("width 0", function():* { var b:TextBlock = mk("ab"); return b.createTextLine(null, 0) + " " + b.textLineCreationResult; });
    r("recreate 0", function():* { var b:TextBlock = mk("ab"); var l:TextLine = b.createTextLine(); l.userData = 5; var x:* = b.recreateTextLine(l, null, 0); return x + " " + l.validity + " " + b.textLineCreationResult + " " + l.userData + " " + l.rawTextLength + " " + b.firstLine; });
    r("recreate null", function():* { return mk("ab").recreateTextLine(null); });
    r("recreate self prev", function():* { var b:TextBlock = mk("ab"); var l:TextLine = b.createTextLine(); return b.recreateTextLine(l, l); });
    r("prev other block", function():* { var l:TextLine = mk("ab").createTextLine(); return mk("cd").createTextLine(l); });
    r("prev invalid", function():* { var b:TextBlock = mk("ab cd"); var l:TextLine = b.createTextLine(null, 20); l.validity = "invalid"; return b.createTextLine(l); });
    r("complete", function():* { var b:TextBlock = mk("ab"); var l:TextLine = b.createTextLine(); return b.createTextLine(l) + " " + b.textLineCreationResult; });
    r("insufficient", function():* { var b:TextBlock = mk("WWW"); return b.createTextLine(null, 1) + " " + b.textLineCreationResult; });
    r("emergency", function():* { var b:TextBlock = mk("WWWWWWWW"); var l:TextLine = b.createTextLine(null, 20); return l.rawTextLength + " " + b.textLineCreationResult; });
    r("no invalidate", function():* { var b:TextBlock = mk("ab"); var l:TextLine = b.createTextLine(); b.baselineZero = "ascent"; b.baselineFontSize = 20; b.applyNonLinearFontScaling = false; b.baselineFontDescription = new FontDescription(); return l.validity + " " + b.firstInvalidLine; });
    r("bidi invalidates", function():* { var b:TextBlock = mk("ab"); var l:TextLine = b.createTextLine(); b.bidiLevel = 1; return l.validity + " " + (b.firstInvalidLine == l) + " " + b.textLineCreationResult; });
    r("baselineZero null", function():* { mk("a").baselineZero = null; return "ok"; });
    r("baselineZero bad", function():* { mk("a").baselineZero = "top"; return "ok"; });
    r("baselineFontSize -1", function():* { mk("a").baselineFontSize = -1; return "ok"; });
    r("baselineFontSize NaN", function():* { var b:TextBlock = mk("a"); b.baselineFontSize = NaN; return b.baselineFontSize; });
    r("bidiLevel -1", function():* { mk("a").bidiLevel = -1; return "ok"; });
    r("lineRotation auto", function():* { mk("a").lineRotation = "auto"; return "ok"; });
    r("lineRotation null", function():* { mk("a").lineRotation = null; return "ok"; });
    r("justifier null", function():* { mk("a").textJustifier = null; return "ok"; });
    r("tabs 10 10 5", function():* { mk("a").tabStops = new <TabStop>[new TabStop("start", 10), new TabStop("start", 10), new TabStop("start", 5)]; return "ok"; });
    r("tabs 10 10", function():* { var b:TextBlock = mk("a"); b.tabStops = new <TabStop>[new TabStop("start", 10), new TabStop("start", 10)]; return b.tabStops.length; });
    r("tabs -1", function():* { mk("a").tabStops = new <TabStop>[new TabStop("start", -1)]; return "ok"; });
    r("tabs null elem", function():* { mk("a").tabStops = new <TabStop>[null]; return "ok"; });
    r("content in group", function():* { var t:TextElement = new TextElement("x", new ElementFormat()); var g:GroupElement = new GroupElement(new <ContentElement>[t]); var b:TextBlock = new TextBlock(); b.content = t; return "set"; });
    r("line at index", function():* { var b:TextBlock = mk("aaa bbb ccc ddd"); var l1:TextLine = b.createTextLine(null, 30); var l2:TextLine = b.createTextLine(l1, 30); return (b.getTextLineAtCharIndex(14) == l2) + " " + l1.rawTextLength + " " + l2.rawTextLength; });
    r("line at index range", function():* { mk("ab").getTextLineAtCharIndex(2); return "ok"; });
    r("line at index none", function():* { return new TextBlock().getTextLineAtCharIndex(0); });
    r("release then count", function():* { var b:TextBlock = mk("aaa bbb ccc ddd"); var l1:TextLine = b.createTextLine(null, 30); var l2:TextLine = b.createTextLine(l1, 30); var l3:TextLine = b.createTextLine(l2, 30); b.releaseLines(l1, l1); return (b.firstLine == l2) + " " + (b.getTextLineAtCharIndex(0) == l2) + " " + l2.validity + " " + l1.textBlock; });
    r("release swapped", function():* { var b:TextBlock = mk("aaa bbb ccc ddd"); var l1:TextLine = b.createTextLine(null, 30); var l2:TextLine = b.createTextLine(l1, 30); b.releaseLines(l2, l1); return b.firstLine + " " + b.lastLine; });
    r("release null", function():* { var b:TextBlock = mk("a"); b.releaseLines(null, null); return "ok"; });
    r("release other", function():* { var b:TextBlock = mk("a"); var l:TextLine = mk("b").createTextLine(); b.releaseLines(l, l); return "ok"; });
    r("atom boundary", function():* { var b:TextBlock = mk("ab cd"); return b.findNextAtomBoundary(0) + " " + b.findPreviousAtomBoundary(3) + " " + b.findNextWordBoundary(0) + " " + b.findPreviousWordBoundary(4); });
    r("atom range", function():* { return mk("ab").findNextAtomBoundary(2); });
    r("atom end", function():* { return mk("ab").findNextAtomBoundary(1); });
    r("atom invalid line", function():* { var b:TextBlock = mk("ab"); var l:TextLine = b.createTextLine(); l.validity = "invalid"; return b.findNextAtomBoundary(0); });
    r("dump", function():* { var b:TextBlock = mk("aaa bbb"); var l1:TextLine = b.createTextLine(null, 30); var l2:TextLine = b.createTextLine(l1, 30); l2.validity = "invalid"; var d:String = b.dump(); return d.split("<line").length - 1 + " " + d.substr(0, 50).replace(/\n/g, "|"); });
    r("default justifier", function():* { var j:* = mk("a").textJustifier; return j + " " + j.locale + " " + j.lineJustification; });
    r("tab offset", function():* { var b:TextBlock = new TextBlock(new TextElement("\tx", new ElementFormat(new FontDescription("_sans"), 12))); var l:TextLine = b.createTextLine(null, 500, 10); return l.getAtomBounds(1).x; });
  }
}
}
