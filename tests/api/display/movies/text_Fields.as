package {
import tevix.display.Sprite;
import tevix.geom.Rectangle;
import tevix.text.*;

// TextField and TextFormat through script: defaults, text and HTML, wrapping
// and line queries, scrolling, input filters, formats and the errors.
public class text_Fields extends Sprite {
    public function text_Fields() {
        defaults();
        lines();
        scrolling();
        editing();
        formats();
        errors();
        styles();
        fonts();
    }

    private function errorOf(f:Function):String {
        try {
            f();
        } catch (e:Error) {
            return e.name + " " + e.errorID;
        }
        return "none";
    }

    private function field():TextField {
        var t:TextField = new TextField();
        t.defaultTextFormat = new TextFormat("DejaVu Sans", 20);
        return t;
    }

    private function defaults():void {
        trace("-- defaults");
        var t:TextField = new TextField();
        trace(t.type + " " + t.length + " " + t.numLines + " " + t.scrollV + " " + t.maxScrollV + " " + t.bottomScrollV);
        trace(t.autoSize + " " + t.selectable + " " + t.multiline + " " + t.wordWrap + " " + t.border + " " + t.mouseWheelEnabled);
        t.mouseWheelEnabled = true;
        trace(t.mouseWheelEnabled + " [" + t.text + "] " + t.restrict);
        var u:TextField = field();
        u.text = "abc";
        trace(u.text + " " + u.length + " " + u.textWidth + " " + u.textHeight);
        var f:TextFormat = u.defaultTextFormat;
        trace(f.font + " " + f.size + " " + f.bold + " " + f.align);
    }

    private function lines():void {
        trace("-- lines");
        var t:TextField = field();
        t.multiline = true;
        t.wordWrap = true;
        t.text = "abc def ghi";
        trace(t.numLines + " [" + t.getLineText(0) + "] " + t.getLineOffset(1) + " " + t.getLineLength(1));
        trace(t.getLineIndexOfChar(9) + " " + t.getFirstCharInParagraph(9) + " " + t.getParagraphLength(2));
        var r:Rectangle = t.getCharBoundaries(4);
        trace(r.x + " " + r.y + " " + r.height + " " + t.getCharBoundaries(99));
        var m:TextLineMetrics = t.getLineMetrics(1);
        trace(m.x + " " + m.ascent + " " + m.descent + " " + m.height + " " + m.leading);
        t.width = 400;
        trace(t.numLines + " " + t.width + " " + t.height);
        t.width = 40;
        trace(t.numLines + " " + t.width);
        t.wordWrap = false;
        trace(t.numLines);
        t.htmlText = "<p>a</p><p>b</p>";
        trace(t.numLines + " " + t.text.length);
    }

    private function scrolling():void {
        trace("-- scrolling");
        var t:TextField = field();
        t.multiline = true;
        t.text = "1\r2\r3\r4\r5\r6\r7\r8\r9\r10";
        trace(t.numLines + " " + t.scrollV + " " + t.maxScrollV + " " + t.bottomScrollV);
        t.scrollV = 100;
        trace(t.scrollV + " " + t.bottomScrollV);
        t.scrollV = 0;
        trace(t.scrollV);
    }

    private function editing():void {
        trace("-- editing");
        var t:TextField = field();
        t.text = "hello world";
        t.replaceText(0, 5, "hi");
        t.appendText("!");
        trace(t.text + " " + t.length);
        t.replaceText(5, 2, "x");
        trace(t.text);
        t.setSelection(3, 8);
        trace(t.selectionBeginIndex + " " + t.selectionEndIndex + " " + t.caretIndex);
        t.replaceSelectedText("there");
        trace(t.text);
        t.type = TextFieldType.INPUT;
        t.restrict = "a-z";
        t.maxChars = 4;
        trace(t.type + " " + t.restrict + " " + t.maxChars);
        t.restrict = null;
        trace(t.restrict);
        t.htmlText = "<b>x</b>y &amp; z";
        trace(t.text);
        trace(t.htmlText);
    }

    private function formats():void {
        trace("-- formats");
        var f:TextFormat = new TextFormat();
        trace(f.font + " " + f.size + " " + f.color + " " + f.bold + " " + f.align + " " + f.display);
        f.size = 12.5;
        var a:Object = f.size;
        f.size = 12.6;
        trace(a + " " + f.size);
        f.font = "Sans<Serif";
        trace(f.font);
        trace(errorOf(function():void { f.align = "start"; }));
        f.display = "other";
        trace(f.display);
        var t:TextField = field();
        t.htmlText = "<b>x</b>y";
        trace(t.getTextFormat(0).bold + " " + t.getTextFormat(1).bold + " " + t.getTextFormat().bold + " " + t.getTextFormat().size);
        var red:TextFormat = new TextFormat();
        red.color = 0xff0000;
        t.setTextFormat(red, 1, 2);
        trace(t.getTextFormat(0).color + " " + t.getTextFormat(1).color);
        trace(errorOf(function():void { t.getTextFormat(2); }));
        var runs:Array = t.getTextRuns();
        trace(runs.length + " " + runs[0].beginIndex + "-" + runs[0].endIndex + " " + runs[0].textFormat.bold + " " +
              runs[1].beginIndex + "-" + runs[1].endIndex + " " + runs[1].textFormat.color + " " + t.getTextRuns(1, 2).length +
              " " + errorOf(function():void { t.getTextRuns(2, 1); }));
    }

    private function styles():void {
        trace("-- styles");
        var css:StyleSheet = new StyleSheet();
        css.parseCSS("p { color: #00ff00; font-size: 30 }\n.hot, h1 { font-weight: bold; display: inline } .gone { display: none }");
        trace(css.styleNames.sort() + " " + css.getStyle("P").fontSize + " " + css.getStyle(".HOT").fontWeight);
        var f:TextFormat = css.transform(css.getStyle("p"));
        trace(f.color + " " + f.size);
        var t:TextField = field();
        t.multiline = true;
        t.styleSheet = css;
        t.htmlText = "<p>a<span class='hot'>b</span></p><h1>c</h1><span class='gone'>hidden</span>d";
        trace(t.text.split("\r").join("|") + " " + t.getTextFormat(0).color + " " + t.getTextFormat(1).bold);
        trace(t.htmlText);
        trace(errorOf(function():void { t.replaceText(0, 1, "x"); }) + " " + errorOf(function():void { t.setTextFormat(new TextFormat()); }));
        t.styleSheet = null;
        t.replaceText(0, 1, "x");
        trace(t.text.charAt(0) + " " + t.styleSheet);
    }

    private function fonts():void {
        trace("-- fonts");
        var all:Array = Font.enumerateFonts(true);
        var dejavu:Boolean = false;
        for (var i:int = 0; i < all.length; i++)
            if (Font(all[i]).fontName == "DejaVu Sans") dejavu = Font(all[i]).fontType == FontType.DEVICE;
        trace(dejavu + " " + Font.enumerateFonts().length + " " + errorOf(function():void { Font.registerFont(null); }));
    }

    private function errors():void {
        trace("-- errors");
        var t:TextField = field();
        trace(errorOf(function():void { t.type = "bogus"; }) + " " + errorOf(function():void { t.type = null; }));
        trace(errorOf(function():void { t.autoSize = "up"; }) + " " + errorOf(function():void { t.autoSize = null; }));
        trace(errorOf(function():void { t.text = null; }) + " " + errorOf(function():void { t.getLineLength(5); }));
        trace(errorOf(function():void { t.getLineText(-1); }) + " " + errorOf(function():void { t.setTextFormat(null); }));
        t.gridFitType = "bogus";
        t.antiAliasType = "bogus";
        t.thickness = 500;
        t.sharpness = -1000;
        trace(t.gridFitType + " " + t.antiAliasType + " " + t.thickness + " " + t.sharpness + " " +
              errorOf(function():void { t.gridFitType = null; }) + " " + t.textInteractionMode);
    }
}
}
