// Locale-aware comparison, case mapping and number, currency and date
// formatting. Every class stands on one native object (GlobalBase) that holds
// the locale engine's object and the status of the last operation; argument
// checks throw here, everything else shows in lastOperationStatus.
package tevix.globalization {

import tevix.errors.IllegalOperationError;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;

use namespace player_internal;

[native("glob_availableLocales")]
internal native function availableLocales(service:String):Array;
// [count, the reordered have list...]
[native("glob_orderPreferred")]
internal native function orderPreferred(want:Array, have:Array, service:String):Array;

internal function nonNull(value:*, name:String):void {
    if (value == null) PlayerGlue.throwError(TypeError, 2007, name);
}

internal function namesOf(service:String):Vector.<String> {
    var out:Vector.<String> = new Vector.<String>();
    for each (var n:String in availableLocales(service)) out.push(n);
    return out;
}

public final class CollatorMode {
    public static const SORTING:String = "sorting";
    public static const MATCHING:String = "matching";
}

public final class DateTimeNameContext {
    public static const FORMAT:String = "format";
    public static const STANDALONE:String = "standalone";
}

public final class DateTimeNameStyle {
    public static const FULL:String = "full";
    public static const LONG_ABBREVIATION:String = "longAbbreviation";
    public static const SHORT_ABBREVIATION:String = "shortAbbreviation";
}

public final class DateTimeStyle {
    public static const CUSTOM:String = "custom";
    public static const LONG:String = "long";
    public static const MEDIUM:String = "medium";
    public static const SHORT:String = "short";
    public static const NONE:String = "none";
}

public final class LastOperationStatus {
    public static const NO_ERROR:String = "noError";
    public static const USING_FALLBACK_WARNING:String = "usingFallbackWarning";
    public static const USING_DEFAULT_WARNING:String = "usingDefaultWarning";
    public static const PARSE_ERROR:String = "parseError";
    public static const UNSUPPORTED_ERROR:String = "unsupportedError";
    public static const ERROR_CODE_UNKNOWN:String = "errorCodeUnknown";
    public static const PATTERN_SYNTAX_ERROR:String = "patternSyntaxError";
    public static const MEMORY_ALLOCATION_ERROR:String = "memoryAllocationError";
    public static const ILLEGAL_ARGUMENT_ERROR:String = "illegalArgumentError";
    public static const BUFFER_OVERFLOW_ERROR:String = "bufferOverflowError";
    public static const INVALID_ATTR_VALUE:String = "invalidAttrValue";
    public static const NUMBER_OVERFLOW_ERROR:String = "numberOverflowError";
    public static const INVALID_CHAR_FOUND:String = "invalidCharFound";
    public static const TRUNCATED_CHAR_FOUND:String = "truncatedCharFound";
    public static const INDEX_OUT_OF_BOUNDS_ERROR:String = "indexOutOfBoundsError";
    public static const PLATFORM_API_FAILED:String = "platformAPIFailed";
    public static const UNEXPECTED_TOKEN:String = "unexpectedToken";
}

public final class NationalDigitsType {
    public static const EUROPEAN:uint = 48;
    public static const ARABIC_INDIC:uint = 1632;
    public static const EXTENDED_ARABIC_INDIC:uint = 1776;
    public static const NKO:uint = 1984;
    public static const DEVANAGARI:uint = 2406;
    public static const BENGALI:uint = 2534;
    public static const GURMUKHI:uint = 2662;
    public static const GUJARATI:uint = 2790;
    public static const ORIYA:uint = 2918;
    public static const TAMIL:uint = 3046;
    public static const TELUGU:uint = 3174;
    public static const KANNADA:uint = 3302;
    public static const MALAYALAM:uint = 3430;
    public static const THAI:uint = 3664;
    public static const LAO:uint = 3792;
    public static const TIBETAN:uint = 3872;
    public static const MYANMAR:uint = 4160;
    public static const MYANMAR_SHAN:uint = 4240;
    public static const KHMER:uint = 6112;
    public static const MONGOLIAN:uint = 6160;
    public static const LIMBU:uint = 6470;
    public static const NEW_TAI_LUE:uint = 6608;
    public static const BALINESE:uint = 6992;
    public static const SUNDANESE:uint = 7088;
    public static const LEPCHA:uint = 7232;
    public static const OL_CHIKI:uint = 7248;
    public static const VAI:uint = 42528;
    public static const SAURASHTRA:uint = 43216;
    public static const KAYAH_LI:uint = 43264;
    public static const CHAM:uint = 43600;
    public static const FULL_WIDTH:uint = 65296;
    public static const OSMANYA:uint = 66720;
}

// The native half every class below shares: one engine object and the
// status of the last operation that stores one.
[native(cls="GlobalBaseClass", instance="GlobalBaseObject", methods="auto")]
internal class GlobalBase {
    // kind 0 locale identifier, 1 collator, 2 case mapper, 3 number
    // formatter (a: style), 4 date formatter (a, b: styles). False when the
    // engine object could not be made.
    internal native function open(kind:int, a:int, b:int, name:String):Boolean;
    internal native function get statusText():String;
    internal native function setStatus(status:int):void;
    internal native function get statusFailed():Boolean;
    // 0 requested, 1 actual; null without a service.
    internal native function localeName(which:int):String;

    internal native function localePart(part:int):String;
    internal native function localeKeywords():Array;
    internal native function localeRightToLeft():Boolean;

    internal native function collatorOption(bit:uint):Boolean;
    internal native function setCollatorOption(bit:uint, on:Boolean):void;
    internal native function setCollatorMode(mode:int):void;
    internal native function collatorCompare(a:String, b:String):int;

    internal native function mapCase(s:String, upper:Boolean):String;

    internal native function numberAttribute(code:int):int;
    internal native function setNumberAttribute(code:int, value:Number):void;
    // kind -1 the grouping pattern; null when the attribute cannot be read.
    internal native function textAttribute(kind:int):String;
    internal native function setTextAttribute(kind:int, value:String):void;
    internal native function formatInteger(value:Number):String;
    internal native function formatDouble(value:Number, isoCode:Boolean):String;
    // [value, start, end]
    internal native function parseNumberText(text:String, mode:int):Array;
    // [value, currency text]
    internal native function parseCurrencyText(text:String):Array;

    internal native function setDateStyles(dateStyle:int, timeStyle:int):void;
    internal native function dateStyle(which:int):int;
    internal native function formatDate(year:int, month:int, day:int, hour:int, minute:int, second:int,
                                         utc:Boolean):String;
    // null when the names cannot be had.
    internal native function dateNames(kind:int):Array;
    internal native function datePattern():String;
    internal native function setDatePattern(pattern:String):void;

    public function GlobalBase() {}

    internal function openOrFail(kind:int, a:int, b:int, name:String):void {
        if (!open(kind, a, b, name)) PlayerGlue.throwError(TypeError, 2007, "Constructor Failed");
    }

    public function get lastOperationStatus():String { return statusText; }
}

public final class LocaleID extends GlobalBase {
    public static const DEFAULT:String = "i-default";

    public function LocaleID(name:String) {
        nonNull(name, "name");
        open(0, 0, 0, name);
    }

    public function getLanguage():String { return localePart(1); }
    public function getRegion():String { return localePart(4); }
    public function getScript():String { return localePart(2); }
    public function getVariant():String { return localePart(6); }
    public function get name():String { return localePart(0); }
    public function isRightToLeft():Boolean { return localeRightToLeft(); }

    public function getKeysAndValues():Object {
        var out:Object = {};
        var kv:Array = localeKeywords();
        for (var i:int = 0; i + 1 < kv.length; i += 2) out[kv[i]] = kv[i + 1];
        return out;
    }

    public static function determinePreferredLocales(want:Vector.<String>, have:Vector.<String>,
                                                     keyword:String = "userinterface"):Vector.<String> {
        nonNull(want, "want");
        nonNull(have, "have");
        nonNull(keyword, "keyword");
        var w:Array = [], h:Array = [];
        for each (var s:String in want) w.push(s == null ? "" : s);
        for each (var t:String in have) h.push(t == null ? "" : t);
        var ordered:Array = orderPreferred(w, h, keyword);
        var out:Vector.<String> = new Vector.<String>();
        var count:int = ordered[0];
        for (var i:int = 0; i < count; ++i) out.push(ordered[i + 1]);
        return out;
    }
}

public final class Collator extends GlobalBase {
    public function Collator(requestedLocaleIDName:String, initialMode:String = "sorting") {
        nonNull(requestedLocaleIDName, "requestedLocaleIDName");
        nonNull(initialMode, "initialMode");
        openOrFail(1, 0, 0, requestedLocaleIDName);
        var mode:int = initialMode == "sorting" ? 0 : initialMode == "matching" ? 1 : -1;
        if (mode < 0) PlayerGlue.throwError(ArgumentError, 1508, "initialMode");
        setCollatorMode(mode);
    }

    public static function getAvailableLocaleIDNames():Vector.<String> { return namesOf("collation"); }

    public function get requestedLocaleIDName():String { return localeName(0); }
    public function get actualLocaleIDName():String { return localeName(1); }

    public function get ignoreCase():Boolean { return collatorOption(1); }
    public function set ignoreCase(v:Boolean):void { setCollatorOption(1, v); }
    public function get ignoreSymbols():Boolean { return collatorOption(2); }
    public function set ignoreSymbols(v:Boolean):void { setCollatorOption(2, v); }
    public function get ignoreKanaType():Boolean { return collatorOption(4); }
    public function set ignoreKanaType(v:Boolean):void { setCollatorOption(4, v); }
    public function get ignoreDiacritics():Boolean { return collatorOption(8); }
    public function set ignoreDiacritics(v:Boolean):void { setCollatorOption(8, v); }
    public function get ignoreCharacterWidth():Boolean { return collatorOption(16); }
    public function set ignoreCharacterWidth(v:Boolean):void { setCollatorOption(16, v); }
    public function get numericComparison():Boolean { return collatorOption(32); }
    public function set numericComparison(v:Boolean):void { setCollatorOption(32, v); }

    public function compare(string1:String, string2:String):int {
        nonNull(string1, "string1");
        nonNull(string2, "string2");
        return collatorCompare(string1, string2);
    }
    public function equals(string1:String, string2:String):Boolean {
        nonNull(string1, "string1");
        nonNull(string2, "string2");
        return collatorCompare(string1, string2) == 0;
    }
}

public final class StringTools extends GlobalBase {
    public function StringTools(requestedLocaleIDName:String) {
        nonNull(requestedLocaleIDName, "requestedLocaleIDName");
        openOrFail(2, 0, 0, requestedLocaleIDName);
    }

    public static function getAvailableLocaleIDNames():Vector.<String> { return namesOf("collation"); }

    public function get requestedLocaleIDName():String { return localeName(0); }
    public function get actualLocaleIDName():String { return localeName(1); }

    public function toUpperCase(s:String):String {
        nonNull(s, "s");
        return mapCase(s, true);
    }
    public function toLowerCase(s:String):String {
        nonNull(s, "s");
        return mapCase(s, false);
    }
}

public final class NumberParseResult {
    private var m_value:Number;
    private var m_start:int;
    private var m_end:int;

    public function NumberParseResult(value:Number = NaN, startIndex:int = 2147483647, endIndex:int = 2147483647) {
        m_value = value;
        m_start = startIndex;
        m_end = endIndex;
    }
    public function get value():Number { return m_value; }
    public function get startIndex():int { return m_start; }
    public function get endIndex():int { return m_end; }
}

public final class CurrencyParseResult {
    private var m_value:Number;
    private var m_currency:String;

    public function CurrencyParseResult(value:Number = NaN, symbol:String = "") {
        m_value = value;
        m_currency = symbol;
    }
    public function get value():Number { return m_value; }
    public function get currencyString():String { return m_currency; }
}

// What the number and currency formatters share: the numeric attributes,
// the separators and the grouping pattern.
internal class FormatterBase extends GlobalBase {
    // The symbol kinds of the decimal and grouping separators.
    internal var m_decimalKind:int;
    internal var m_groupingKind:int;

    public function FormatterBase(style:int, requestedLocaleIDName:String) {
        nonNull(requestedLocaleIDName, "requestedLocaleIDName");
        m_decimalKind = style == 1 ? 0 : 5;
        m_groupingKind = style == 1 ? 1 : 6;
        openOrFail(3, style, 0, requestedLocaleIDName);
    }

    internal function text(kind:int):String {
        var s:String = textAttribute(kind);
        if (s == null) PlayerGlue.throwError(IllegalOperationError, 1067, "getTextAttributeOrSymbol");
        return s;
    }
    internal function setText(kind:int, value:String):void {
        nonNull(value, "value");
        setTextAttribute(kind, value);
    }

    public function get requestedLocaleIDName():String { return localeName(0); }
    public function get actualLocaleIDName():String { return localeName(1); }

    public function get fractionalDigits():int { return numberAttribute(0); }
    public function set fractionalDigits(v:int):void { setNumberAttribute(0, v); }
    public function get useGrouping():Boolean { return numberAttribute(1) != 0; }
    public function set useGrouping(v:Boolean):void { setNumberAttribute(1, v ? 1 : 0); }
    public function get digitsType():uint { return uint(numberAttribute(2)); }
    public function set digitsType(v:uint):void { setNumberAttribute(2, v); }
    public function get leadingZero():Boolean { return numberAttribute(3) != 0; }
    public function set leadingZero(v:Boolean):void { setNumberAttribute(3, v ? 1 : 0); }
    public function get trailingZeros():Boolean { return numberAttribute(4) != 0; }
    public function set trailingZeros(v:Boolean):void { setNumberAttribute(4, v ? 1 : 0); }

    public function get decimalSeparator():String { return text(m_decimalKind); }
    public function set decimalSeparator(v:String):void { setText(m_decimalKind, v); }
    public function get groupingSeparator():String { return text(m_groupingKind); }
    public function set groupingSeparator(v:String):void { setText(m_groupingKind, v); }
    public function get negativeSymbol():String { return text(2); }
    public function set negativeSymbol(v:String):void { setText(2, v); }
    public function get groupingPattern():String { return text(-1); }
    public function set groupingPattern(v:String):void { setText(-1, v); }
}

public final class NumberFormatter extends FormatterBase {
    public function NumberFormatter(requestedLocaleIDName:String) { super(1, requestedLocaleIDName); }

    // Statics are not inherited: each formatter class answers for itself.
    public static function getAvailableLocaleIDNames():Vector.<String> { return namesOf("numberformat"); }

    public function get negativeNumberFormat():uint { return uint(numberAttribute(5)); }
    public function set negativeNumberFormat(v:uint):void { setNumberAttribute(5, v); }

    public function formatInt(value:int):String { return formatInteger(value); }
    public function formatUint(value:uint):String { return formatInteger(value); }
    public function formatNumber(value:Number):String {
        if (value != value) return "NaN";
        var s:String = formatDouble(value, false);
        if (s == null) PlayerGlue.throwError(IllegalOperationError, 1067, "NumberFormatterWorker:formatNumber");
        return s;
    }

    public function parse(parseString:String):NumberParseResult {
        nonNull(parseString, "parseString");
        var r:Array = parseNumberText(parseString, 1);
        if (statusFailed) return new NumberParseResult(NaN, 2147483647, 2147483647);
        return new NumberParseResult(r[0], r[1], r[2]);
    }

    public function parseNumber(parseString:String):Number {
        nonNull(parseString, "parseString");
        var r:Array = parseNumberText(parseString, 0);
        if (statusFailed) return NaN;
        if (r[1] == 0 && r[2] == parseString.length) return r[0];
        setStatus(4);
        return NaN;
    }
}

public final class CurrencyFormatter extends FormatterBase {
    public function CurrencyFormatter(requestedLocaleIDName:String) { super(2, requestedLocaleIDName); }

    public static function getAvailableLocaleIDNames():Vector.<String> { return namesOf("numberformat"); }

    public function get negativeCurrencyFormat():uint { return uint(numberAttribute(6)); }
    public function set negativeCurrencyFormat(v:uint):void { setNumberAttribute(6, v); }
    public function get positiveCurrencyFormat():uint { return uint(numberAttribute(7)); }
    public function set positiveCurrencyFormat(v:uint):void { setNumberAttribute(7, v); }

    public function get currencyISOCode():String { return text(3); }
    public function get currencySymbol():String { return text(4); }

    public function setCurrency(currencyISOCode:String, currencySymbol:String):void {
        nonNull(currencyISOCode, "currencyISOCode");
        nonNull(currencySymbol, "currencySymbol");
        setTextAttribute(3, currencyISOCode);
        if (statusText == "noError") setTextAttribute(4, currencySymbol);
    }

    public function formattingWithCurrencySymbolIsSafe(requestedISOCode:String):Boolean {
        nonNull(requestedISOCode, "requestedISOCode");
        setStatus(0);
        return textAttribute(3) == requestedISOCode;
    }

    public function format(value:Number, withCurrencySymbol:Boolean = false):String {
        if (value != value) return "NaN";
        var s:String = formatDouble(value, !withCurrencySymbol);
        if (s == null) PlayerGlue.throwError(IllegalOperationError, 1067, "NumberFormatterWorker:formatNumber");
        return s;
    }

    public function parse(inputString:String):CurrencyParseResult {
        nonNull(inputString, "value");
        var r:Array = parseCurrencyText(inputString);
        if (statusFailed) return new CurrencyParseResult(NaN, "");
        return new CurrencyParseResult(r[0], r[1]);
    }
}

public final class DateTimeFormatter extends GlobalBase {
    private static function styleCode(style:String):int {
        switch (style) {
        case "long": return 1;
        case "medium": return 4;
        case "short": return 2;
        case "custom": return 0;
        case "none": return 3;
        }
        PlayerGlue.throwError(ArgumentError, 2008, "DateTimeFormatterStyle");
        return -1;
    }
    private static const STYLE_NAMES:Array = ["custom", "long", "short", "none", "medium"];

    public function DateTimeFormatter(requestedLocaleIDName:String, dateStyle:String = "long",
                                      timeStyle:String = "long") {
        nonNull(requestedLocaleIDName, "requestedLocaleIDName");
        nonNull(dateStyle, "dateStyle");
        nonNull(timeStyle, "timeStyle");
        openOrFail(4, styleCode(dateStyle), styleCode(timeStyle), requestedLocaleIDName);
    }

    public static function getAvailableLocaleIDNames():Vector.<String> { return namesOf("calendar"); }

    public function get requestedLocaleIDName():String { return localeName(0); }
    public function get actualLocaleIDName():String { return localeName(1); }

    public function setDateTimeStyles(dateStyle:String, timeStyle:String):void {
        nonNull(dateStyle, "dateStyle");
        nonNull(timeStyle, "timeStyle");
        setDateStyles(styleCode(dateStyle), styleCode(timeStyle));
    }

    private function styleName(which:int, member:String):String {
        var code:int = dateStyle(which);
        if (code < 0 || code > 4) PlayerGlue.throwError(ArgumentError, 2008, member);
        return STYLE_NAMES[code];
    }
    public function getDateStyle():String { return styleName(1, "getDateStyle"); }
    public function getTimeStyle():String { return styleName(2, "getTimeStyle"); }

    private function formatFields(dateTime:Date, utc:Boolean):String {
        nonNull(dateTime, "dateTime");
        if (utc)
            return formatDate(dateTime.fullYearUTC, dateTime.monthUTC + 1, dateTime.dateUTC, dateTime.hoursUTC,
                              dateTime.minutesUTC, dateTime.secondsUTC, true);
        return formatDate(dateTime.fullYear, dateTime.month + 1, dateTime.date, dateTime.hours, dateTime.minutes,
                          dateTime.seconds, false);
    }
    public function format(dateTime:Date):String { return formatFields(dateTime, false); }
    public function formatUTC(dateTime:Date):String { return formatFields(dateTime, true); }

    private function nameList(kind:int):Vector.<String> {
        var out:Vector.<String> = new Vector.<String>();
        for each (var n:String in dateNames(kind)) out.push(n);
        return out;
    }
    private static function checkNameArgs(nameStyle:String, context:String):void {
        nonNull(nameStyle, "nameStyle");
        nonNull(context, "context");
        if ((context != "standalone" && context != "format") ||
            (nameStyle != "full" && nameStyle != "longAbbreviation" && nameStyle != "shortAbbreviation"))
            PlayerGlue.throwError(ArgumentError, 2008, "invalid style or context");
    }
    public function getMonthNames(nameStyle:String = "full", context:String = "standalone"):Vector.<String> {
        checkNameArgs(nameStyle, context);
        return nameList(nameStyle == "full" ? (context == "standalone" ? 2 : 1) : 3);
    }
    public function getWeekdayNames(nameStyle:String = "full", context:String = "standalone"):Vector.<String> {
        checkNameArgs(nameStyle, context);
        return nameList(nameStyle == "full" ? 4 : nameStyle == "longAbbreviation" ? 5 : 6);
    }

    public function getFirstWeekday():int { return dateStyle(0); }
    public function getDateTimePattern():String { return datePattern(); }
    public function setDateTimePattern(pattern:String):void {
        nonNull(pattern, "pattern");
        setDatePattern(pattern);
    }
}

}
