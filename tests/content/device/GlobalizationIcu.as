// qel: --frames 1
// Formatting, collation and case mapping for five locales; the expected
// trace is what ICU itself gives for the same settings (icu_expected.py
// writes it, the device.icuPeer test checks that it still does).
package {
import tevix.display.Sprite;
import tevix.globalization.*;

public class GlobalizationIcu extends Sprite {
    private static const LOCALES:Array = ["en-US", "de-DE", "fr-FR", "ja-JP", "ar-EG"];
    private static const NUMBERS:Array = [0, -1234567.891, 0.5, 1234.5678, 1e15, -0.25];
    private static const PAIRS:Array = [["a", "B"], ["a", "A"], ["côte", "coté"], ["cote", "côte"], ["ä", "b"],
                                        ["file9", "file10"], ["Ａ", "A"], ["", "x"], ["ß", "ss"], ["あ", "ア"]];
    private static const WORDS:Array = ["zebra", "Äpfel", "apple", "côte", "cote", "Côte", "coté", "Bär", "bar",
                                        "file10", "file9", "ñu", "nu", "が", "か"];

    public function GlobalizationIcu() {
        for each (var l:String in LOCALES) {
            numbers(l);
            currency(l);
            dates(l);
            collation(l);
            cases(l);
        }
    }

    private static function out(l:String, what:String, value:*):void { trace(l + " | " + what + " | " + value); }

    private function numbers(l:String):void {
        var n:NumberFormatter = new NumberFormatter(l);
        out(l, "number locale", n.actualLocaleIDName + " " + n.lastOperationStatus);
        out(l, "number symbols", [n.decimalSeparator, n.groupingSeparator, n.negativeSymbol, n.groupingPattern,
                                  n.fractionalDigits, n.digitsType].join(" "));
        for (var i:int = 0; i < NUMBERS.length; ++i) out(l, "formatNumber #" + i, n.formatNumber(NUMBERS[i]));
        out(l, "formatInt -42", n.formatInt(-42));
        out(l, "formatUint 4000000000", n.formatUint(4000000000));
        n.fractionalDigits = 2;
        n.trailingZeros = true;
        out(l, "2 digits, trailing zeros", n.formatNumber(1234.5) + " " + n.formatNumber(-0.004));
        n.useGrouping = false;
        out(l, "no grouping", n.formatNumber(1234567.5));
        n.useGrouping = true;
        n.groupingPattern = "3;2;*";
        out(l, "grouping 3;2;*", n.formatNumber(123456789));
        n.groupingPattern = "3;*";
        out(l, "grouping 3;*", n.formatNumber(123456789));
        n.digitsType = l == "ar-EG" ? NationalDigitsType.EUROPEAN : NationalDigitsType.ARABIC_INDIC;
        out(l, "digits", n.digitsType + " " + n.formatNumber(1234.5) + " " + n.lastOperationStatus);
    }

    private function currency(l:String):void {
        var c:CurrencyFormatter = new CurrencyFormatter(l);
        out(l, "currency", [c.currencyISOCode, c.currencySymbol, c.fractionalDigits].join(" "));
        out(l, "currency symbol", c.format(-1234.5, true) + " | " + c.format(1234.5, true));
        out(l, "currency code", c.format(-1234.5) + " | " + c.format(0.5));
        out(l, "currency symbol again", c.format(99, true));
    }

    private function dates(l:String):void {
        var when:Date = new Date(Date.UTC(2024, 1, 29, 13, 5, 9));
        var styles:Array = [["long", "long"], ["medium", "short"], ["short", "none"], ["none", "medium"]];
        for each (var s:Array in styles) {
            var d:DateTimeFormatter = new DateTimeFormatter(l, s[0], s[1]);
            out(l, "date " + s.join("/"), d.formatUTC(when) + " | " + d.getDateTimePattern());
        }
        d.setDateTimePattern("EEEE d MMMM yyyy HH:mm:ss");
        out(l, "date pattern", d.formatUTC(when) + " " + d.lastOperationStatus);
        out(l, "date 1601", d.formatUTC(new Date(Date.UTC(1601, 0, 1))));
        out(l, "months", d.getMonthNames().join(","));
        out(l, "months format", d.getMonthNames("full", "format").join(","));
        out(l, "months short", d.getMonthNames("shortAbbreviation").join(","));
        out(l, "weekdays", d.getWeekdayNames().join(","));
        out(l, "weekdays abbreviated", d.getWeekdayNames("longAbbreviation").join(","));
        out(l, "weekdays short", d.getWeekdayNames("shortAbbreviation").join(","));
        out(l, "first weekday", d.getFirstWeekday());
    }

    private function collation(l:String):void {
        var c:Collator = new Collator(l);
        var p:Array;
        var line:Array = [];
        for each (p in PAIRS) line.push(c.compare(p[0], p[1]));
        out(l, "sorting", line.join(" "));
        var words:Array = WORDS.concat();
        words.sort(function (a:String, b:String):int { return c.compare(a, b); });
        out(l, "sorted", words.join(" "));
        c.numericComparison = true;
        line = [];
        for each (p in PAIRS) line.push(c.compare(p[0], p[1]));
        out(l, "numeric", line.join(" "));
        c.numericComparison = false;
        c.ignoreCase = true;
        line = [];
        for each (p in PAIRS) line.push(c.compare(p[0], p[1]));
        out(l, "ignore case", line.join(" "));
        var m:Collator = new Collator(l, CollatorMode.MATCHING);
        line = [];
        for each (p in PAIRS) line.push(m.compare(p[0], p[1]));
        out(l, "matching", line.join(" "));
    }

    private function cases(l:String):void {
        var t:StringTools = new StringTools(l);
        out(l, "upper", t.toUpperCase("straße ǆ istanbul ﬁ"));
        out(l, "lower", t.toLowerCase("İSTANBUL ÄÖÜ ΣΑΣ"));
    }
}
}
