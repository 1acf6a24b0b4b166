// qel: --frames 1
// The globalization classes' own rules: locale names and matching, the
// statuses of bad settings and patterns, parsing, and the argument errors.
package {
import tevix.display.Sprite;
import tevix.globalization.*;
import tevix.utils.getDefinitionByName;

public class GlobalizationRules extends Sprite {
    public function GlobalizationRules() {
        locales();
        collators();
        numbers();
        currencies();
        dates();
    }

    private static function attempt(what:String, f:Function):void {
        try {
            trace(what + ": " + f());
        } catch (e:Error) {
            trace(what + ": " + e.name + " " + e.errorID + " " + e.message);
        }
    }

    private function locales():void {
        var names:Array = ["EN_us", "zh_hant_tw", "e", "i-default", "de", "de-AT", "sr-Latn-RS-REVISED",
                           "en-US@collation=phonebook;currency=EUR", "en--US", "-x", "12", "en_US_!!",
                           "ja_JP,calendar=japanese", "th-TH@calendar=thai-buddhist", ""];
        var long:String = "en-";
        while (long.length < 200) long += "x";
        names.push(long);
        for each (var n:String in names) {
            var id:LocaleID = new LocaleID(n);
            var parts:Array = [id.name, id.getLanguage(), id.getScript() + "/" + id.lastOperationStatus,
                               id.getRegion() + "/" + id.lastOperationStatus, id.getVariant(), id.isRightToLeft()];
            var kv:Object = id.getKeysAndValues();
            var keys:Array = [];
            for (var k:String in kv) keys.push(k + "=" + kv[k]);
            keys.sort();
            trace("locale '" + (n.length > 20 ? n.substr(0, 20) + "..." : n) + "': " + parts.join(" ") +
                  " {" + keys.join(",") + "}");
        }
        // A keyword without "=" and a value cannot be read.
        for each (n in ["en-US@calendar", "en-US@calendar=japanese", "en-US@currency=EUR;calendar"]) {
            id = new LocaleID(n);
            kv = id.getKeysAndValues();
            keys = [];
            for (k in kv) keys.push(k + "=" + kv[k]);
            keys.sort();
            trace("keywords '" + n + "': {" + keys.join(",") + "} " + id.lastOperationStatus);
        }
        trace("rtl: " + [new LocaleID("ar-SA").isRightToLeft(), new LocaleID("he").isRightToLeft(),
                         new LocaleID("en").isRightToLeft(), new LocaleID("fa").isRightToLeft()].join(" "));
        var want:Vector.<String> = new <String>["de-AT", "en"];
        var have:Vector.<String> = new <String>["en-US", "de-DE", "fr"];
        trace("preferred: " + LocaleID.determinePreferredLocales(want, have).join(","));
        trace("preferred none: " + LocaleID.determinePreferredLocales(new <String>["ko"], have).length);
        attempt("LocaleID(null)", function ():* { return new LocaleID(null); });
        attempt("preferred(null)", function ():* { return LocaleID.determinePreferredLocales(null, have); });
    }

    private function collators():void {
        var device:String = new Collator(LocaleID.DEFAULT).actualLocaleIDName;
        var c:Collator = new Collator("xx");
        trace("collator xx: " + c.lastOperationStatus + " " + (c.actualLocaleIDName == device) + " " +
              c.requestedLocaleIDName);
        c = new Collator("de-US");
        trace("collator de-US: " + c.actualLocaleIDName + " " + c.lastOperationStatus);
        c = new Collator("de_DE");
        trace("collator de_DE: " + c.actualLocaleIDName + " " + c.lastOperationStatus);
        attempt("mode bogus", function ():* { return new Collator("en", "bogus"); });
        attempt("mode null", function ():* { return new Collator("en", null); });
        attempt("name null", function ():* { return new Collator(null); });
        c = new Collator("en-US");
        c.ignoreKanaType = true;
        trace("kana: " + c.lastOperationStatus + " " + c.ignoreKanaType);
        c.ignoreCase = true;
        trace("case: " + c.lastOperationStatus + " " + c.compare("a", "A") + " " + c.equals("a", "A"));
        var m:Collator = new Collator("en-US", CollatorMode.MATCHING);
        trace("matching: " + [m.ignoreCase, m.ignoreSymbols, m.ignoreKanaType, m.ignoreDiacritics,
                              m.ignoreCharacterWidth, m.numericComparison].join(" "));
        trace("empty: " + c.compare("", "a") + " " + c.compare("a", "") + " " + c.compare("", ""));
        trace("nul: " + c.compare("ab\u0000x", "ab\u0000y") + " " + c.compare("ab\u0000x", "ab"));
        attempt("compare null", function ():* { return c.compare(null, "a"); });
        var names:Vector.<String> = Collator.getAvailableLocaleIDNames();
        var own:Boolean = names.length > 100;
        for each (var n:String in names) own = own && new Collator(n).actualLocaleIDName == n;
        trace("available: " + own + " " + (names.indexOf("en-US") >= 0) + " " + (names.indexOf("en") >= 0));
        var s:StringTools = new StringTools("tr-TR");
        trace("turkish: " + s.toUpperCase("istanbul") + " " + s.toLowerCase("ISTANBUL") + " " + s.lastOperationStatus);
        attempt("upper null", function ():* { return s.toUpperCase(null); });
    }

    private function numbers():void {
        var n:NumberFormatter = new NumberFormatter("en-US");
        var last:String;
        n.negativeNumberFormat = 5;
        trace("negative format 5: " + n.lastOperationStatus + " " + n.negativeNumberFormat);
        var patterns:Array = ["3;0", "3;2;", "0", "3;22", "12", "3;*", "*", "3;2;1;1;1", "3;2;1;1;1;1", "3*"];
        for each (var p:String in patterns) {
            n.groupingPattern = p;
            trace("grouping '" + p + "': " + n.lastOperationStatus + " " + n.groupingPattern + " " +
                  n.formatNumber(1234567));
        }
        n.groupingPattern = "3;*";
        n.decimalSeparator = "";
        trace("empty decimal: " + n.lastOperationStatus + " " + n.decimalSeparator);
        n.decimalSeparator = "dec!";
        trace("long decimal: " + n.lastOperationStatus + " " + n.decimalSeparator);
        n.groupingSeparator = "";
        trace("empty grouping: " + n.lastOperationStatus + " " + n.formatNumber(1234567));
        n.groupingSeparator = ",";
        n.digitsType = 0xD800;
        trace("digits surrogate: " + n.lastOperationStatus + " " + n.digitsType);
        n.fractionalDigits = -1;
        trace("fraction -1: " + n.lastOperationStatus + " " + n.fractionalDigits);
        last = n.lastOperationStatus;
        trace("NaN: " + n.formatNumber(NaN) + " " + (n.lastOperationStatus == last));
        trace("parseNumber: " + n.parseNumber(" 1,234.5 ") + " " + n.lastOperationStatus);
        trace("parseNumber trailing: " + n.parseNumber("1,234.5x") + " " + n.lastOperationStatus);
        var r:NumberParseResult = n.parse("1,234.5x");
        trace("parse trailing: " + r.value + " " + r.startIndex + " " + r.endIndex + " " + n.lastOperationStatus);
        r = n.parse("abc");
        trace("parse none: " + r.value + " " + r.startIndex + " " + r.endIndex + " " + n.lastOperationStatus);
        trace("parse empty: " + n.parse("").value + " " + n.lastOperationStatus);
        trace("parse grouping: " + n.parseNumber("1,2,3") + " " + n.parseNumber("12,") + " " + n.lastOperationStatus);
        trace("parse digits: " + n.parseNumber("\u0661\u0662") + " " + n.parseNumber("\uFF11\uFF12.5") + " " +
              n.parseNumber("-\u00A07") + " " + n.parseNumber("\u22127"));
        n.negativeNumberFormat = 0;
        trace("parens: " + n.parseNumber("(12)") + " " + n.formatNumber(-12) + " " + n.negativeNumberFormat);
        r = n.parse("(12");
        trace("open paren: " + r.value + " " + r.startIndex + " " + r.endIndex + " " + n.lastOperationStatus);
        n.negativeNumberFormat = 3;
        trace("suffix sign: " + n.parseNumber("12-") + " " + n.parseNumber("12 -") + " " + n.formatNumber(-12));
        var india:NumberFormatter = new NumberFormatter("en-IN");
        india.negativeNumberFormat = 2;
        trace("en-IN: " + india.lastOperationStatus + " " + india.groupingPattern + " " + india.formatNumber(12345678));
        var formatters:Vector.<String> = NumberFormatter.getAvailableLocaleIDNames();
        trace("available formatters: " + (formatters.length > 100) + " " + (formatters.indexOf("de-DE") >= 0) + " " +
              (CurrencyFormatter.getAvailableLocaleIDNames().join() == formatters.join()) + " " +
              (new NumberFormatter(formatters[0]).actualLocaleIDName == formatters[0]));
        // The classes' shared native halves are not classes of the package.
        for each (var helper:String in ["GlobalBase", "FormatterBase", "NumberFormatter"])
            attempt("definition " + helper, function ():* {
                return getDefinitionByName("tevix.globalization." + helper) != null;
            });
        attempt("NumberFormatter(null)", function ():* { return new NumberFormatter(null); });
        attempt("decimal null", function ():* { n.decimalSeparator = null; return n.decimalSeparator; });
        attempt("parse null", function ():* { return n.parse(null); });
    }

    private function currencies():void {
        var c:CurrencyFormatter = new CurrencyFormatter("en-US");
        c.setCurrency("US", "X");
        trace("two letters: " + c.lastOperationStatus + " " + c.currencyISOCode + " " + c.currencySymbol);
        c.setCurrency("usd", "X");
        trace("lower case: " + c.lastOperationStatus + " " + c.currencyISOCode);
        trace("safe: " + c.formattingWithCurrencySymbolIsSafe("USD") + " " +
              c.formattingWithCurrencySymbolIsSafe("EUR") + " " + c.lastOperationStatus);
        c.negativeCurrencyFormat = 16;
        trace("negative 16: " + c.lastOperationStatus + " " + c.negativeCurrencyFormat);
        c.negativeCurrencyFormat = 15;
        trace("negative 15: " + c.lastOperationStatus + " " + c.format(-5, true));
        c.negativeCurrencyFormat = 0;
        trace("negative 0: " + c.format(-5, true) + " " + c.format(-5) + " " + c.format(-5, true));
        var r:CurrencyParseResult = c.parse("$1,234.50");
        trace("parse $: " + r.value + " '" + r.currencyString + "' " + c.lastOperationStatus);
        r = c.parse("  ($5.25) ");
        trace("parse ($): " + r.value + " '" + r.currencyString + "' " + c.lastOperationStatus);
        r = c.parse("1,234.50 $");
        trace("parse after: " + r.value + " '" + r.currencyString + "' " + c.lastOperationStatus);
        c.positiveCurrencyFormat = 3;
        trace("positive 3: " + c.format(12, true) + " " + c.positiveCurrencyFormat);
        r = c.parse("$12");
        trace("parse before, format after: " + r.value + " '" + r.currencyString + "' " + c.lastOperationStatus);
        r = c.parse("12 USD");
        trace("parse code after: " + r.value + " '" + r.currencyString + "' " + c.lastOperationStatus);
        c.setCurrency("EUR", "€");
        trace("euro: " + c.lastOperationStatus + " " + c.format(3.5, true) + " " + c.format(3.5));
        attempt("setCurrency null", function ():* { c.setCurrency(null, "x"); return 0; });
    }

    private function dates():void {
        attempt("custom style", function ():* { return new DateTimeFormatter("en-US", "custom"); });
        attempt("bogus style", function ():* { return new DateTimeFormatter("en-US", "bogus"); });
        var d:DateTimeFormatter = new DateTimeFormatter("en-US");
        trace("styles: " + d.getDateStyle() + " " + d.getTimeStyle());
        var patterns:Array = ["yyyy-MM-dd b", "yyyy-MM-dd 'b'", "EEEEEE d", "yyyyyyy", "HH 'o''clock", "'open",
                              "MMMMMM dd"];
        var when:Date = new Date(Date.UTC(2024, 1, 29, 13, 5, 9));
        for each (var p:String in patterns) {
            d.setDateTimePattern(p);
            trace("pattern '" + p + "': " + d.lastOperationStatus + " " + d.getDateTimePattern() + " | " +
                  d.formatUTC(when) + " | " + d.getDateStyle() + " " + d.getTimeStyle());
        }
        d.setDateTimeStyles("custom", "long");
        trace("custom styles: " + d.lastOperationStatus + " " + d.getDateStyle());
        d.setDateTimeStyles("short", "short");
        trace("short: " + d.lastOperationStatus + " " + d.getDateTimePattern() + " " + d.formatUTC(when));
        trace("1600: '" + d.formatUTC(new Date(Date.UTC(1600, 11, 31))) + "' " + d.lastOperationStatus);
        trace("1601: '" + d.formatUTC(new Date(Date.UTC(1601, 0, 1))) + "' " + d.lastOperationStatus);
        trace("months: " + (d.getMonthNames("longAbbreviation").join() == d.getMonthNames("shortAbbreviation").join()));
        attempt("names bogus", function ():* { return d.getMonthNames("bogus"); });
        attempt("names context", function ():* { return d.getWeekdayNames("full", "bogus"); });
        trace("first weekday: " + new DateTimeFormatter("de-DE").getFirstWeekday() + " " +
              new DateTimeFormatter("en-US").getFirstWeekday());
        var th:DateTimeFormatter = new DateTimeFormatter("th-TH@calendar=thai-buddhist", "long", "none");
        trace("thai: " + th.actualLocaleIDName + " " + th.formatUTC(when));
        attempt("format null", function ():* { return d.format(null); });
    }
}
}
