// The classic text classes: TextField over the text field model of its
// node, TextFormat as a record of optional settings, and their constants.
// The natives take the field object and an operation code (TextNatives.h).
package tevix.text {

import tevix.display.DisplayObject;
import tevix.display.InteractiveObject;
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.URLRequest;
import tevix.system.ApplicationDomain;
import tevix.system.LoaderContext;
import tevix.errors.IllegalOperationError;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.geom.Rectangle;
import tevix.utils.Dictionary;

use namespace player_internal;

[native("player_textNumber")]
internal native function textNumber(field:*, what:int):Number;
[native("player_textSetNumber")]
internal native function textSetNumber(field:*, what:int, value:Number):void;
[native("player_fontFacts")]
internal native function fontFacts(font:Object):Array;
[native("player_movieFonts")]
internal native function movieFonts():Array;
[native("player_fontHasGlyphs")]
internal native function fontHasGlyphs(font:Object, name:String, style:int, cff:Boolean, text:String):Boolean;
[native("player_embeddedFontExists")]
internal native function embeddedFontExists(name:String, style:int):Boolean;
[native("player_textString")]
internal native function textString(field:*, what:int):String;
[native("player_textSetString")]
internal native function textSetString(field:*, what:int, value:String):void;
[native("player_textFlag")]
internal native function textFlag(field:*, bit:int):Boolean;
[native("player_textSetFlag")]
internal native function textSetFlag(field:*, bit:int, on:Boolean):void;
[native("player_textQuery")]
internal native function textQuery(field:*, op:int, a:Number, b:Number):Number;
[native("player_textLineText")]
internal native function textLineText(field:*, line:int):String;
[native("player_textReplace")]
internal native function textReplace(field:*, begin:int, end:int, text:String):void;
[native("player_textSetStyles")]
internal native function textSetStyles(field:*, triples:Array):void;
[native("player_textDeviceFonts")]
internal native function textDeviceFonts():Array;
[native("player_textRuns")]
internal native function textRuns(field:*):Array;
[native("player_staticText")]
internal native function staticText(object:*):String;
[native("player_textRendererNumber")]
internal native function textRendererNumber(what:int):Number;
[native("player_textRendererSetNumber")]
internal native function textRendererSetNumber(what:int, value:Number):void;
[native("player_textRendererSetTable")]
internal native function textRendererSetTable(fontName:String, style:int, light:Boolean, rows:Array):void;
[native("player_textImages")]
internal native function textImages(field:*):Array;
[native("player_textImageLoaded")]
internal native function textImageLoaded(field:*, serial:int, width:int, height:int):Boolean;
[native("player_textGetFormat")]
internal native function textGetFormat(field:*, begin:int, end:int):Array;
[native("player_textSetFormat")]
internal native function textSetFormat(field:*, begin:int, end:int, values:Array):void;

public final class CSMSettings {
    public var fontSize:Number;
    public var insideCutoff:Number;
    public var outsideCutoff:Number;
    public function CSMSettings(fontSize:Number, insideCutoff:Number, outsideCutoff:Number) {
        this.fontSize = fontSize;
        this.insideCutoff = insideCutoff;
        this.outsideCutoff = outsideCutoff;
    }
}

public final class TextRenderer {
    public static function get antiAliasType():String {
        var m:int = textRendererNumber(0);
        return m == 999 ? "default" : m == 1 ? "on" : "off";
    }
    public static function set antiAliasType(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "antialiasType");
        textRendererSetNumber(0, value == "on" ? 1 : value == "default" ? 999 : 0);
    }
    public static function get maxLevel():int { return textRendererNumber(1); }
    public static function set maxLevel(value:int):void { textRendererSetNumber(1, value); }
    public static function get displayMode():String { return "crt"; }
    public static function set displayMode(value:String):void {}
    public static function setAdvancedAntiAliasingTable(fontName:String, fontStyle:String, colorType:String,
                                                         advancedAntiAliasingTable:Array):void {
        if (fontName == null) PlayerGlue.throwError(TypeError, 2007, "fontName");
        if (fontStyle == null) PlayerGlue.throwError(TypeError, 2007, "fontStyle");
        if (colorType == null) PlayerGlue.throwError(TypeError, 2007, "colorType");
        var style:int = fontStyle == "bold" ? 1 : fontStyle == "italic" ? 2 : fontStyle == "boldItalic" ? 3 : 0;
        var rows:Array = [];
        var n:uint = advancedAntiAliasingTable == null ? 0 : advancedAntiAliasingTable.length;
        for (var i:uint = 0; i < n; i++) {
            var row:CSMSettings = advancedAntiAliasingTable[i] as CSMSettings;
            if (row == null) PlayerGlue.throwError(TypeError, 2005, "4", "CSMSettings");
            rows.push(row.fontSize, row.insideCutoff, row.outsideCutoff);
        }
        textRendererSetTable(fontName, style, colorType == "light", rows);
    }
}

public final class TextFieldAutoSize {
    public static const NONE:String = "none";
    public static const LEFT:String = "left";
    public static const CENTER:String = "center";
    public static const RIGHT:String = "right";
}

public final class TextFieldType {
    public static const DYNAMIC:String = "dynamic";
    public static const INPUT:String = "input";
}

public final class TextFormatAlign {
    public static const LEFT:String = "left";
    public static const CENTER:String = "center";
    public static const RIGHT:String = "right";
    public static const JUSTIFY:String = "justify";
    public static const START:String = "start";
    public static const END:String = "end";
}

public class TextRun {
    public var beginIndex:int;
    public var endIndex:int;
    public var textFormat:TextFormat;
    public function TextRun(beginIndex:int, endIndex:int, textFormat:TextFormat) {
        this.beginIndex = beginIndex; this.endIndex = endIndex; this.textFormat = textFormat;
    }
}

public class TextLineMetrics {
    public var x:Number;
    public var width:Number;
    public var height:Number;
    public var ascent:Number;
    public var descent:Number;
    public var leading:Number;
    public function TextLineMetrics(x:Number, width:Number, height:Number, ascent:Number, descent:Number,
                                    leading:Number) {
        this.x = x; this.width = width; this.height = height;
        this.ascent = ascent; this.descent = descent; this.leading = leading;
    }
}

// Every property is optional: null means not set, and is not applied.
public class TextFormat {
    player_internal var m_values:Array = [null, null, null, null, null, null, null, null, null, null, null, null,
                                          null, null, null, null, null, null];
    private var m_display:String = "block";

    public function TextFormat(font:String = null, size:Object = null, color:Object = null, bold:Object = null,
                               italic:Object = null, underline:Object = null, url:String = null,
                               target:String = null, align:String = null, leftMargin:Object = null,
                               rightMargin:Object = null, indent:Object = null, leading:Object = null) {
        this.font = font; this.size = size; this.color = color; this.bold = bold; this.italic = italic;
        this.underline = underline; this.url = url; this.target = target; this.align = align;
        this.leftMargin = leftMargin; this.rightMargin = rightMargin; this.indent = indent; this.leading = leading;
    }

    // Halves go to the even neighbour.
    private static function roundEven(v:*):Object {
        if (v == null) return null;
        var n:Number = Number(v);
        var f:Number = Math.floor(n);
        var d:Number = n - f;
        if (d > 0.5 || (d == 0.5 && f % 2 != 0)) f += 1;
        return int(f);
    }
    private static function flag(v:*):Object { return v == null ? null : Boolean(v); }
    private static function text(v:*):String { return v == null ? null : String(v); }

    public function get font():String { return m_values[0]; }
    public function set font(value:String):void {
        if (value == null) { m_values[0] = null; return; }
        var end:int = 0;
        while (end < value.length && end < 64) {
            var c:int = value.AS3::charCodeAt(end);
            if (c < 0x20 || c == 0x22 || c == 0x3c || c == 0x3e || c == 0x5c || c == 0x7f) break;
            end++;
        }
        m_values[0] = value.AS3::substring(0, end);
    }
    public function get size():Object { return m_values[1]; }
    public function set size(value:Object):void { m_values[1] = roundEven(value); }
    public function get color():Object { return m_values[2]; }
    public function set color(value:Object):void { m_values[2] = value == null ? null : int(value); }
    public function get bold():Object { return m_values[3]; }
    public function set bold(value:Object):void { m_values[3] = flag(value); }
    public function get italic():Object { return m_values[4]; }
    public function set italic(value:Object):void { m_values[4] = flag(value); }
    public function get underline():Object { return m_values[5]; }
    public function set underline(value:Object):void { m_values[5] = flag(value); }
    public function get url():String { return m_values[6]; }
    public function set url(value:String):void { m_values[6] = text(value); }
    public function get target():String { return m_values[7]; }
    public function set target(value:String):void { m_values[7] = text(value); }
    public function get align():String { return m_values[8]; }
    public function set align(value:String):void {
        if (value != null && value != "left" && value != "center" && value != "right" && value != "justify")
            PlayerGlue.throwError(ArgumentError, 2008, "align");
        m_values[8] = value;
    }
    public function get leftMargin():Object { return m_values[9]; }
    public function set leftMargin(value:Object):void { m_values[9] = roundEven(value); }
    public function get rightMargin():Object { return m_values[10]; }
    public function set rightMargin(value:Object):void { m_values[10] = roundEven(value); }
    public function get indent():Object { return m_values[11]; }
    public function set indent(value:Object):void { m_values[11] = roundEven(value); }
    public function get leading():Object { return m_values[12]; }
    public function set leading(value:Object):void { m_values[12] = roundEven(value); }
    public function get blockIndent():Object { return m_values[13]; }
    public function set blockIndent(value:Object):void { m_values[13] = roundEven(value); }
    public function get bullet():Object { return m_values[14]; }
    public function set bullet(value:Object):void { m_values[14] = flag(value); }
    public function get kerning():Object { return m_values[15]; }
    public function set kerning(value:Object):void { m_values[15] = flag(value); }
    public function get letterSpacing():Object { return m_values[16]; }
    public function set letterSpacing(value:Object):void { m_values[16] = value == null ? null : Number(value); }
    public function get tabStops():Array { return m_values[17] == null ? null : m_values[17].concat(); }
    public function set tabStops(value:Array):void {
        if (value == null) { m_values[17] = null; return; }
        var stops:Array = [];
        for (var i:int = 0; i < value.length; i++) stops.push(roundEven(Number(value[i])));
        m_values[17] = stops;
    }
    public function get display():String { return m_display == "block" || m_display == "inline" || m_display == "none" ? m_display : null; }
    public function set display(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "display");
        m_display = value;
    }
}

// Styles by selector (names kept in lower case): the CSS style objects as
// given, and the text format each one turns into. The text fields that use
// a sheet take its formats again whenever it changes.
public class StyleSheet extends EventDispatcher {
    private var _css:Object;
    private var m_styles:Object;
    private var m_fields:Dictionary = new Dictionary(true);

    public function StyleSheet() {
        _css = {};
        m_styles = {};
    }

    private function get _styles():Object { return m_styles; }
    private function set _styles(value:Object):void {
        if (value == null || typeof value != "object") PlayerGlue.throwError(ArgumentError, 2005, "0", "Object");
        m_styles = value;
    }

    private static function copyOf(style:*):Object {
        if (style == null || typeof style != "object") return null;
        var copy:Object = {};
        for (var k:String in style) copy[k] = style[k];
        return copy;
    }

    public function get styleNames():Array {
        var out:Array = [];
        for (var k:String in _css) out.push(k);
        return out;
    }
    public function getStyle(styleName:String):Object { return copyOf(_css[styleName.AS3::toLowerCase()]); }
    public function setStyle(styleName:String, styleObject:Object):void {
        var key:String = styleName.AS3::toLowerCase();
        _css[key] = copyOf(styleObject);
        doTransform(key);
        _update();
    }
    public function clear():void {
        _css = {};
        m_styles = {};
        _update();
    }
    public function parseCSS(CSSText:String):void {
        var parsed:Object = _parseCSSInternal(CSSText);
        if (parsed == null) return;
        for (var selector:String in parsed) {
            _css[selector] = copyOf(parsed[selector]);
            doTransform(selector);
        }
        _update();
    }

    private function doTransform(styleName:String):void { m_styles[styleName] = transform(_css[styleName]); }

    public function transform(formatObject:Object):TextFormat {
        if (formatObject == null) return null;
        var f:TextFormat = new TextFormat();
        var style:Object = formatObject;
        if (style.textAlign) f.align = style.textAlign;
        var size:Number = parseInt(style.fontSize);
        if (size > 0) f.size = size;
        if (style.textDecoration == "none") f.underline = false;
        else if (style.textDecoration == "underline") f.underline = true;
        if (style.marginLeft) f.leftMargin = parseInt(style.marginLeft);
        if (style.marginRight) f.rightMargin = parseInt(style.marginRight);
        if (style.leading) f.leading = parseInt(style.leading);
        if (style.textIndent) f.indent = parseInt(style.textIndent);
        if (style.kerning == "true") f.kerning = 1;
        else if (style.kerning == "false") f.kerning = 0;
        else f.kerning = parseInt(style.kerning);
        if (style.letterSpacing) f.letterSpacing = parseFloat(style.letterSpacing);
        if (style.fontFamily) f.font = _parseCSSFontFamily(String(style.fontFamily));
        if (style.display) f.display = style.display;
        if (style.fontWeight == "bold") f.bold = true;
        else if (style.fontWeight == "normal") f.bold = false;
        if (style.fontStyle == "italic") f.italic = true;
        else if (style.fontStyle == "normal") f.italic = false;
        if (style.color) f.color = _parseColor(String(style.color));
        return f;
    }

    private static function isSpace(c:String):Boolean { return c == " " || c == "\t" || c == "\n" || c == "\r"; }
    // Past white space and comments (an unterminated comment runs to the end).
    private static function skipSpace(t:String, i:int):int {
        var n:int = t.length;
        while (i < n) {
            var c:String = t.AS3::charAt(i);
            if (isSpace(c)) {
                i++;
            } else if (c == "/" && t.AS3::charAt(i + 1) == "*") {
                var e:int = t.AS3::indexOf("*/", i + 2);
                i = e < 0 ? n : e + 2;
            } else {
                break;
            }
        }
        return i;
    }
    private static function camelCase(name:String):String {
        var out:String = "";
        for (var j:int = 0; j < name.length; j++) {
            var c:String = name.AS3::charAt(j);
            if (c == "-" && j + 1 < name.length) { out += name.AS3::charAt(j + 1).AS3::toUpperCase(); j++; }
            else out += c;
        }
        return out;
    }

    // Selector lists (at most 16) and their blocks of property: value; null
    // for malformed text.
    private function _parseCSSInternal(text:String):Object {
        if (text == null) return null;
        var result:Object = {};
        var n:int = text.length;
        var i:int = 0;
        var c:String;
        for (;;) {
            var selectors:Array = [];
            for (;;) {
                i = skipSpace(text, i);
                var start:int = i;
                while (i < n) {
                    c = text.AS3::charAt(i);
                    if (isSpace(c) || c == "," || c == "{") break;
                    i++;
                }
                if (i >= n) return i > start ? null : result;
                if (selectors.length == 16) return null;
                var selector:String = text.AS3::substring(start, i).AS3::toLowerCase();
                result[selector] = {};
                selectors.push(selector);
                i = skipSpace(text, i);
                c = i < n ? text.AS3::charAt(i) : "";
                if (c == ",") { i++; continue; }
                if (c != "{") return null;
                i++;
                break;
            }
            for (;;) {
                if (i >= n) return result;
                if (text.AS3::charAt(i) == "}") { i++; break; }
                while (i < n && isSpace(text.AS3::charAt(i))) i++;
                if (i >= n) return null;
                if (text.AS3::charAt(i) == "}") { i++; break; }
                var nameStart:int = i;
                while (i < n) {
                    c = text.AS3::charAt(i);
                    if (isSpace(c) || c == ":") break;
                    i++;
                }
                i = skipSpace(text, i);
                if (i >= n || text.AS3::charAt(i) != ":") return null;
                var name:String = camelCase(text.AS3::substring(nameStart, i));
                i = skipSpace(text, i + 1);
                if (i >= n) return null;
                var valueStart:int = i;
                while (i < n) {
                    c = text.AS3::charAt(i);
                    if (c == ";" || c == "\n" || c == "\r" || c == "}") break;
                    i++;
                }
                var value:String = text.AS3::substring(valueStart, i);
                if (i < n && text.AS3::charAt(i) == ";") i++;
                for (var s:int = 0; s < selectors.length; s++) result[selectors[s]][name] = value;
            }
        }
        return result;
    }

    // A comma list of family names, quoted or not; the generic names become
    // the device font names.
    private function _parseCSSFontFamily(text:String):String {
        if (text == null) return null;
        var items:Array = [];
        var n:int = text.length;
        var i:int = 0;
        while (i < n) {
            while (i < n && isSpace(text.AS3::charAt(i))) i++;
            if (i >= n) break;
            var item:String;
            var last:Boolean = false;
            if (text.AS3::charAt(i) == "\"") {
                var close:int = text.AS3::indexOf("\"", i + 1);
                item = text.AS3::substring(i + 1, close < 0 ? n : close);
                i = close < 0 ? n : close + 1;
                while (i < n && isSpace(text.AS3::charAt(i))) i++;
                if (i < n && text.AS3::charAt(i) != ",") break;
                i++;
            } else {
                var comma:int = text.AS3::indexOf(",", i);
                item = text.AS3::substring(i, comma < 0 ? n : comma);
                i = comma < 0 ? n : comma + 1;
            }
            if (item.length == 0) continue;
            var lower:String = item.AS3::toLowerCase();
            if (lower == "sans-serif") item = "_sans";
            else if (lower == "serif") item = "_serif";
            else if (lower == "mono") item = "_typewriter";
            items.push(item);
        }
        return items.length == 0 ? null : items.AS3::join(",");
    }

    // "#" and up to six hexadecimal digits; 0 for anything else.
    private function _parseColor(text:String):uint {
        if (text == null || text.AS3::charAt(0) != "#") return 0;
        var value:uint = 0;
        var i:int = 1;
        while (i < text.length && i <= 6) {
            var d:int = "0123456789abcdef".AS3::indexOf(text.AS3::charAt(i).AS3::toLowerCase());
            if (d < 0) break;
            value = value * 16 + d;
            i++;
        }
        for (; i < text.length; i++)
            if (!isSpace(text.AS3::charAt(i))) return 0;
        return value;
    }

    // The text fields that use the sheet format their text again.
    private function _update():void {
        for (var field:Object in m_fields) TextField(field).applyStyleSheet();
    }
    player_internal function attach(field:TextField):void { m_fields[field] = true; }
    player_internal function detach(field:TextField):void { delete m_fields[field]; }

    // selector, the format's values, its display, ... for a text field.
    player_internal function formats():Array {
        var out:Array = [];
        for (var selector:String in m_styles) {
            var f:TextFormat = m_styles[selector] as TextFormat;
            if (f != null) out.push(selector, f.m_values, f.display);
        }
        return out;
    }
}

public final class FontStyle {
    public static const REGULAR:String = "regular";
    public static const BOLD:String = "bold";
    public static const ITALIC:String = "italic";
    public static const BOLD_ITALIC:String = "boldItalic";
}

public final class FontType {
    public static const EMBEDDED:String = "embedded";
    public static const EMBEDDED_CFF:String = "embeddedCFF";
    public static const DEVICE:String = "device";
}

public class Font {
    private var m_key:String;
    private var m_name:String;
    private var m_style:String;
    private var m_type:String;
    private var m_filled:Boolean = false;
    public function Font() {}

    private static const STYLES:Array = ["regular", "bold", "italic", "boldItalic"];
    // From the font character bound to this object's class, once.
    private function fill():void {
        if (m_filled) return;
        m_filled = true;
        var facts:Array = fontFacts(this);
        if (facts != null) describe(facts, 0);
    }
    private function describe(facts:Array, at:int):void {
        m_name = facts[at];
        m_style = STYLES[facts[at + 1]];
        m_type = facts[at + 2] ? FontType.EMBEDDED_CFF : FontType.EMBEDDED;
        m_key = m_name + " " + m_style;
        m_filled = true;
    }
    public function get fontName():String { if (m_name == null) fill(); return m_name; }
    public function get fontStyle():String { if (m_style == null) fill(); return m_style; }
    public function get fontType():String { if (m_type == null) fill(); return m_type; }
    public function hasGlyphs(str:String):Boolean {
        if (str == null) PlayerGlue.throwError(TypeError, 2007, "string");
        if (m_type == FontType.DEVICE) return false;
        return fontHasGlyphs(this, m_name, STYLES.AS3::indexOf(m_style), m_type == FontType.EMBEDDED_CFF, str);
    }

    // The registered fonts by key, the ordinary ones and the DefineFont4 ones.
    private static var s_registered:Object = {};
    private static var s_registered4:Object = {};
    // The fonts of the running code's movie and of the movies it loaded,
    // the registered ones, and with enumerateDeviceFonts the system's
    // families as device fonts.
    public static function enumerateFonts(enumerateDeviceFonts:Boolean = false):Array {
        var out:Array = [];
        var facts:Array = movieFonts();
        for (var at:int = 0; at < facts.length; at += 3) {
            var m:Font = new Font();
            m.describe(facts, at);
            out.push(m);
        }
        for each (var table:Object in [s_registered, s_registered4])
            for each (var r:Font in table) out.push(r);
        if (enumerateDeviceFonts) {
            var names:Array = textDeviceFonts();
            for (var i:int = 0; i < names.length; i++) {
                if (String(names[i]).AS3::charAt(0) == ".") continue;
                var f:Font = new Font();
                f.m_name = names[i];
                f.m_style = FontStyle.REGULAR;
                f.m_type = FontType.DEVICE;
                f.m_filled = true;
                out.push(f);
            }
        }
        return out;
    }
    // A class bound to an embedded font: its instance is kept under its
    // key, replacing one registered before under the same key.
    public static function registerFont(font:Class):void {
        if (font == null) PlayerGlue.throwError(TypeError, 2007, "font");
        var f:Font = null;
        try {
            f = new font() as Font;
        } catch (e:Error) {
        }
        if (f == null || f.fontName == null) PlayerGlue.throwError(ArgumentError, 1508, "font");
        var table:Object = f.m_type == FontType.EMBEDDED_CFF ? s_registered4 : s_registered;
        table[f.m_key] = f;
    }
}

public class TextField extends InteractiveObject {
    private var m_styleSheet:Object = null;

    // A field placed by a timeline brings the images of its HTML text.
    public function TextField() { syncImages(); }

    private static function nonNull(value:*, name:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, name);
    }

    public function get text():String { return textString(this, 0); }
    public function set text(value:String):void { nonNull(value, "text"); textSetString(this, 0, value); syncImages(); }
    public function get htmlText():String { return textString(this, 1); }
    public function set htmlText(value:String):void { nonNull(value, "text"); textSetString(this, 1, value); syncImages(); }
    public function getRawText():String { return textString(this, 3); }
    public function get restrict():String { return textString(this, 2); }
    public function set restrict(value:String):void { textSetString(this, 2, value); }

    public function get length():int { return textNumber(this, 0); }
    public function get numLines():int { return textNumber(this, 1); }
    public function get scrollV():int { return textNumber(this, 2); }
    public function set scrollV(value:int):void { textSetNumber(this, 2, value); syncImages(); }
    public function get maxScrollV():int { return textNumber(this, 3); }
    public function get bottomScrollV():int { return textNumber(this, 4); }
    public function get scrollH():int { return textNumber(this, 5); }
    public function set scrollH(value:int):void { textSetNumber(this, 5, value); }
    public function get maxScrollH():int { return textNumber(this, 6); }
    public function get textWidth():Number { return textNumber(this, 7); }
    public function get textHeight():Number { return textNumber(this, 8); }
    public function get textColor():uint { return textNumber(this, 9); }
    // Colours keep their low 24 bits (an alpha byte above them is dropped
    // here, before the value could pass for a number beyond 32 bits signed).
    public function set textColor(value:uint):void { textSetNumber(this, 9, value & 0xffffff); }
    public function get borderColor():uint { return textNumber(this, 10); }
    public function set borderColor(value:uint):void { textSetNumber(this, 10, value & 0xffffff); }
    public function get backgroundColor():uint { return textNumber(this, 11); }
    public function set backgroundColor(value:uint):void { textSetNumber(this, 11, value & 0xffffff); }
    public function get maxChars():int { return textNumber(this, 12); }
    public function set maxChars(value:int):void { textSetNumber(this, 12, value); }
    public function get caretIndex():int { return textNumber(this, 13); }
    public function get selectionBeginIndex():int { return textNumber(this, 14); }
    public function get selectionEndIndex():int { return textNumber(this, 15); }

    public function get background():Boolean { return textFlag(this, 0x200000); }
    public function set background(value:Boolean):void { textSetFlag(this, 0x200000, value); }
    public function get border():Boolean { return textFlag(this, 0x800); }
    public function set border(value:Boolean):void { textSetFlag(this, 0x800, value); }
    public function get embedFonts():Boolean { return textFlag(this, 0x100); }
    public function set embedFonts(value:Boolean):void { textSetFlag(this, 0x100, value); }
    public function get multiline():Boolean { return textFlag(this, 0x20); }
    public function set multiline(value:Boolean):void { textSetFlag(this, 0x20, value); }
    public function get displayAsPassword():Boolean { return textFlag(this, 0x10); }
    public function set displayAsPassword(value:Boolean):void { textSetFlag(this, 0x10, value); }
    public function get wordWrap():Boolean { return textFlag(this, 0x40); }
    public function set wordWrap(value:Boolean):void { textSetFlag(this, 0x40, value); }
    public function get selectable():Boolean { return !textFlag(this, 0x1000); }
    public function set selectable(value:Boolean):void { textSetFlag(this, 0x1000, !value); }
    public function get useRichTextClipboard():Boolean { return textFlag(this, 0x100000); }
    public function set useRichTextClipboard(value:Boolean):void { textSetFlag(this, 0x100000, value); }
    // The field draws its selection whether focused or not.
    public function get alwaysShowSelection():Boolean { return textFlag(this, 0x20000000); }
    public function set alwaysShowSelection(value:Boolean):void { textSetFlag(this, 0x20000000, value); }
    public function get condenseWhite():Boolean { return textFlag(this, 0x40000000); }
    public function set condenseWhite(value:Boolean):void { textSetFlag(this, 0x40000000, value); }
    public function get mouseWheelEnabled():Boolean { return false; }
    public function set mouseWheelEnabled(value:Boolean):void {}

    // Glyph renderer settings: embedded-font text with advanced
    // anti-aliasing is drawn through the distance-field rasteriser with them.
    public function get gridFitType():String {
        var g:int = textNumber(this, 20);
        return g == 1 ? "pixel" : g == 2 ? "subpixel" : "none";
    }
    public function set gridFitType(value:String):void {
        nonNull(value, "gridFitType");
        textSetNumber(this, 20, value == "pixel" ? 1 : value == "subpixel" ? 2 : 0);
    }
    public function get antiAliasType():String { return textNumber(this, 19) == 1 ? "advanced" : "normal"; }
    public function set antiAliasType(value:String):void {
        nonNull(value, "antiAliasType");
        textSetNumber(this, 19, value == "advanced" ? 1 : 0);
    }
    public function get thickness():Number { return textNumber(this, 21); }
    public function set thickness(value:Number):void { textSetNumber(this, 21, value); }
    public function get sharpness():Number { return textNumber(this, 22); }
    public function set sharpness(value:Number):void { textSetNumber(this, 22, value); }
    public function get textInteractionMode():String { return "normal"; }

    public function get type():String { return textFlag(this, 0x8) ? "dynamic" : "input"; }
    public function set type(value:String):void {
        nonNull(value, "type");
        if (value == "input") textSetFlag(this, 0x8, false);
        else if (value == "dynamic") textSetFlag(this, 0x8, true);
        else PlayerGlue.throwError(ArgumentError, 2008, "type");
    }

    private static const AUTO_SIZES:Array = ["none", "left", "center", "right"];
    public function get autoSize():String {
        var mode:int = textNumber(this, 16);
        return mode >= 0 && mode <= 3 ? AUTO_SIZES[mode] : "none";
    }
    public function set autoSize(value:String):void {
        nonNull(value, "autoSize");
        var mode:int = AUTO_SIZES.indexOf(value);
        if (mode < 0) PlayerGlue.throwError(ArgumentError, 2008, "autoSize");
        textSetNumber(this, 16, mode);
        syncImages();
    }

    // A text field's width and height are its bounds: setting them moves
    // the edges (and rewraps) rather than scaling the object.
    override public function get width():Number { return textNumber(this, 17) * scaleX; }
    override public function set width(value:Number):void { if (!isNaN(value)) { textSetNumber(this, 17, value); syncImages(); } }
    override public function get height():Number { return textNumber(this, 18) * scaleY; }
    override public function set height(value:Number):void { if (!isNaN(value)) { textSetNumber(this, 18, value); syncImages(); } }

    public function get styleSheet():StyleSheet { return m_styleSheet as StyleSheet; }
    public function set styleSheet(value:StyleSheet):void {
        if (m_styleSheet != null) StyleSheet(m_styleSheet).detach(this);
        m_styleSheet = value;
        if (value != null) value.attach(this);
        applyStyleSheet();
    }
    player_internal function applyStyleSheet():void {
        var sheet:StyleSheet = m_styleSheet as StyleSheet;
        textSetStyles(this, sheet == null ? null : sheet.formats());
    }

    public function appendText(newText:String):void {
        nonNull(newText, "text");
        var n:int = length;
        textReplace(this, n, n, newText);
        syncImages();
    }
    private function noSheet():void {
        if (m_styleSheet != null) PlayerGlue.throwError(IllegalOperationError, 2009);
    }
    public function replaceText(beginIndex:int, endIndex:int, newText:String):void {
        nonNull(newText, "text");
        noSheet();
        if (endIndex < beginIndex || beginIndex < 0 || endIndex < 0) return;
        textReplace(this, beginIndex, endIndex, newText);
        syncImages();
    }
    public function replaceSelectedText(value:String):void {
        nonNull(value, "text");
        noSheet();
        var a:int = selectionBeginIndex, b:int = selectionEndIndex;
        textReplace(this, a, b, value);
        syncImages();
        textQuery(this, 5, a + value.length, a + value.length);
    }
    public function setSelection(beginIndex:int, endIndex:int):void { textQuery(this, 5, beginIndex, endIndex); }

    private function lineCheck(lineIndex:int):void {
        if (lineIndex < 0 || lineIndex >= numLines) PlayerGlue.throwError(RangeError, 2006);
    }
    public function getLineOffset(lineIndex:int):int {
        var v:int = textQuery(this, 0, lineIndex, 0);
        if (v < 0) PlayerGlue.throwError(RangeError, 2006);
        return v;
    }
    public function getLineLength(lineIndex:int):int { lineCheck(lineIndex); return textQuery(this, 1, lineIndex, 0); }
    public function getLineText(lineIndex:int):String {
        var t:String = textLineText(this, lineIndex);
        if (t == null) PlayerGlue.throwError(RangeError, 2006);
        return t;
    }
    public function getLineIndexOfChar(charIndex:int):int { return textQuery(this, 2, charIndex, 0); }
    public function getFirstCharInParagraph(charIndex:int):int { return textQuery(this, 3, charIndex, 0); }
    public function getParagraphLength(charIndex:int):int { return textQuery(this, 4, charIndex, 0); }
    public function getCharIndexAtPoint(x:Number, y:Number):int { return textQuery(this, 10, x, y); }
    public function getLineIndexAtPoint(x:Number, y:Number):int { return textQuery(this, 11, x, y); }
    public function getCharBoundaries(charIndex:int):Rectangle {
        var x:Number = textQuery(this, 6, charIndex, 0);
        if (isNaN(x)) return null;
        return new Rectangle(x, textQuery(this, 7, charIndex, 0), textQuery(this, 8, charIndex, 0),
                             textQuery(this, 9, charIndex, 0));
    }
    public function getLineMetrics(lineIndex:int):TextLineMetrics {
        lineCheck(lineIndex);
        return new TextLineMetrics(textQuery(this, 17, lineIndex, 0), textQuery(this, 16, lineIndex, 0),
                                   textQuery(this, 15, lineIndex, 0), textQuery(this, 12, lineIndex, 0),
                                   textQuery(this, 13, lineIndex, 0), textQuery(this, 14, lineIndex, 0));
    }

    private function formatFrom(values:Array):TextFormat {
        var f:TextFormat = new TextFormat();
        f.m_values = values;
        return f;
    }
    private function range(beginIndex:int, endIndex:int):Array {
        var n:int = length;
        if (beginIndex < -1 || beginIndex > n - 1 && !(beginIndex == -1)) PlayerGlue.throwError(RangeError, 2006);
        if (endIndex != -1 && (endIndex < 1 || endIndex > n)) PlayerGlue.throwError(RangeError, 2006);
        if (beginIndex == -1 && endIndex == -1) return [0, n];
        if (endIndex == -1) return [beginIndex, beginIndex + 1];
        return [beginIndex, endIndex];
    }
    public function getTextFormat(beginIndex:int = -1, endIndex:int = -1):TextFormat {
        var r:Array = range(beginIndex, endIndex);
        return formatFrom(textGetFormat(this, r[0], r[1]));
    }
    public function setTextFormat(format:TextFormat, beginIndex:int = -1, endIndex:int = -1):void {
        nonNull(format, "format");
        noSheet();
        var r:Array = range(beginIndex, endIndex);
        textSetFormat(this, r[0], r[1], format.m_values);
    }
    // Runs of equal formats within beginIndex..endIndex.
    public function getTextRuns(beginIndex:int = 0, endIndex:int = 2147483647):Array {
        if (endIndex > length) endIndex = length;
        if (beginIndex < 0) beginIndex = 0;
        if (beginIndex > endIndex) PlayerGlue.throwError(ArgumentError, 2005, "0", "TextField");
        var bounds:Array = textRuns(this);
        var out:Array = [];
        for (var i:int = 0; i + 1 < bounds.length; i += 2) {
            var b:int = Math.max(bounds[i], beginIndex), e:int = Math.min(bounds[i + 1], endIndex);
            if (b < e) out.push(new TextRun(b, e, formatFrom(textGetFormat(this, b, e))));
        }
        return out;
    }

    public function get defaultTextFormat():TextFormat { return formatFrom(textGetFormat(this, -2, -2)); }
    public function set defaultTextFormat(format:TextFormat):void {
        nonNull(format, "format");
        noSheet();
        textSetFormat(this, -2, -2, format.m_values);
    }

    // The display object an img tag with this id placed in the text (a
    // Loader for a file, the symbol's instance for a library image).
    public function getImageReference(id:String):DisplayObject {
        nonNull(id, "name");
        return childNamed(id);
    }

    // The display objects of the embedded images by serial, and the
    // serial of each loader still loading.
    private var m_images:Object = null;
    private var m_imageMasks:Object = null;
    private var m_imageLoads:Dictionary = null;
    // A sync that a sync set off (a laid-out image that scrolled the
    // field) runs once the outer one is done.
    private var m_imageSyncing:Boolean = false;
    private var m_imageSyncAgain:Boolean = false;

    // Makes the objects of new images, removes those whose placeholders
    // went, and puts every object where the text leaves room for it.
    private function syncImages():void {
        if (m_imageSyncing) {
            m_imageSyncAgain = true;
            return;
        }
        m_imageSyncing = true;
        try {
            do {
                m_imageSyncAgain = false;
                syncImagesOnce();
            } while (m_imageSyncAgain);
        } finally {
            m_imageSyncing = false;
        }
    }

    // Typing, input methods and scrolling move or remove images too: the
    // player calls this before the field's "change" and "scroll" events.
    player_internal function imagesMoved():void {
        if (m_images != null) syncImages();
    }

    private function syncImagesOnce():void {
        var list:Array = textImages(this);
        if (list == null && m_images == null) return;
        var made:Object = m_images != null ? m_images : {};
        m_images = made;
        if (m_imageMasks == null) m_imageMasks = {};
        // Each image is clipped to the field's box less its bottom gutter.
        var maskWidth:Number = textNumber(this, 17), maskHeight:Number = Math.max(0, textNumber(this, 18) - 3);
        var live:Object = {};
        for (var i:int = 0; list != null && i + 11 < list.length; i += 12) {
            var serial:int = list[i];
            live[serial] = true;
            var object:DisplayObject = made[serial];
            if (object == null) {
                object = makeImage(serial, list[i + 1], list[i + 2], list[i + 3], list[i + 4], list[i + 5],
                                   list[i + 6], list[i + 10]);
                if (object == null) continue;
                made[serial] = object;
            }
            if (list[i + 7]) {
                object.x = list[i + 8];
                object.y = list[i + 9];
                var clip:Sprite = m_imageMasks[serial];
                if (clip == null) {
                    clip = new Sprite();
                    m_imageMasks[serial] = clip;
                    insertChild(clip, childCount());
                    object.mask = clip;
                }
                if (clip.width != maskWidth || clip.height != maskHeight) {
                    clip.graphics.clear();
                    clip.graphics.beginFill(0xffffff);
                    clip.graphics.drawRect(0, 0, maskWidth, maskHeight);
                    clip.graphics.endFill();
                }
            }
        }
        for (var key:String in made) {
            if (live[key]) continue;
            var gone:DisplayObject = made[key];
            delete made[key];
            if (m_imageLoads != null) {
                var l:Loader = gone as Loader;
                if (l != null && m_imageLoads[l.contentLoaderInfo] !== undefined) {
                    delete m_imageLoads[l.contentLoaderInfo];
                    try { l.close(); } catch (e:Error) {}
                }
            }
            if (gone.parentUnchecked === this) unlinkChild(gone);
            var goneMask:Sprite = m_imageMasks[key];
            if (goneMask != null) {
                delete m_imageMasks[key];
                gone.mask = null;
                if (goneMask.parentUnchecked === this) unlinkChild(goneMask);
            }
        }
    }

    // A library symbol by class name, else a file through a loader; the
    // object is named by the id, and its name is the id when none was given.
    private function makeImage(serial:int, source:String, isFile:Boolean, id:String, width:int, height:int,
                               sizeGiven:Boolean, checkPolicyFile:Boolean):DisplayObject {
        var object:DisplayObject = null;
        if (!isFile) {
            try {
                var cls:Class = ApplicationDomain.currentDomain.getDefinition(source) as Class;
                object = new cls() as DisplayObject;
            } catch (e:Error) {
                object = null;
            }
        }
        var loader:Loader = null;
        if (object == null) {
            loader = new Loader();
            object = loader;
        }
        if (id != null) object.name = id;
        insertChild(object, childCount());
        if (loader == null) {
            if (width > 0) object.width = width;
            if (height > 0) object.height = height;
            textImageLoaded(this, serial, object.width, object.height);
            return object;
        }
        if (m_imageLoads == null) m_imageLoads = new Dictionary();
        var info:LoaderInfo = loader.contentLoaderInfo;
        m_imageLoads[info] = serial;
        info.addEventListener(Event.COMPLETE, imageArrived);
        // A file that cannot be had leaves its image empty: nothing more.
        info.addEventListener(IOErrorEvent.IO_ERROR, imageFailed);
        info.addEventListener(SecurityErrorEvent.SECURITY_ERROR, imageFailed);
        try {
            loader.load(new URLRequest(source), new LoaderContext(checkPolicyFile));
        } catch (e:Error) {
            delete m_imageLoads[info];
        }
        return object;
    }

    private function imageFailed(e:Event):void {
        if (m_imageLoads != null) delete m_imageLoads[e.target];
    }

    private function imageArrived(e:Event):void {
        var info:LoaderInfo = e.target as LoaderInfo;
        if (m_imageLoads == null || info == null || m_imageLoads[info] === undefined) return;
        var serial:int = m_imageLoads[info];
        delete m_imageLoads[info];
        var list:Array = textImages(this);
        var sizeGiven:Boolean = false, width:int = 0, height:int = 0;
        for (var i:int = 0; list != null && i + 11 < list.length; i += 12)
            if (list[i] == serial) {
                width = list[i + 4];
                height = list[i + 5];
                sizeGiven = list[i + 6];
            }
        var loadedWidth:int = info.width, loadedHeight:int = info.height;
        if (!textImageLoaded(this, serial, loadedWidth, loadedHeight)) return;
        if (sizeGiven) {
            // The content is scaled to the size the tag gave.
            var owner:Loader = info.loader as Loader;
            var content:DisplayObject = owner != null ? owner.contentObject() : null;
            if (content != null && loadedWidth > 0 && loadedHeight > 0) {
                content.scaleX = width / loadedWidth;
                content.scaleY = height / loadedHeight;
            }
        }
        syncImages();
        if (!sizeGiven) dispatchEvent(new Event(Event.CHANGE, true, false));
    }

    // Whether the movie embeds a DefineFont2/3 of that name and style.
    public static function isFontCompatible(fontName:String, fontStyle:String):Boolean {
        if (fontName == null || fontName.length == 0) return false;
        var style:int = fontStyle == "bold" ? 1 : fontStyle == "italic" ? 2 : fontStyle == "boldItalic" ? 3 : 0;
        return embeddedFontExists(fontName, style);
    }
}


// The static text the timeline places (DefineText); script reads its text
// but cannot make one.
public class StaticText extends DisplayObject {
    public function StaticText() {
        if (staticText(this) == null) PlayerGlue.throwError(ArgumentError, 2012, "StaticText");
    }
    public function get text():String { return staticText(this); }
}

// The static text of a container's children as one string: search, ranges
// with or without line ends, and a selection of characters that the static
// texts draw in the select colour. End indexes are exclusive; a range whose
// end is before its begin is the begin alone. The snapshot finds its
// container again from the root on every call, so one whose container left
// that root answers nothing.
[native(cls="TextSnapshotClass", instance="TextSnapshotObject", methods="auto")]
public class TextSnapshot {
    // The root the container was found under, and the container: the
    // natives resolve the container's path from the root.
    private var m_root:Object = null;
    private var m_container:Object = null;

    public function TextSnapshot() {}

    player_internal static function of(container:DisplayObject):TextSnapshot {
        var s:TextSnapshot = new TextSnapshot();
        var root:DisplayObject = container;
        while (root.parent != null) root = root.parent;
        s.m_root = root;
        s.m_container = container;
        s.build(root, container);
        return s;
    }
    private native function build(root:Object, container:Object):void;

    public native function get charCount():int;

    public function findText(beginIndex:int, textToFind:String, caseSensitive:Boolean):int {
        if (textToFind == null) PlayerGlue.throwError(TypeError, 2007, "textToFind");
        return nativeFindText(beginIndex, textToFind, caseSensitive);
    }
    private native function nativeFindText(beginIndex:int, textToFind:String, caseSensitive:Boolean):int;

    public function getSelected(beginIndex:int, endIndex:int):Boolean {
        return nativeGetSelected(m_root, beginIndex, endIndex - 1);
    }
    public function setSelected(beginIndex:int, endIndex:int, select:Boolean):void {
        nativeSetSelected(m_root, beginIndex, endIndex - 1, select);
    }
    public function setSelectColor(hexColor:uint = 0xffff00):void { nativeSetSelectColor(m_root, hexColor); }
    public function getText(beginIndex:int, endIndex:int, includeLineEndings:Boolean = false):String {
        return nativeGetText(m_root, beginIndex, endIndex - 1, includeLineEndings);
    }
    public function getSelectedText(includeLineEndings:Boolean = false):String {
        return nativeGetSelectedText(m_root, includeLineEndings);
    }
    // The character under the point (pixels in the container's space), else
    // the nearest within maxDistance; -1 when none.
    public function hitTestTextNearPos(x:Number, y:Number, maxDistance:Number = 0):Number {
        return nativeHitTest(m_root, x, y, maxDistance);
    }
    // One description per character of the range as drawn: font, colour,
    // height, the glyph matrix, its box corners and whether it is selected;
    // null when the container is gone.
    public function getTextRunInfo(beginIndex:int, endIndex:int):Array {
        return nativeRunInfo(m_root, beginIndex, endIndex - 1);
    }

    // Ranges here are inclusive.
    private native function nativeGetSelected(root:Object, from:int, to:int):Boolean;
    private native function nativeSetSelected(root:Object, from:int, to:int, select:Boolean):void;
    private native function nativeSetSelectColor(root:Object, rgb:uint):void;
    private native function nativeGetText(root:Object, from:int, to:int, includeLineEndings:Boolean):String;
    private native function nativeGetSelectedText(root:Object, includeLineEndings:Boolean):String;
    private native function nativeHitTest(root:Object, x:Number, y:Number, maxDistance:Number):int;
    private native function nativeRunInfo(root:Object, from:int, to:int):Array;
}

}
