package {
import tevix.display.Sprite;
import tevix.text.StyleSheet;
import tevix.text.TextField;
import tevix.text.TextFormat;

// The style sheet's CSS reader, its style objects and the text formats they
// turn into, and a text field that follows the sheet as it changes.
public class StyleSheetRules extends Sprite {
    private static function show(o:Object):String {
        if (o == null) return "null";
        var keys:Array = [];
        for (var k:String in o) keys.push(k);
        keys.sort();
        var parts:Array = [];
        for (var i:int = 0; i < keys.length; i++) {
            var v:* = o[keys[i]];
            parts.push(keys[i] + "=" + (typeof v == "object" && v != null ? show(v) : "[" + v + "]"));
        }
        return "{" + parts.join(",") + "}";
    }

    private static function format(f:TextFormat):String {
        if (f == null) return "null";
        return "font=" + f.font + " size=" + f.size + " color=" + (f.color == null ? "null" : uint(f.color).toString(16)) +
            " bold=" + f.bold + " italic=" + f.italic + " underline=" + f.underline + " align=" + f.align +
            " leftMargin=" + f.leftMargin + " indent=" + f.indent + " kerning=" + f.kerning +
            " letterSpacing=" + f.letterSpacing + " display=" + f.display;
    }

    public function StyleSheetRules() {
        var cases:Array = [
            "p{color:#ff0000}",
            "H1, .Note { font-size: 12px }",
            "p{color:#ff0000",
            "p",
            "p ",
            "",
            "  /* only a comment */  ",
            "p{color:red} q{",
            "p{font-size 12}",
            "p{color:#fff;\n  font-family: Verdana ;}",
            "p /* c */ {margin-left:4; text-indent : 3}",
            "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p{x:1}",
            "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q{x:1}",
            "p{a-:1;-b:2;c--d:3}",
            "p{color:red}p{font-size:3}",
            "p{color:red;",
            "p{color:\n}",
            "p{}",
            "p{x:1} {y:2}",
            "p q{x:1}"
        ];
        for (var i:int = 0; i < cases.length; i++) {
            var s:StyleSheet = new StyleSheet();
            s.parseCSS(cases[i]);
            var names:Array = s.styleNames;
            names.sort();
            var out:Array = [];
            for (var j:int = 0; j < names.length; j++) out.push(names[j] + ":" + show(s.getStyle(names[j])));
            trace("css " + i + ": " + out.join(" "));
        }

        var sheet:StyleSheet = new StyleSheet();
        trace("absent style: " + sheet.getStyle("nothing"));
        sheet.setStyle("Big", {fontSize: "20", color: "#00FF00"});
        trace("names: " + sheet.styleNames + " copy differs: " + (sheet.getStyle("big") != sheet.getStyle("big")));
        var got:Object = sheet.getStyle("BIG");
        got.fontSize = "99";
        trace("copy kept apart: " + show(sheet.getStyle("big")));
        sheet.setStyle("gone", null);
        trace("null style: " + sheet.getStyle("gone") + " names " + sheet.styleNames.sort());
        sheet.setStyle("word", "text");
        trace("text style: " + sheet.getStyle("word"));
        sheet.parseCSS("p{broken");
        sheet.parseCSS("p broken");
        trace("after a malformed sheet: " + sheet.styleNames.sort());
        sheet.clear();
        trace("cleared: " + sheet.styleNames.length);

        trace("transform null: " + sheet.transform(null));
        trace("transform empty: " + format(sheet.transform({})));
        var styles:Array = [
            {fontSize: "12px", color: "#FFF", fontWeight: "bold", fontStyle: "normal", textDecoration: "underline"},
            {fontSize: "0", color: "#1234567", textDecoration: "none", kerning: "true", letterSpacing: "1.5"},
            {color: "red", kerning: "false", marginLeft: "7.9", textIndent: "-2", display: "inline"},
            {color: "#ab12 ", kerning: "2", display: "weird", fontFamily: "Verdana, \"Times New\" , mono"},
            {color: "#12x", fontFamily: "serif,  SANS-SERIF ,,\"Quoted\" tail, last", textAlign: "center"},
            {fontFamily: "\"open", fontWeight: "heavy"},
            {fontFamily: "  ,  "}
        ];
        for (var t:int = 0; t < styles.length; t++) trace("transform " + t + ": " + format(sheet.transform(styles[t])));
        try {
            sheet.transform({textAlign: "start"});
        } catch (e:Error) {
            trace("transform align start: " + e.errorID);
        }

        var field:TextField = new TextField();
        var live:StyleSheet = new StyleSheet();
        live.parseCSS(".hot{color:#ff0000;font-weight:bold}");
        field.styleSheet = live;
        field.htmlText = "<span class='hot'>x</span>y";
        trace("styled: " + uint(field.getTextFormat(0, 1).color).toString(16) + " " + field.getTextFormat(0, 1).bold +
              " " + uint(field.getTextFormat(1, 2).color).toString(16));
        live.setStyle(".hot", {color: "#0000ff"});
        trace("after setStyle: " + uint(field.getTextFormat(0, 1).color).toString(16) + " " + field.getTextFormat(0, 1).bold);
        live.clear();
        trace("after clear: " + uint(field.getTextFormat(0, 1).color).toString(16));
        trace("sheet kept: " + (field.styleSheet == live));
    }
}
}
