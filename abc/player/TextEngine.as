// The text-engine classes: formats, content elements, justifiers, tab
// stops, the text block that makes lines and the lines themselves. The
// checks and the bookkeeping of lines are script; the layout of a line is
// the engine's (tengine_layout), and a line keeps what it returned.
package tevix.text.engine {

import tevix.display.DisplayObject;
import tevix.display.DisplayObjectContainer;
import tevix.display.NativeMenu;
import tevix.display.Sprite;
import tevix.errors.IllegalOperationError;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.events.MouseEvent;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.text.TextSnapshot;
import tevix.utils.Dictionary;

use namespace player_internal;
use namespace AS3;

[native("tengine_layout")]
internal native function engineLayout(key:int, version:int, text:String, runs:Array, params:Array, tabs:Array,
                                      start:int, width:Number, fitSomething:Boolean, out:Array):int;
[native("tengine_release")]
internal native function engineRelease(key:int):void;
[native("tengine_lineDrawing")]
internal native function engineLineDrawing(line:TextLine, fonts:Array, glyphs:Array, clusters:Array, ascent:Number,
                                           descent:Number, width:Number, rotation:int):void;
// A line's clusters (8 values each) and glyphs (7 each), read back from
// what its node keeps.
[native("tengine_lineClusters")]
internal native function engineLineClusters(line:TextLine, out:Array):void;
[native("tengine_lineGlyphs")]
internal native function engineLineGlyphs(line:TextLine, out:Array):void;
[native("tengine_fontMetrics")]
internal native function engineFontMetrics(fontName:String, bold:Boolean, italic:Boolean, embedded:Boolean):Array;
// Whether a listener's code may script the target (asked quietly).
[native("tengine_listenerMayHear")]
internal native function engineListenerMayHear(listener:Function, target:Object):Boolean;
[native("tengine_embeddedFont")]
internal native function engineEmbeddedFont(name:String, bold:Boolean, italic:Boolean):Boolean;
[native("tengine_boundary")]
internal native function engineBoundary(key:int, version:int, text:String, runs:Array, params:Array, tabs:Array,
                                        index:int, kind:int):int;
[native("tengine_mouseButtonDown")]
internal native function engineMouseButtonDown():Boolean;
[native("tengine_deviceFont")]
internal native function engineDeviceFont(name:String, bold:Boolean, italic:Boolean):Boolean;

// The code of an enumeration value: null is error 2007 and a string
// outside the table ArgumentError 2008, both naming the property.
internal function enumCode(value:String, table:Array, name:String):int {
    if (value == null) PlayerGlue.throwError(TypeError, 2007, name);
    var i:int = table.indexOf(value);
    if (i < 0) PlayerGlue.throwError(ArgumentError, 2008, name);
    return i;
}

internal const ROTATIONS:Array = ["rotate0", "rotate270", "rotate180", "rotate90", "auto"];
internal const BASELINES:Array = ["ideographicTop", "ideographicCenter", "ideographicBottom", "roman", "ascent",
                                  "descent", "useDominantBaseline"];

public final class FontLookup {
    public static const DEVICE:String = "device";
    public static const EMBEDDED_CFF:String = "embeddedCFF";
}
public final class FontPosture {
    public static const NORMAL:String = "normal";
    public static const ITALIC:String = "italic";
}
public final class FontWeight {
    public static const NORMAL:String = "normal";
    public static const BOLD:String = "bold";
}
public final class RenderingMode {
    public static const CFF:String = "cff";
    public static const NORMAL:String = "normal";
}
public final class CFFHinting {
    public static const NONE:String = "none";
    public static const HORIZONTAL_STEM:String = "horizontalStem";
}
public final class BreakOpportunity {
    public static const AUTO:String = "auto";
    public static const NONE:String = "none";
    public static const ANY:String = "any";
    public static const ALL:String = "all";
}
public final class DigitCase {
    public static const DEFAULT:String = "default";
    public static const LINING:String = "lining";
    public static const OLD_STYLE:String = "oldStyle";
}
public final class DigitWidth {
    public static const DEFAULT:String = "default";
    public static const PROPORTIONAL:String = "proportional";
    public static const TABULAR:String = "tabular";
}
public final class Kerning {
    public static const OFF:String = "off";
    public static const ON:String = "on";
    public static const AUTO:String = "auto";
}
public final class LigatureLevel {
    public static const NONE:String = "none";
    public static const MINIMUM:String = "minimum";
    public static const COMMON:String = "common";
    public static const UNCOMMON:String = "uncommon";
    public static const EXOTIC:String = "exotic";
}
public final class TextBaseline {
    public static const IDEOGRAPHIC_TOP:String = "ideographicTop";
    public static const IDEOGRAPHIC_CENTER:String = "ideographicCenter";
    public static const IDEOGRAPHIC_BOTTOM:String = "ideographicBottom";
    public static const ROMAN:String = "roman";
    public static const ASCENT:String = "ascent";
    public static const DESCENT:String = "descent";
    public static const USE_DOMINANT_BASELINE:String = "useDominantBaseline";
}
public final class TextRotation {
    public static const ROTATE_0:String = "rotate0";
    public static const ROTATE_90:String = "rotate90";
    public static const ROTATE_180:String = "rotate180";
    public static const ROTATE_270:String = "rotate270";
    public static const AUTO:String = "auto";
}
public final class TypographicCase {
    public static const DEFAULT:String = "default";
    public static const TITLE:String = "title";
    public static const CAPS:String = "caps";
    public static const SMALL_CAPS:String = "smallCaps";
    public static const UPPERCASE:String = "uppercase";
    public static const LOWERCASE:String = "lowercase";
    public static const CAPS_AND_SMALL_CAPS:String = "capsAndSmallCaps";
}
public final class LineJustification {
    public static const UNJUSTIFIED:String = "unjustified";
    public static const ALL_BUT_LAST:String = "allButLast";
    public static const ALL_INCLUDING_LAST:String = "allIncludingLast";
    public static const ALL_BUT_MANDATORY_BREAK:String = "allButMandatoryBreak";
}
public final class JustificationStyle {
    public static const PUSH_IN_KINSOKU:String = "pushInKinsoku";
    public static const PUSH_OUT_ONLY:String = "pushOutOnly";
    public static const PRIORITIZE_LEAST_ADJUSTMENT:String = "prioritizeLeastAdjustment";
}
public final class TabAlignment {
    public static const START:String = "start";
    public static const CENTER:String = "center";
    public static const END:String = "end";
    public static const DECIMAL:String = "decimal";
}
public final class TextLineValidity {
    public static const VALID:String = "valid";
    public static const POSSIBLY_INVALID:String = "possiblyInvalid";
    public static const INVALID:String = "invalid";
    public static const STATIC:String = "static";
}
public final class TextLineCreationResult {
    public static const SUCCESS:String = "success";
    public static const EMERGENCY:String = "emergency";
    public static const COMPLETE:String = "complete";
    public static const INSUFFICIENT_WIDTH:String = "insufficientWidth";
}

public final class FontDescription {
    private static const RENDERING:Array = ["cff", "normal"];
    private static const LOOKUP:Array = ["device", "embeddedCFF"];
    private static const POSTURE:Array = ["normal", "italic"];
    private static const WEIGHT:Array = ["normal", "bold"];
    private static const HINTING:Array = ["none", "horizontalStem"];
    internal var m_rendering:int = 0;
    internal var m_lookup:int = 0;
    internal var m_name:String = "_serif";
    internal var m_posture:int = 0;
    internal var m_weight:int = 0;
    internal var m_hinting:int = 1;
    internal var m_locked:Boolean = false;

    public function FontDescription(fontName:String = "_serif", fontWeight:String = "normal",
                                    fontPosture:String = "normal", fontLookup:String = "device",
                                    renderingMode:String = "cff", cffHinting:String = "horizontalStem") {
        this.fontName = fontName;
        this.fontWeight = fontWeight;
        this.fontPosture = fontPosture;
        this.fontLookup = fontLookup;
        this.renderingMode = renderingMode;
        this.cffHinting = cffHinting;
    }
    private function check():void {
        if (m_locked) PlayerGlue.throwError(IllegalOperationError, 2185);
    }
    public function get renderingMode():String { return RENDERING[m_rendering]; }
    public function set renderingMode(v:String):void { check(); m_rendering = enumCode(v, RENDERING, "renderingMode"); }
    public function get fontLookup():String { return LOOKUP[m_lookup]; }
    public function set fontLookup(v:String):void { check(); m_lookup = enumCode(v, LOOKUP, "fontLookup"); }
    public function get fontPosture():String { return POSTURE[m_posture]; }
    public function set fontPosture(v:String):void { check(); m_posture = enumCode(v, POSTURE, "fontPosture"); }
    public function get fontWeight():String { return WEIGHT[m_weight]; }
    public function set fontWeight(v:String):void { check(); m_weight = enumCode(v, WEIGHT, "fontWeight"); }
    public function get cffHinting():String { return HINTING[m_hinting]; }
    public function set cffHinting(v:String):void { check(); m_hinting = enumCode(v, HINTING, "cffHinting"); }
    public function get fontName():String { return m_name; }
    public function set fontName(v:String):void {
        check();
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "fontName");
        m_name = v;
    }
    public function get locked():Boolean { return m_locked; }
    public function set locked(v:Boolean):void { check(); m_locked = v; }
    public function clone():FontDescription {
        return new FontDescription(fontName, fontWeight, fontPosture, fontLookup, renderingMode, cffHinting);
    }
    private static function checkStyle(fontWeight:String, fontPosture:String):void {
        if (fontWeight == null) PlayerGlue.throwError(TypeError, 2007, "fontWeight");
        if (fontPosture == null) PlayerGlue.throwError(TypeError, 2007, "fontPosture");
        if (fontWeight != "bold" && fontWeight != "normal") PlayerGlue.throwError(ArgumentError, 2008, "fontWeight");
        if (fontPosture != "italic" && fontPosture != "normal") PlayerGlue.throwError(ArgumentError, 2008, "fontPosture");
    }
    // Whether the running movie embeds a DefineFont4 font of the name and
    // style (the name whole, no list).
    public static function isFontCompatible(fontName:String, fontWeight:String, fontPosture:String):Boolean {
        if (fontName == null || fontName.length == 0) return false;
        checkStyle(fontWeight, fontPosture);
        return engineEmbeddedFont(fontName, fontWeight == "bold", fontPosture == "italic");
    }
    public static function isDeviceFontCompatible(fontName:String, fontWeight:String, fontPosture:String):Boolean {
        if (fontName == null) PlayerGlue.throwError(TypeError, 2007, "fontName");
        checkStyle(fontWeight, fontPosture);
        return engineDeviceFont(fontName, fontWeight == "bold", fontPosture == "italic");
    }
}

public final class ElementFormat {
    private static const DOMINANT:Array = ["ideographicTop", "ideographicCenter", "ideographicBottom", "roman",
                                           "ascent", "descent"];
    private static const BREAKS:Array = ["auto", "none", "any", "all"];
    private static const DIGIT_CASE:Array = ["default", "lining", "oldStyle"];
    private static const DIGIT_WIDTH:Array = ["default", "proportional", "tabular"];
    private static const LIGATURES:Array = ["none", "minimum", "common", "uncommon", "exotic"];
    private static const KERNING:Array = ["off", "on", "auto"];
    private static const CASES:Array = ["default", "title", "caps", "smallCaps", "uppercase", "lowercase",
                                        "capsAndSmallCaps"];
    internal var m_alignment:int = 6;
    internal var m_alpha:Number = 1;
    internal var m_shift:Number = 0;
    internal var m_color:uint = 0;
    internal var m_dominant:int = 3;
    internal var m_font:FontDescription;
    internal var m_size:Number = 12;
    internal var m_locale:String = "en";
    internal var m_trackingRight:Number = 0;
    internal var m_trackingLeft:Number = 0;
    internal var m_case:int = 0;
    internal var m_break:int = 0;
    internal var m_digitCase:int = 0;
    internal var m_digitWidth:int = 0;
    internal var m_ligature:int = 2;
    internal var m_kerning:int = 1;
    internal var m_rotation:int = 4;
    internal var m_locked:Boolean = false;

    public function ElementFormat(fontDescription:FontDescription = null, fontSize:Number = 12, color:uint = 0,
                                  alpha:Number = 1, textRotation:String = "auto", dominantBaseline:String = "roman",
                                  alignmentBaseline:String = "useDominantBaseline", baselineShift:Number = 0,
                                  kerning:String = "on", trackingRight:Number = 0, trackingLeft:Number = 0,
                                  locale:String = "en", breakOpportunity:String = "auto",
                                  digitCase:String = "default", digitWidth:String = "default",
                                  ligatureLevel:String = "common", typographicCase:String = "default") {
        this.fontDescription = fontDescription != null ? fontDescription : new FontDescription();
        this.fontSize = fontSize;
        this.color = color;
        this.alpha = alpha;
        this.textRotation = textRotation;
        this.dominantBaseline = dominantBaseline;
        this.alignmentBaseline = alignmentBaseline;
        this.baselineShift = baselineShift;
        this.kerning = kerning;
        this.trackingRight = trackingRight;
        this.trackingLeft = trackingLeft;
        this.locale = locale;
        this.breakOpportunity = breakOpportunity;
        this.digitCase = digitCase;
        this.digitWidth = digitWidth;
        this.ligatureLevel = ligatureLevel;
        this.typographicCase = typographicCase;
    }
    private function check():void {
        if (m_locked) PlayerGlue.throwError(IllegalOperationError, 2184);
    }
    public function get alignmentBaseline():String { return BASELINES[m_alignment]; }
    public function set alignmentBaseline(v:String):void { check(); m_alignment = enumCode(v, BASELINES, "alignmentBaseline"); }
    public function get dominantBaseline():String { return DOMINANT[m_dominant]; }
    public function set dominantBaseline(v:String):void { check(); m_dominant = enumCode(v, DOMINANT, "dominantBaseline"); }
    public function get breakOpportunity():String { return BREAKS[m_break]; }
    public function set breakOpportunity(v:String):void { check(); m_break = enumCode(v, BREAKS, "breakOpportunity"); }
    public function get digitCase():String { return DIGIT_CASE[m_digitCase]; }
    public function set digitCase(v:String):void { check(); m_digitCase = enumCode(v, DIGIT_CASE, "digitCase"); }
    public function get digitWidth():String { return DIGIT_WIDTH[m_digitWidth]; }
    public function set digitWidth(v:String):void { check(); m_digitWidth = enumCode(v, DIGIT_WIDTH, "digitWidth"); }
    public function get ligatureLevel():String { return LIGATURES[m_ligature]; }
    public function set ligatureLevel(v:String):void { check(); m_ligature = enumCode(v, LIGATURES, "ligatureLevel"); }
    public function get kerning():String { return KERNING[m_kerning]; }
    public function set kerning(v:String):void { check(); m_kerning = enumCode(v, KERNING, "kerning"); }
    public function get textRotation():String { return ROTATIONS[m_rotation]; }
    public function set textRotation(v:String):void { check(); m_rotation = enumCode(v, ROTATIONS, "textRotation"); }
    public function get typographicCase():String { return CASES[m_case]; }
    public function set typographicCase(v:String):void { check(); m_case = enumCode(v, CASES, "typographicCase"); }
    public function get alpha():Number { return m_alpha; }
    public function set alpha(v:Number):void {
        check();
        m_alpha = isNaN(v) || v < 0 ? 0 : (v > 1 ? 1 : v);
    }
    public function get baselineShift():Number { return m_shift; }
    public function set baselineShift(v:Number):void { check(); m_shift = v; }
    public function get color():uint { return m_color; }
    public function set color(v:uint):void { check(); m_color = v; }
    public function get fontDescription():FontDescription { return m_font; }
    public function set fontDescription(v:FontDescription):void {
        check();
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "fontDescription");
        m_font = v;
        if (!v.m_locked) v.m_locked = true;
    }
    public function get fontSize():Number { return m_size; }
    public function set fontSize(v:Number):void {
        check();
        if (v < 0) PlayerGlue.throwError(ArgumentError, 2004);
        m_size = isNaN(v) ? 0 : v;
    }
    public function get locale():String { return m_locale; }
    public function set locale(v:String):void {
        check();
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "locale");
        m_locale = v;
    }
    public function get trackingRight():Number { return m_trackingRight; }
    public function set trackingRight(v:Number):void { check(); m_trackingRight = isNaN(v) ? 0 : v; }
    public function get trackingLeft():Number { return m_trackingLeft; }
    public function set trackingLeft(v:Number):void { check(); m_trackingLeft = isNaN(v) ? 0 : v; }
    public function get locked():Boolean { return m_locked; }
    public function set locked(v:Boolean):void { check(); m_locked = v; }
    public function getFontMetrics():FontMetrics {
        var m:Array = engineFontMetrics(m_font.m_name, m_font.m_weight == 1, m_font.m_posture == 1,
                                        m_font.m_lookup == 1);
        if (m == null) PlayerGlue.throwError(Error, 2161);
        var u:Number = m[0];
        var s:Number = m_size / u;
        var box:Rectangle = new Rectangle(m[5] * s, -m[8] * s, (m[7] - m[5]) * s, (m[8] - m[6]) * s);
        return new FontMetrics(box, -m[1] * s, m[2] * s, -m[3] * s, m[4] * s, m[10] / u, m[9] / u, -m[12] / u,
                               m[11] / u, m[13] * s);
    }
    public function clone():ElementFormat {
        return new ElementFormat(m_font.clone(), fontSize, color, alpha, textRotation, dominantBaseline,
                                 alignmentBaseline, baselineShift, kerning, trackingRight, trackingLeft, locale,
                                 breakOpportunity, digitCase, digitWidth, ligatureLevel, typographicCase);
    }
}

public final class FontMetrics {
    public var emBox:Rectangle;
    public var strikethroughOffset:Number;
    public var strikethroughThickness:Number;
    public var underlineOffset:Number;
    public var underlineThickness:Number;
    public var subscriptOffset:Number;
    public var subscriptScale:Number;
    public var superscriptOffset:Number;
    public var superscriptScale:Number;
    public var lineGap:Number;
    public function FontMetrics(emBox:Rectangle, strikethroughOffset:Number, strikethroughThickness:Number,
                                underlineOffset:Number, underlineThickness:Number, subscriptOffset:Number,
                                subscriptScale:Number, superscriptOffset:Number, superscriptScale:Number,
                                lineGap:Number = 0.0) {
        this.emBox = emBox;
        this.strikethroughOffset = strikethroughOffset;
        this.strikethroughThickness = strikethroughThickness;
        this.underlineOffset = underlineOffset;
        this.underlineThickness = underlineThickness;
        this.subscriptOffset = subscriptOffset;
        this.subscriptScale = subscriptScale;
        this.superscriptOffset = superscriptOffset;
        this.superscriptScale = superscriptScale;
        this.lineGap = lineGap;
    }
}

public class ContentElement {
    public static const GRAPHIC_ELEMENT:uint = 65007;
    internal var m_block:TextBlock = null;
    internal var m_format:ElementFormat = null;
    internal var m_mirror:EventDispatcher = null;
    internal var m_group:GroupElement = null;
    internal var m_rotation:int = 0;
    public var userData:*;

    public function ContentElement(elementFormat:ElementFormat = null, eventMirror:EventDispatcher = null,
                                   textRotation:String = "rotate0") {
        if (Object(this).constructor === ContentElement)
            PlayerGlue.throwError(ArgumentError, 2012, "ContentElement");
        this.elementFormat = elementFormat;
        this.eventMirror = eventMirror;
        this.textRotation = textRotation;
    }
    public function get textBlock():TextBlock { return m_block; }
    public function get groupElement():GroupElement { return m_group; }
    public function get eventMirror():EventDispatcher { return m_mirror; }
    public function set eventMirror(v:EventDispatcher):void {
        // The block looks for mirrors when it prepares its paragraph.
        m_mirror = v;
    }
    public function get elementFormat():ElementFormat { return m_format; }
    public function set elementFormat(v:ElementFormat):void {
        changed();
        m_format = v;
        if (v != null && !v.m_locked) v.m_locked = true;
    }
    public function get rawText():String { return null; }
    public function get text():String { return null; }
    // Only a text element's text can be set.
    public function set text(v:String):void {}
    internal function get rawLength():int { return 0; }
    internal function setBlock(b:TextBlock):void { m_block = b; }
    // Every change of the text or its format makes the block's lines invalid.
    // Only the lines from the one holding the element on are touched.
    internal function changed():void {
        if (m_block == null) return;
        var n:int = rawLength;
        if (n != 0) m_block.invalidateRange(textBlockBeginIndex, n, true);
    }
    public function get textBlockBeginIndex():int {
        var base:int = 0;
        var e:ContentElement = this;
        while (e.m_group != null) {
            var g:GroupElement = e.m_group;
            for (var i:int = 0; i < g.m_elements.length; i++) {
                var sibling:ContentElement = g.m_elements[i];
                if (sibling === e) break;
                if (sibling != null) base += sibling.rawLength;
            }
            e = g;
        }
        return e.m_block != null ? base : -1;
    }
    public function get textRotation():String { return ROTATIONS[m_rotation]; }
    public function set textRotation(v:String):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "textRotation");
        for (var g:GroupElement = m_group; g != null; g = g.m_group)
            if (g.m_rotation != 0) PlayerGlue.throwError(ArgumentError, 2004);
        if (this is GroupElement && GroupElement(this).rotatedTextBelow()) PlayerGlue.throwError(ArgumentError, 2004);
        var code:int = ROTATIONS.indexOf(v);
        if (code < 0 || code > 3) PlayerGlue.throwError(ArgumentError, 2008, "textRotation");
        m_rotation = code;
        changed();
    }
}

public final class TextElement extends ContentElement {
    internal var m_text:String = null;
    public function TextElement(text:String = null, elementFormat:ElementFormat = null,
                                eventMirror:EventDispatcher = null, textRotation:String = "rotate0") {
        super(elementFormat, eventMirror, textRotation);
        this.text = text;
    }
    override public function get rawText():String { return m_text; }
    override public function get text():String { return m_text; }
    override public function set text(v:String):void {
        m_text = v;
        if (m_block != null) m_block.invalidateFrom(textBlockBeginIndex);
    }
    override internal function get rawLength():int { return m_text == null ? 0 : m_text.length; }
    public function replaceText(beginIndex:int, endIndex:int, newText:String):void {
        if (m_text == null) {
            if (beginIndex == 0 && endIndex == 0) { text = newText; return; }
            PlayerGlue.throwError(RangeError, 2006);
        }
        if (beginIndex == endIndex && (newText == null || newText.length == 0)) return;
        var n:int = m_text.length;
        if (beginIndex < 0 || endIndex < 0 || beginIndex > n || endIndex > n || beginIndex > endIndex)
            PlayerGlue.throwError(RangeError, 2006);
        m_text = m_text.substring(0, beginIndex) + (newText != null ? newText : "") + m_text.substring(endIndex);
        if (m_block != null) m_block.invalidateFrom(textBlockBeginIndex + beginIndex);
    }
}

public final class GraphicElement extends ContentElement {
    internal var m_graphic:DisplayObject = null;
    internal var m_sprite:Sprite = new Sprite();
    internal var m_width:Number = 15;
    internal var m_height:Number = 15;
    public function GraphicElement(graphic:DisplayObject = null, elementWidth:Number = 15, elementHeight:Number = 15,
                                   elementFormat:ElementFormat = null, eventMirror:EventDispatcher = null,
                                   textRotation:String = "rotate0") {
        super(elementFormat, eventMirror, textRotation);
        this.elementWidth = elementWidth;
        this.elementHeight = elementHeight;
        this.graphic = graphic;
    }
    override public function get rawText():String { return String.fromCharCode(0xFDEF); }
    override public function get text():String { return ""; }
    override internal function get rawLength():int { return 1; }
    public function get graphic():DisplayObject { return m_graphic; }
    public function set graphic(v:DisplayObject):void {
        if (m_graphic != null && m_sprite.numChildren > 0) m_sprite.removeChild(m_graphic);
        m_graphic = v;
        if (v != null) m_sprite.addChild(v);
    }
    public function get elementWidth():Number { return m_width; }
    public function set elementWidth(v:Number):void { m_width = v; changed(); }
    public function get elementHeight():Number { return m_height; }
    public function set elementHeight(v:Number):void { m_height = v; changed(); }
}

public final class GroupElement extends ContentElement {
    internal var m_elements:Vector.<ContentElement> = null;
    public function GroupElement(elements:Vector.<ContentElement> = null, elementFormat:ElementFormat = null,
                                 eventMirror:EventDispatcher = null, textRotation:String = "rotate0") {
        super(elementFormat, eventMirror, textRotation);
        setElements(elements);
    }
    // The leaves below the group in order, walked without recursion:
    // content may nest groups deeper than the script stack.
    private function leaves(raw:Boolean):String {
        if (m_elements == null) return null;
        var s:String = "";
        var todo:Array = [];
        for (var i:int = m_elements.length - 1; i >= 0; i--) todo.push(m_elements[i]);
        while (todo.length > 0) {
            var e:ContentElement = todo.pop();
            var g:GroupElement = e as GroupElement;
            if (g != null) {
                if (g.m_elements != null)
                    for (var j:int = g.m_elements.length - 1; j >= 0; j--) todo.push(g.m_elements[j]);
                continue;
            }
            var t:String = e == null ? null : (raw ? e.rawText : e.text);
            if (t != null) s += t;
        }
        return s;
    }
    override internal function get rawLength():int {
        var t:String = leaves(true);
        return t == null ? 0 : t.length;
    }
    override public function get rawText():String { return leaves(true); }
    override public function get text():String { return leaves(false); }
    override internal function setBlock(b:TextBlock):void {
        // Iterative: content may nest groups deeper than the stack.
        var todo:Array = [this];
        while (todo.length > 0) {
            var e:ContentElement = todo.pop();
            // A subtree shares one block: one already in b is done.
            if (e.m_block === b) continue;
            e.m_block = b;
            var g:GroupElement = e as GroupElement;
            if (g != null && g.m_elements != null)
                for (var i:int = 0; i < g.m_elements.length; i++) if (g.m_elements[i] != null) todo.push(g.m_elements[i]);
        }
    }
    internal function rotatedTextBelow():Boolean {
        var todo:Array = [this];
        while (todo.length > 0) {
            var g:GroupElement = todo.pop();
            if (g.m_elements == null) continue;
            for (var i:int = 0; i < g.m_elements.length; i++) {
                var e:ContentElement = g.m_elements[i];
                if (e is TextElement && e.m_rotation != 0) return true;
                if (e is GroupElement) todo.push(e);
            }
        }
        return false;
    }
    private function rotatedAbove():Boolean {
        for (var g:GroupElement = this; g != null; g = g.m_group) if (g.m_rotation != 0) return true;
        return false;
    }
    private function validate(v:Vector.<ContentElement>):void {
        if (v == null) return;
        var rotated:Boolean = rotatedAbove();
        var seen:Dictionary = new Dictionary();
        for (var i:int = 0; i < v.length; i++) {
            var e:ContentElement = v[i];
            if (e == null || e === this || !(e is TextElement || e is GraphicElement || e is GroupElement) ||
                e.m_group != null || (e.m_block != null && e.m_block.content === e) || seen[e])
                PlayerGlue.throwError(ArgumentError, 2004);
            seen[e] = true;
            if (rotated && ((e is TextElement && e.m_rotation != 0) ||
                            (e is GroupElement && GroupElement(e).rotatedTextBelow())))
                PlayerGlue.throwError(ArgumentError, 2004);
        }
    }
    public function get elementCount():int { return m_elements == null ? 0 : m_elements.length; }
    public function getElementAt(index:int):ContentElement {
        if (m_elements == null || index < 0 || index >= m_elements.length) PlayerGlue.throwError(RangeError, 2006);
        return m_elements[index];
    }
    public function getElementIndex(element:ContentElement):int {
        for (var i:int = 0; i < elementCount; i++) if (getElementAt(i) === element) return i;
        return -1;
    }
    public function setElements(value:Vector.<ContentElement>):void {
        validate(value);
        if (m_elements != null)
            for (var i:int = 0; i < m_elements.length; i++)
                if (m_elements[i] != null) { m_elements[i].m_group = null; m_elements[i].setBlock(null); }
        m_elements = null;
        if (value != null && value.length > 0) {
            m_elements = new Vector.<ContentElement>();
            for (var j:int = 0; j < value.length; j++) {
                m_elements.push(value[j]);
                value[j].m_group = this;
                value[j].setBlock(m_block);
            }
        }
        if (m_block != null) m_block.invalidateFrom(textBlockBeginIndex);
    }
    public function replaceElements(beginIndex:int, endIndex:int, newElements:Vector.<ContentElement>):Vector.<ContentElement> {
        validate(newElements);
        return replaceRange(beginIndex, endIndex, newElements, true, true);
    }
    // The elements in [beginIndex, endIndex) give way to newElements (already
    // checked); the removed ones are returned. Regrouping keeps the text as
    // it is and leaves the lines alone; without detaching, the removed
    // elements keep their block.
    private function replaceRange(beginIndex:int, endIndex:int, newElements:Vector.<ContentElement>,
                                  invalidate:Boolean, detachRemoved:Boolean):Vector.<ContentElement> {
        if (m_elements == null) {
            if (beginIndex == 0 && endIndex == 0) { setElements(newElements); return null; }
            PlayerGlue.throwError(RangeError, 2006);
        }
        if (beginIndex == endIndex && (newElements == null || newElements.length == 0)) return null;
        var n:int = m_elements.length;
        if (beginIndex < 0 || endIndex < 0 || beginIndex > n || endIndex > n || beginIndex > endIndex)
            PlayerGlue.throwError(RangeError, 2006);
        var removed:Vector.<ContentElement> = new Vector.<ContentElement>();
        var i:int;
        var at:int = m_block != null ? textBlockBeginIndex : 0;
        for (i = 0; i < beginIndex; i++) if (m_elements[i] != null) at += m_elements[i].rawLength;
        for (i = beginIndex; i < endIndex; i++) {
            removed.push(m_elements[i]);
            if (detachRemoved && m_elements[i] != null) { m_elements[i].m_group = null; m_elements[i].setBlock(null); }
        }
        var rest:Vector.<ContentElement> = m_elements.slice(endIndex);
        m_elements.length = beginIndex;
        if (newElements != null)
            for (i = 0; i < newElements.length; i++) {
                newElements[i].m_group = this;
                newElements[i].setBlock(m_block);
                m_elements.push(newElements[i]);
            }
        for (i = 0; i < rest.length; i++) m_elements.push(rest[i]);
        if (invalidate && m_block != null) m_block.invalidateFrom(at);
        return removed;
    }
    // The elements in [beginIndex, endIndex) move into a new group that
    // takes their place; an empty range inserts an empty group.
    public function groupElements(beginIndex:int, endIndex:int):GroupElement {
        var n:int = elementCount;
        if (m_elements == null || endIndex < beginIndex || beginIndex >= n || beginIndex < 0 || endIndex > n ||
            endIndex < 0)
            PlayerGlue.throwError(RangeError, 2006);
        var moved:Vector.<ContentElement> = new Vector.<ContentElement>();
        for (var i:int = beginIndex; i < endIndex; i++) {
            moved.push(m_elements[i]);
            m_elements[i].m_group = null;
        }
        var group:GroupElement = new GroupElement(moved);
        replaceRange(beginIndex, endIndex, new <ContentElement>[group], false, false);
        return group;
    }
    // The group at groupIndex gives way to its elements; an empty group
    // stays where it is.
    public function ungroupElements(groupIndex:int):void {
        if (m_elements == null || groupIndex < 0 || groupIndex >= m_elements.length)
            PlayerGlue.throwError(RangeError, 2006);
        var group:GroupElement = m_elements[groupIndex] as GroupElement;
        if (group == null) PlayerGlue.throwError(ArgumentError, 2004);
        if (group.elementCount == 0) return;
        // The elements leave the group they were in: an element is in one
        // group at a time.
        var inner:Vector.<ContentElement> = group.m_elements;
        group.m_elements = null;
        for (var i:int = 0; i < inner.length; i++) inner[i].m_group = null;
        replaceRange(groupIndex, groupIndex + 1, inner, false, true);
    }
    // The text elements in [beginIndex, endIndex) become the first of them,
    // holding their texts in order.
    public function mergeTextElements(beginIndex:int, endIndex:int):TextElement {
        var n:int = elementCount;
        if (m_elements == null || beginIndex >= n || beginIndex < 0 || endIndex > n || endIndex < 0 ||
            beginIndex > endIndex)
            PlayerGlue.throwError(RangeError, 2006);
        var first:TextElement = m_elements[beginIndex] as TextElement;
        if (first == null) PlayerGlue.throwError(ArgumentError, 2004);
        if (beginIndex == endIndex) return first;
        var joined:String = "";
        for (var i:int = beginIndex; i < endIndex; i++) {
            var t:TextElement = m_elements[i] as TextElement;
            if (t == null) PlayerGlue.throwError(ArgumentError, 2004);
            if (t.m_text != null) joined += t.m_text;
        }
        if (endIndex - beginIndex > 1) replaceRange(beginIndex + 1, endIndex, null, false, true);
        first.text = joined;
        return first;
    }
    // The text element at elementIndex keeps text[splitIndex, length); a new
    // element of the same format holding the part before it comes first.
    public function splitTextElement(elementIndex:int, splitIndex:int):TextElement {
        if (m_elements == null || elementIndex < 0 || elementIndex >= m_elements.length)
            PlayerGlue.throwError(RangeError, 2006);
        var t:TextElement = m_elements[elementIndex] as TextElement;
        if (t == null) PlayerGlue.throwError(ArgumentError, 2004);
        if (t.m_text == null || splitIndex < 0 || splitIndex >= t.m_text.length) PlayerGlue.throwError(RangeError, 2006);
        var head:TextElement = new TextElement(t.m_text.substring(0, splitIndex), t.m_format);
        t.m_text = t.m_text.substring(splitIndex);
        replaceRange(elementIndex, elementIndex, new <ContentElement>[head], false, true);
        return t;
    }
    public function getElementAtCharIndex(charIndex:int):ContentElement {
        if (m_elements == null || charIndex < 0) PlayerGlue.throwError(RangeError, 2006);
        var sum:int = 0;
        for (var i:int = 0; i < m_elements.length; i++) {
            if (m_elements[i] != null) sum += m_elements[i].rawLength;
            if (sum > charIndex) return m_elements[i];
        }
        PlayerGlue.throwError(RangeError, 2006);
        return null;
    }
}

public class TextJustifier {
    private static const JUSTIFICATION:Array = ["unjustified", "allButLast", "allIncludingLast", "allButMandatoryBreak"];
    internal var m_locale:String;
    internal var m_justification:int = 0;
    public function TextJustifier(locale:String, lineJustification:String) {
        if (Object(this).constructor === TextJustifier) PlayerGlue.throwError(ArgumentError, 2012, "TextJustifier");
        setLocale(locale);
        this.lineJustification = lineJustification;
    }
    private function setLocale(v:String):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "locale");
        if (v.length <= 1) PlayerGlue.throwError(ArgumentError, 2004);
        m_locale = v;
    }
    public function get locale():String { return m_locale; }
    public function get lineJustification():String { return JUSTIFICATION[m_justification]; }
    public function set lineJustification(v:String):void { m_justification = enumCode(v, JUSTIFICATION, "lineJustification"); }
    public function clone():TextJustifier { return null; }
    public static function getJustifierForLocale(locale:String):TextJustifier {
        if (locale == null || locale.length < 2) PlayerGlue.throwError(ArgumentError, 2004);
        var lang:String = locale.substr(0, 2);
        if (lang == "zh" || lang == "ja" || lang == "ko") return new EastAsianJustifier(locale);
        return new SpaceJustifier(locale);
    }
    internal function engineParams(level:int, nonLinear:Boolean):Array { return null; }
}

public final class SpaceJustifier extends TextJustifier {
    internal var m_letterSpacing:Boolean = false;
    internal var m_min:Number = 0.5;
    internal var m_opt:Number = 1.0;
    internal var m_max:Number = 1.5;
    public function SpaceJustifier(locale:String = "en", lineJustification:String = "unjustified",
                                   letterSpacing:Boolean = false) {
        super(locale, lineJustification);
        this.letterSpacing = letterSpacing;
    }
    public function get letterSpacing():Boolean { return m_letterSpacing; }
    public function set letterSpacing(v:Boolean):void { m_letterSpacing = v; }
    public function get minimumSpacing():Number { return m_min; }
    public function set minimumSpacing(v:Number):void {
        if (v < 0 || v > m_opt) PlayerGlue.throwError(ArgumentError, 2004);
        m_min = v;
    }
    public function get optimumSpacing():Number { return m_opt; }
    public function set optimumSpacing(v:Number):void {
        if (v < m_min || v > m_max) PlayerGlue.throwError(ArgumentError, 2004);
        m_opt = v;
    }
    public function get maximumSpacing():Number { return m_max; }
    public function set maximumSpacing(v:Number):void {
        if (v < m_opt) PlayerGlue.throwError(ArgumentError, 2004);
        m_max = v;
    }
    override public function clone():TextJustifier {
        var j:SpaceJustifier = new SpaceJustifier(locale, lineJustification, letterSpacing);
        j.m_min = m_min;
        j.m_opt = m_opt;
        j.m_max = m_max;
        return j;
    }
    override internal function engineParams(level:int, nonLinear:Boolean):Array {
        return [level, 0, m_locale, m_justification, m_letterSpacing ? 1 : 0, m_min, m_opt, m_max, 0, 0,
                nonLinear ? 1 : 0];
    }
}

public final class EastAsianJustifier extends TextJustifier {
    private static const STYLES:Array = ["pushInKinsoku", "pushOutOnly", "prioritizeLeastAdjustment"];
    internal var m_style:int = 0;
    internal var m_compose:Boolean = false;
    public function EastAsianJustifier(locale:String = "ja", lineJustification:String = "allButLast",
                                       justificationStyle:String = "pushInKinsoku") {
        super(locale, lineJustification);
        this.justificationStyle = justificationStyle;
    }
    public function get justificationStyle():String { return STYLES[m_style]; }
    public function set justificationStyle(v:String):void { m_style = enumCode(v, STYLES, "justificationStyle"); }
    public function get composeTrailingIdeographicSpaces():Boolean { return m_compose; }
    public function set composeTrailingIdeographicSpaces(v:Boolean):void { m_compose = v; }
    override public function clone():TextJustifier {
        var j:EastAsianJustifier = new EastAsianJustifier(locale, lineJustification, justificationStyle);
        j.m_compose = m_compose;
        return j;
    }
    override internal function engineParams(level:int, nonLinear:Boolean):Array {
        return [level, 1, m_locale, m_justification, 0, 0, 0, 0, m_style, m_compose ? 1 : 0, nonLinear ? 1 : 0];
    }
}

public final class TabStop {
    private static const ALIGNMENTS:Array = ["start", "center", "end", "decimal"];
    internal var m_alignment:int = 0;
    internal var m_position:Number = 0;
    internal var m_token:String = "";
    public function TabStop(alignment:String = "start", position:Number = 0, decimalAlignmentToken:String = "") {
        this.alignment = alignment;
        this.position = position;
        this.decimalAlignmentToken = decimalAlignmentToken;
    }
    public function get alignment():String { return ALIGNMENTS[m_alignment]; }
    public function set alignment(v:String):void { m_alignment = enumCode(v, ALIGNMENTS, "alignment"); }
    public function get position():Number { return m_position; }
    public function set position(v:Number):void {
        if (v < 0) PlayerGlue.throwError(ArgumentError, 2004);
        m_position = v;
    }
    public function get decimalAlignmentToken():String { return m_token; }
    public function set decimalAlignmentToken(v:String):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "decimalAlignmentToken");
        m_token = v;
    }
}

public final class TextBlock {
    private static var s_nextKey:int = 1;
    internal var m_key:int;
    internal var m_version:int = 0;
    internal var m_content:ContentElement = null;
    internal var m_justifier:TextJustifier = null;
    internal var m_tabs:Vector.<TabStop> = null;
    internal var m_rotation:int = 0;
    internal var m_baselineZero:int = 3;
    internal var m_bidiLevel:int = 0;
    internal var m_nonLinear:Boolean = true;
    internal var m_baselineFont:FontDescription = null;
    internal var m_baselineSize:Number = 12;
    internal var m_first:TextLine = null;
    internal var m_last:TextLine = null;
    internal var m_result:String = null;
    internal var m_prepared:Boolean = false;
    internal var m_firstInvalid:TextLine = null;
    internal var m_firstInvalidDirty:Boolean = false;
    // An element named an event mirror when the paragraph was prepared:
    // lines get mirror regions from then on (the flag stays set).
    internal var m_hasMirrors:Boolean = false;
    internal var m_text:String = null;
    internal var m_runs:Array = null;
    internal var m_graphicOfRun:Array = null; // the graphic element of each run, or null
    // The element of each run and the run's range of the text.
    internal var m_runElements:Array = [];
    internal var m_runStarts:Array = [];
    internal var m_runEnds:Array = [];
    public var userData:*;

    public function TextBlock(content:ContentElement = null, tabStops:Vector.<TabStop> = null,
                              textJustifier:TextJustifier = null, lineRotation:String = "rotate0",
                              baselineZero:String = "roman", bidiLevel:int = 0,
                              applyNonLinearFontScaling:Boolean = true, baselineFontDescription:FontDescription = null,
                              baselineFontSize:Number = 12) {
        m_key = s_nextKey++;
        if (content != null) this.content = content;
        if (tabStops != null) this.tabStops = tabStops;
        this.textJustifier = textJustifier != null ? textJustifier : TextJustifier.getJustifierForLocale("en");
        this.lineRotation = lineRotation;
        if (baselineZero != null && baselineZero.length > 0) this.baselineZero = baselineZero;
        this.bidiLevel = bidiLevel;
        this.applyNonLinearFontScaling = applyNonLinearFontScaling;
        if (baselineFontDescription != null) {
            this.baselineFontDescription = baselineFontDescription;
            this.baselineFontSize = baselineFontSize;
        }
    }

    public function get applyNonLinearFontScaling():Boolean { return m_nonLinear; }
    // Lines already made keep their widths; later ones take the new scaling.
    public function set applyNonLinearFontScaling(v:Boolean):void {
        if (v == m_nonLinear) return;
        m_nonLinear = v;
        m_prepared = false;
        m_version++;
    }
    public function get baselineFontDescription():FontDescription { return m_baselineFont; }
    public function set baselineFontDescription(v:FontDescription):void { m_baselineFont = v; }
    public function get baselineFontSize():Number { return m_baselineSize; }
    public function set baselineFontSize(v:Number):void {
        if (v < 0) PlayerGlue.throwError(ArgumentError, 2004);
        m_baselineSize = v;
    }
    public function get baselineZero():String { return BASELINES[m_baselineZero]; }
    public function set baselineZero(v:String):void {
        var code:int = enumCode(v, BASELINES, "baselineZero");
        if (code > 5) PlayerGlue.throwError(ArgumentError, 2008, "baselineZero");
        m_baselineZero = code;
    }
    public function get bidiLevel():int { return m_bidiLevel; }
    public function set bidiLevel(v:int):void {
        if (v < 0) PlayerGlue.throwError(ArgumentError, 2004);
        m_bidiLevel = v;
        invalidateAll();
    }
    public function get lineRotation():String { return ROTATIONS[m_rotation]; }
    public function set lineRotation(v:String):void {
        var code:int = enumCode(v, ROTATIONS, "lineRotation");
        if (code > 3) PlayerGlue.throwError(ArgumentError, 2008, "lineRotation");
        m_rotation = code;
        invalidateAll();
    }
    public function get textJustifier():TextJustifier { return m_justifier != null ? m_justifier.clone() : null; }
    public function set textJustifier(v:TextJustifier):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "textJustifier");
        if (!(v is SpaceJustifier || v is EastAsianJustifier)) PlayerGlue.throwError(ArgumentError, 2004);
        m_justifier = v.clone();
        invalidateAll();
    }
    public function get tabStops():Vector.<TabStop> {
        if (m_tabs == null) return null;
        var out:Vector.<TabStop> = new Vector.<TabStop>();
        for (var i:int = 0; i < m_tabs.length; i++)
            out.push(new TabStop(m_tabs[i].alignment, m_tabs[i].position, m_tabs[i].decimalAlignmentToken));
        return out;
    }
    public function set tabStops(v:Vector.<TabStop>):void {
        if (v == null) {
            m_tabs = null;
            invalidateAll();
            return;
        }
        var copy:Vector.<TabStop> = new Vector.<TabStop>();
        for (var i:int = 0; i < v.length; i++) {
            var t:TabStop = v[i];
            if (t == null || t.position < 0 || isNaN(t.position) || (i > 0 && !(t.position >= v[i - 1].position)))
                PlayerGlue.throwError(ArgumentError, 2004);
            copy.push(new TabStop(t.alignment, t.position, t.decimalAlignmentToken));
        }
        m_tabs = copy;
        invalidateAll();
    }
    public function get content():ContentElement { return m_content; }
    public function set content(v:ContentElement):void {
        if (v != null && (!(v is TextElement || v is GraphicElement || v is GroupElement) || v.m_group != null))
            PlayerGlue.throwError(ArgumentError, 2004);
        if (m_content != null) m_content.setBlock(null);
        m_content = v;
        if (v != null) v.setBlock(this);
        invalidateAll();
    }
    public function get firstLine():TextLine { return m_first; }
    public function get lastLine():TextLine { return m_last; }
    public function get textLineCreationResult():String { return m_result; }
    public function get firstInvalidLine():TextLine {
        if (m_firstInvalidDirty) {
            m_firstInvalidDirty = false;
            m_firstInvalid = null;
            for (var l:TextLine = m_first; l != null; l = l.m_next)
                if (l.m_validity != "valid") { m_firstInvalid = l; break; }
        }
        return m_firstInvalid;
    }
    internal function markFirstInvalidDirty():void {
        m_firstInvalidDirty = true;
        m_firstInvalid = null;
    }

    // A change of the block's settings: every line is invalid and the
    // paragraph is prepared again.
    internal function invalidateAll():void { invalidateLines(m_first, m_last, true); }

    // Lines from fromLine on lose their validity. With reprepare the line
    // before fromLine goes too (a break near the change may move) and so do
    // all after it; without, the lines up to toLine are invalid and the ones
    // after them only possibly so.
    internal function invalidateLines(fromLine:TextLine, toLine:TextLine, reprepare:Boolean):void {
        if (fromLine != null && toLine != null) {
            var l:TextLine = reprepare && fromLine.m_prev != null ? fromLine.m_prev : fromLine;
            var past:Boolean = false;
            for (; l != null; l = l.m_next) {
                // A static line stays as script left it.
                if (l.m_validity == "static") {
                } else if (reprepare || !past) l.m_validity = "invalid";
                else l.m_validity = l.m_validity == "valid" || l.m_validity == "possiblyInvalid" ? "possiblyInvalid" : "invalid";
                if (l === toLine) past = true;
            }
            markFirstInvalidDirty();
        }
        if (reprepare) {
            m_prepared = false;
            m_version++;
            m_result = null;
        }
    }
    internal function invalidateRange(beginIndex:int, length:int, reprepare:Boolean):void {
        var from:TextLine = lineAt(beginIndex);
        var to:TextLine = length == 0 ? from : lineAt(beginIndex + length - 1);
        invalidateLines(from, to != null ? to : m_last, reprepare);
    }
    // A change of the text from index on: the lines from the one holding it.
    internal function invalidateFrom(index:int):void { invalidateLines(lineAt(index), m_last, true); }

    // The line holding a text index, counting the lines' lengths from 0;
    // null past the lines.
    internal function lineAt(index:int):TextLine {
        if (index < 0) return null;
        var sum:int = 0;
        for (var l:TextLine = m_first; l != null; l = l.m_next) {
            sum += l.m_length;
            if (sum > index) return l;
        }
        return null;
    }

    public function releaseLineCreationData():void {
        engineRelease(m_key);
        m_prepared = false;
        m_version++;
    }

    public function findNextAtomBoundary(afterCharIndex:int):int { return boundary(afterCharIndex, 0); }
    public function findPreviousAtomBoundary(beforeCharIndex:int):int { return boundary(beforeCharIndex, 1); }
    public function findNextWordBoundary(afterCharIndex:int):int { return boundary(afterCharIndex, 2); }
    public function findPreviousWordBoundary(beforeCharIndex:int):int { return boundary(beforeCharIndex, 3); }

    private function boundary(index:int, kind:int):int {
        var raw:String = m_content != null ? m_content.rawText : null;
        if (raw == null || index < 0 || index >= raw.length) PlayerGlue.throwError(RangeError, 2006);
        var line:TextLine = getTextLineAtCharIndex(index);
        if (line != null && line.m_validity != "valid") PlayerGlue.throwError(IllegalOperationError, 2160);
        try {
            if (!m_prepared) prepare();
        } catch (err:Error) {
            PlayerGlue.uncaught(err, this);
            PlayerGlue.throwError(RangeError, 2006);
        }
        // The paragraph is the one lines are made from: the line rotation
        // decides which characters stand upright.
        var params:Array = m_justifier.engineParams(m_bidiLevel, m_nonLinear);
        params.push(m_baselineZero, m_rotation);
        var at:int = engineBoundary(m_key, m_version, m_text, m_runs, params, tabArray(0), index, kind);
        if (at < 0) PlayerGlue.throwError(RangeError, 2006);
        return at;
    }

    public function getTextLineAtCharIndex(charIndex:int):TextLine {
        if (m_content == null) return null;
        var raw:String = m_content.rawText;
        if (charIndex < 0 || raw == null || charIndex >= raw.length) PlayerGlue.throwError(RangeError, 2006);
        var l:TextLine = lineAt(charIndex);
        return l != null ? l : m_last;
    }

    public function createTextLine(previousLine:TextLine = null, width:Number = 1000000, lineOffset:Number = 0.0,
                                   fitSomething:Boolean = false):TextLine {
        if (m_content == null) return null;
        checkPrevious(previousLine);
        if ((width < 0 && !fitSomething) || width > TextLine.MAX_LINE_WIDTH) PlayerGlue.throwError(ArgumentError, 2004, "width");
        if (width == 0 && !fitSomething) return null;
        return makeLine(previousLine, width, lineOffset, fitSomething, null);
    }

    public function recreateTextLine(textLine:TextLine, previousLine:TextLine = null, width:Number = 1000000,
                                     lineOffset:Number = 0.0, fitSomething:Boolean = false):TextLine {
        if (textLine == null) PlayerGlue.throwError(ArgumentError, 2004, "textLine");
        checkPrevious(previousLine);
        if (previousLine === textLine) PlayerGlue.throwError(ArgumentError, 2004, "previousLine");
        if ((width < 0 && !fitSomething) || width > TextLine.MAX_LINE_WIDTH) PlayerGlue.throwError(ArgumentError, 2004, "width");
        textLine.userData = null;
        return makeLine(previousLine, width, lineOffset, fitSomething, textLine);
    }

    private function checkPrevious(previousLine:TextLine):void {
        if (previousLine != null && (previousLine.m_validity != "valid" || previousLine.m_block !== this))
            PlayerGlue.throwError(ArgumentError, 2004, "previousLine");
    }

    // The content flattened into one text and its runs: iterative, so
    // groups may nest to any depth.
    private function prepare():void {
        var text:String = "";
        var runs:Array = [];
        var graphics:Array = [];
        var todo:Array = [m_content];
        var leaves:Array = [], starts:Array = [], ends:Array = [];
        // The level of each element below the content, and the last element
        // that added text: the break before an element's first character is
        // its nearest group's when that group has a format, else the
        // previous element's.
        var levels:Array = [0];
        var previous:ContentElement = null;
        var previousLevel:int = 0;
        // The turn of the groups around each element, added to its own.
        var turns:Array = [0];
        // The turned run each element belongs to: an element or group with
        // a textRotation of its own starts one, laid out whole (0 none),
        // inside the run it lies in (at most 16 deep); a graphic starts none.
        var turnedRuns:Array = [0];
        // And that run's turn (the turn of the element that started it), and
        // its path: "id:turn" of each run from the outermost to it.
        var runTurns:Array = [0];
        var runPaths:Array = [""];
        var depths:Array = [0];
        var turnedCount:int = 0;
        while (todo.length > 0) {
            var e:ContentElement = todo.pop();
            var level:int = levels.pop();
            var around:int = turns.pop();
            var turnedRun:int = turnedRuns.pop();
            var runTurn:int = runTurns.pop();
            var runPath:String = runPaths.pop();
            var depth:int = depths.pop();
            if (e == null) continue;
            if (e.m_mirror != null) m_hasMirrors = true;
            var f:ElementFormat = e.m_format;
            var turn:int = (around + e.m_rotation) & 3;
            if (e.m_rotation != 0 && !(e is GraphicElement) && depth < 16) {
                turnedRun = ++turnedCount;
                runTurn = turn;
                runPath = (runPath.length > 0 ? runPath + " " : "") + turnedRun + ":" + turn;
                depth++;
            }
            if (e is GroupElement) {
                var g:GroupElement = GroupElement(e);
                if (g.m_elements != null)
                    for (var i:int = g.m_elements.length - 1; i >= 0; i--) {
                        todo.push(g.m_elements[i]);
                        levels.push(level + 1);
                        turns.push(turn);
                        turnedRuns.push(turnedRun);
                        runTurns.push(runTurn);
                        runPaths.push(runPath);
                        depths.push(depth);
                    }
                continue;
            }
            if (!(e is TextElement || e is GraphicElement)) PlayerGlue.throwError(ArgumentError, 2005, "0", "ContentElement");
            var raw:String = e.rawText;
            if (raw == null || raw.length == 0) continue;
            if (f == null) PlayerGlue.throwError(IllegalOperationError, 2175);
            // The break, kerning and ligature settings where this element
            // meets the one before: the nearest group around both that has a
            // format, else the element before.
            var firstBreak:int = f.m_break, firstKerning:int = f.m_kerning, firstLigature:int = f.m_ligature;
            if (previous != null) {
                var a:ContentElement = previous, b:ContentElement = e;
                for (var la:int = previousLevel; la > level; la--) a = a.m_group;
                for (var lb:int = level; lb > previousLevel; lb--) b = b.m_group;
                while (a !== b) {
                    a = a.m_group;
                    b = b.m_group;
                }
                var junction:ElementFormat = a != null && a.m_format != null ? a.m_format : previous.m_format;
                firstBreak = junction.m_break;
                firstKerning = junction.m_kerning;
                firstLigature = junction.m_ligature;
            }
            previous = e;
            previousLevel = level;
            var begin:int = text.length;
            text += raw;
            var fd:FontDescription = f.m_font;
            var graphic:GraphicElement = e as GraphicElement;
            var color:Number = (uint(f.m_alpha * 255) << 24 | (f.m_color & 0xFFFFFF)) >>> 0;
            // A format of size 0 sets its text at 12 pixels.
            var size:Number = f.m_size == 0 ? 12 : f.m_size;
            // Tracking is kept in 2048ths of an em of that size.
            var trackLeft:Number = emTracking(f.m_trackingLeft, size);
            var trackRight:Number = emTracking(f.m_trackingRight, size);
            graphics.push(graphic);
            leaves.push(e);
            starts.push(begin);
            ends.push(text.length);
            runs.push(begin, text.length, fd.m_name, fd.m_weight, fd.m_posture, fd.m_lookup, size, color,
                      trackLeft, trackRight, f.m_shift, f.m_kerning, f.m_ligature, f.m_locale,
                      f.m_case, turn, graphic == null ? 0 : graphic.m_graphic != null ? 1 : 2, graphic != null ? graphic.m_width : 0,
                      graphic != null ? graphic.m_height : 0, f.m_digitCase, f.m_digitWidth, fd.m_hinting, fd.m_rendering,
                      f.m_dominant, f.m_alignment == 6 ? f.m_dominant : f.m_alignment, f.m_rotation,
                      turnedRun, runTurn, runPath, f.m_break, firstBreak, firstKerning, firstLigature);
        }
        // The engine takes no unpaired surrogate.
        for (var k:int = 0; k < text.length; k++) {
            var u:int = text.charCodeAt(k);
            if (u >= 0xD800 && u < 0xDC00) {
                var next:int = k + 1 < text.length ? text.charCodeAt(k + 1) : 0;
                if (next < 0xDC00 || next >= 0xE000) PlayerGlue.throwError(Error, 2192);
                k++;
            } else if (u >= 0xDC00 && u < 0xE000) {
                PlayerGlue.throwError(Error, 2192);
            }
        }
        m_text = text;
        m_runs = runs;
        m_graphicOfRun = graphics;
        m_runElements = leaves;
        m_runStarts = starts;
        m_runEnds = ends;
        m_prepared = true;
    }

    // The block's tab stops from the line's start; the engine adds the
    // default ones, every 48 pixels counted from the block's origin.
    private function tabArray(lineOffset:Number):Array {
        var out:Array = [];
        if (m_tabs != null)
            for (var i:int = 0; i < m_tabs.length; i++) {
                var t:TabStop = m_tabs[i];
                out.push(t.m_position - lineOffset, [1, 2, 4, 3][t.m_alignment], t.m_token);
            }
        return out;
    }

    // Pixels of tracking as the engine keeps them: the integer part of
    // 2048ths of an em (held within 32 bits), at the size in pixels.
    private static function emTracking(pixels:Number, size:Number):Number {
        var q:Number = pixels / size * 2048 + 0.5;
        q = q >= 2147483647 ? 2147483647 : (q <= -2147483648 ? -2147483648 : (q < 0 ? Math.ceil(q) : Math.floor(q)));
        return q * size / 2048;
    }

    private function makeLine(previousLine:TextLine, width:Number, lineOffset:Number, fitSomething:Boolean,
                              reuse:TextLine):TextLine {
        if (reuse != null && reuse.m_block != null) reuse.m_block.releaseQuietly(reuse);
        try {
            if (!m_prepared) prepare();
            if (reuse != null && (m_content == null || (width == 0 && !fitSomething))) {
                reuse.resetDisplayState();
                reuse.reset(this);
                reuse.m_validity = "invalid";
                if (width == 0) m_result = "insufficientWidth";
                return null;
            }
            var start:int = previousLine != null ? previousLine.m_begin + previousLine.m_length : 0;
            if (start >= m_text.length) {
                m_result = "complete";
                return null;
            }
            var out:Array = [];
            // The line's baselines: from the block's baseline font, else from
            // the largest font of the line.
            var params:Array = m_justifier.engineParams(m_bidiLevel, m_nonLinear);
            var bf:FontDescription = m_baselineFont;
            params.push(m_baselineZero, m_rotation, bf != null ? 1 : 0, bf != null ? bf.m_name : "",
                        bf != null ? bf.m_weight : 0, bf != null ? bf.m_posture : 0, bf != null ? bf.m_lookup : 0,
                        m_baselineSize, lineOffset);
            var rc:int = engineLayout(m_key, m_version, m_text, m_runs, params,
                                      tabArray(lineOffset), start, width, fitSomething, out);
            if (rc == 3) {
                m_result = "complete";
                return null;
            }
            if (rc == 1) PlayerGlue.throwError(Error, 1000);
            if (rc != 0) PlayerGlue.throwError(Error, 2161);
            var end:int = out[0];
            if (end <= start) {
                m_result = "insufficientWidth";
                return null;
            }
            // The old line S holding the new line's end stays; the ones
            // between the predecessor and S are replaced. Appending after the
            // last line needs no search.
            var appending:Boolean = previousLine != null ? previousLine === m_last : m_first == null;
            // S is searched after the predecessor only, so that lengths that
            // no longer add up can never link the list into a ring.
            var s:TextLine = null;
            var sBegin:int = 0;
            var l:TextLine;
            if (!appending) {
                var passed:Boolean = previousLine == null;
                for (l = m_first; l != null; l = l.m_next) {
                    if (passed && sBegin + l.m_length > end) { s = l; break; }
                    sBegin += l.m_length;
                    if (l === previousLine) passed = true;
                }
                if (s === reuse) s = null;
            }
            if (!appending) invalidateRange(start, end - start, false);
            // Lines dropped from the list leave the block.
            var after:TextLine = previousLine != null ? previousLine.m_next : m_first;
            for (l = after; l != null && l !== s; l = l.m_next) if (l !== reuse) l.m_block = null;
            if (after != null && after !== s) after.m_prev = null;
            if (s != null && s.m_prev != null && s.m_prev !== previousLine) s.m_prev.m_next = null;
            var line:TextLine = reuse;
            if (line != null) line.resetDisplayState();
            if (line == null) {
                TextLine.s_making = true;
                try {
                    line = new TextLine();
                } finally {
                    TextLine.s_making = false;
                }
            }
            line.fill(this, previousLine, start, end, width, out);
            if (previousLine != null) previousLine.m_next = line;
            else m_first = line;
            line.m_next = s;
            if (s == null) {
                m_last = line;
            } else {
                s.m_prev = line;
                var total:int = 0;
                var allValid:Boolean = true;
                for (l = m_first; l !== s; l = l.m_next) {
                    total += l.m_length;
                    if (l.m_validity != "valid") allValid = false;
                }
                if (total == sBegin) {
                    if (allValid)
                        for (l = s; l != null && l.m_validity == "possiblyInvalid"; l = l.m_next) l.m_validity = "valid";
                } else {
                    s.m_length += sBegin - total;
                }
            }
            markFirstInvalidDirty();
            m_result = out[10] ? "emergency" : "success";
            return line;
        } catch (err:Error) {
            PlayerGlue.uncaught(err, this);
        }
        return null;
    }

    internal function releaseQuietly(line:TextLine):void {
        if (line.m_block === this && inList(line)) releaseLines(line, line);
    }

    public function releaseLines(firstLine:TextLine, lastLine:TextLine):void {
        if (firstLine == null) PlayerGlue.throwError(TypeError, 2007, "firstLine");
        if (lastLine == null) PlayerGlue.throwError(TypeError, 2007, "lastLine");
        if (firstLine.m_block !== this || lastLine.m_block !== this || !inList(firstLine) || !inList(lastLine))
            PlayerGlue.throwError(ArgumentError, 2004);
        var l:TextLine;
        var ordered:Boolean = false;
        for (l = firstLine; l != null; l = l.m_next) if (l === lastLine) { ordered = true; break; }
        if (!ordered) {
            var swap:TextLine = firstLine;
            firstLine = lastLine;
            lastLine = swap;
        }
        var before:TextLine = firstLine.m_prev;
        var following:TextLine = lastLine.m_next;
        for (l = firstLine; l != null; l = l.m_next) if (l.m_validity != "static") l.m_validity = "invalid";
        l = firstLine;
        while (l != null) {
            var next:TextLine = l.m_next;
            l.m_block = null;
            l.m_next = null;
            l.m_prev = null;
            if (l === lastLine) break;
            l = next;
        }
        if (before != null) before.m_next = following;
        else m_first = following;
        if (following != null) following.m_prev = before;
        else m_last = before;
        markFirstInvalidDirty();
    }
    private function inList(line:TextLine):Boolean {
        for (var l:TextLine = m_first; l != null; l = l.m_next) if (l === line) return true;
        return false;
    }

    public function dump():String {
        var s:String = "<?xml version='1.0' encoding='UTF-8'?>\n<block>\n";
        for (var l:TextLine = m_first; l != null && l.m_validity == "valid"; l = l.m_next) s += l.lineXml("  ");
        return s + "</block>\n";
    }
}

public final class TextLine extends DisplayObjectContainer {
    public static const MAX_LINE_WIDTH:int = 1000000;
    internal var m_block:TextBlock = null;
    internal var m_next:TextLine = null;
    internal var m_prev:TextLine = null;
    internal var m_validity:String = "valid";
    internal var m_begin:int = 0;
    internal var m_length:int = 0;
    internal var m_specified:Number = 0;
    internal var m_textWidth:Number = 0;
    internal var m_unjustified:Number = 0;
    internal var m_hasTabs:Boolean = false;
    // The block's lineRotation when the line was made (quarter turns
    // counter-clockwise).
    internal var m_rotation:int = 0;
    internal var m_ascent:int = 0;   // 1/2048 pixel
    // The six baseline positions from the block's baselineZero (1/2048
    // pixel, y up), in the order of the baseline codes.
    internal var m_baselines:Array = [0, 0, 0, 0, 0, 0];
    internal var m_descent:int = 0;
    // The extents of all the line draws (its runs, shifted or turned, and
    // its graphics), and of its inline graphics alone (1/2048 pixel).
    internal var m_extentAscent:int = 0;
    internal var m_extentDescent:int = 0;
    internal var m_graphicsAscent:int = 0;
    internal var m_graphicsDescent:int = 0;
    internal var m_fonts:Array = [];
    // The glyphs and clusters live in the node (engineLineDrawing); the
    // line asked about last has its clusters read back here (8 values an
    // atom: x left, centre and right, start and end index, word-boundary
    // flags, level).
    internal var m_glyphCount:int = 0;
    internal var m_atomCount:int = 0;
    private static var s_readLine:TextLine = null;
    private static var s_readClusters:Array = null;
    internal function get atomData():Array {
        if (s_readLine != this) {
            s_readClusters = [];
            engineLineClusters(this, s_readClusters);
            s_readLine = this;
        }
        return s_readClusters;
    }
    private function forgetReadBack():void {
        if (s_readLine == this) {
            s_readLine = null;
            s_readClusters = null;
        }
    }
    // Each atom's box above and below the baseline (21.11).
    private var m_atomExtents:Array = [];
    internal var m_atomRotations:Array = []; // per atom: its quarter turns in the line
    // Runs turned whole in the line, six values each: origin x and y (1/2048
    // pixel, y up, in the unturned line), quarter turns, own ascent and
    // descent, length. Per atom and per glyph the run holding it (index + 1,
    // 0 none); an atom of a turned run has its edges along the run.
    internal var m_turnedRuns:Array = [];
    internal var m_atomTurned:Array = [];
    internal var m_glyphTurned:Array = [];
    // Per graphic: its element, the place of its top-left corner (1/2048
    // pixel, y up, in the unturned line) and its rotation in the line.
    internal var m_graphics:Array = [];
    internal var m_graphicAlphas:Array = [];
    // Per graphic as the dump writes it: the glyphs before it in the line,
    // its turned run (index + 1, 0 none) and its pen (1/2048 pixel, y up).
    internal var m_graphicPlaces:Array = [];
    public var userData:*;

    // Lines are made by their block only.
    internal static var s_making:Boolean = false;
    // The node draws the glyphs itself (engineLineDrawing hands them over).
    public function TextLine() {
        if (!s_making) PlayerGlue.throwError(ArgumentError, 2012, "TextLine");
    }
    // A line takes no focus, tab order or menu of its own, and its glyphs
    // are no snapshot text.
    private static function notImplemented():void { PlayerGlue.throwError(IllegalOperationError, 2181); }
    override public function get tabChildren():Boolean { return super.tabChildren; }
    override public function set tabChildren(enable:Boolean):void { notImplemented(); }
    override public function get tabEnabled():Boolean { return super.tabEnabled; }
    override public function set tabEnabled(value:Boolean):void { notImplemented(); }
    override public function get tabIndex():int { return super.tabIndex; }
    override public function set tabIndex(index:int):void { notImplemented(); }
    override public function get focusRect():Object { return super.focusRect; }
    override public function set focusRect(value:Object):void { notImplemented(); }
    override public function get contextMenu():NativeMenu { return super.contextMenu; }
    override public function set contextMenu(cm:NativeMenu):void { notImplemented(); }
    override public function get textSnapshot():TextSnapshot { return null; }

    // A line made again by recreateTextLine starts from a plain display
    // state: untransformed, opaque, unfiltered, unmasked and visible.
    internal function resetDisplayState():void {
        while (numChildren > 0) removeChildAt(0);
        // Frame, render and activation events no longer reach it.
        PlayerGlue.dropBroadcastsUnder(this);
        alpha = 1;
        blendMode = "normal";
        filters = [];
        mask = null;
        scale9Grid = null;
        transform.matrix = new Matrix();
        transform.colorTransform = new ColorTransform();
        visible = true;
        accessibilityProperties = null;
    }

    internal function reset(block:TextBlock):void {
        while (numChildren > 0) removeChildAt(0);
        m_graphics = [];
        m_graphicAlphas = [];
        m_block = block;
        m_begin = m_length = 0;
        m_textWidth = m_unjustified = m_specified = 0;
        m_fonts = [];
        m_glyphCount = m_atomCount = 0;
        forgetReadBack();
        m_atomRotations = [];
        m_turnedRuns = [];
        m_atomTurned = [];
        m_glyphTurned = [];
        m_graphicPlaces = [];
        m_rotation = 0;
        m_baselines = [0, 0, 0, 0, 0, 0];
        m_ascent = m_descent = m_extentAscent = m_extentDescent = m_graphicsAscent = m_graphicsDescent = 0;
        m_atomExtents = [];
        engineLineDrawing(this, m_fonts, [], [], 0, 0, 0, 0);
        dropMirrorRegions();
    }

    internal function fill(block:TextBlock, previous:TextLine, begin:int, end:int, width:Number, out:Array):void {
        m_block = block;
        m_prev = previous;
        m_next = null;
        m_validity = "valid";
        m_begin = begin;
        m_length = end - begin;
        m_specified = width;
        m_textWidth = out[2];
        m_unjustified = out[3];
        m_hasTabs = out[4] != 0;
        m_ascent = out[5];
        m_descent = out[6];
        var glyphs:int = out[7], clusters:int = out[8], fonts:int = out[9];
        var at:int = 12;
        m_fonts = out.slice(at, at + fonts * 5);
        at += fonts * 5;
        var glyphList:Array = out.slice(at, at + glyphs * 7);
        at += glyphs * 7;
        var clusterList:Array = out.slice(at, at + clusters * 8);
        at += clusters * 8;
        m_glyphCount = glyphs;
        m_atomCount = clusters;
        forgetReadBack();
        m_graphics = [];
        m_graphicAlphas = [];
        for (var k:int = 0; k < out[11]; k++, at += 4) {
            var ge:GraphicElement = block.m_graphicOfRun[out[at]];
            m_graphics.push(ge, out[at + 1], out[at + 2], out[at + 3]);
            // The alpha byte of the graphic's run colour.
            m_graphicAlphas.push(ge != null && ge.m_format != null ? uint(ge.m_format.m_alpha * 255) / 255 : 1);
        }
        m_baselines = out.slice(at, at + 6);
        at += 6;
        m_atomRotations = out.slice(at, at + clusters);
        at += clusters;
        var turnedRuns:int = out[at++];
        m_turnedRuns = out.slice(at, at + turnedRuns * 7);
        at += turnedRuns * 7;
        m_atomTurned = out.slice(at, at + clusters);
        at += clusters;
        m_glyphTurned = out.slice(at, at + glyphs);
        at += glyphs;
        m_graphicPlaces = out.slice(at, at + out[11] * 4);
        at += out[11] * 4;
        m_extentAscent = out[at];
        m_extentDescent = out[at + 1];
        m_graphicsAscent = out[at + 2];
        m_graphicsDescent = out[at + 3];
        at += 4;
        m_atomExtents = out.slice(at, at + clusters * 2);
        while (numChildren > 0) removeChildAt(0);
        m_rotation = block.m_rotation;
        engineLineDrawing(this, m_fonts, glyphList, clusterList, m_extentAscent, m_extentDescent, m_textWidth,
                          m_rotation);
        placeGraphics();
        dropMirrorRegions();
        if (block.m_hasMirrors) buildMirrorRegions(previous);
    }

    // ---- Mirror regions ---------------------------------------------------

    internal var m_regions:Vector.<TextLineMirrorRegion> = null;

    private function dropMirrorRegions():void {
        if (m_regions == null) return;
        m_regions = null;
        EventDispatcher.countRegistered("mouseMove", -1);
        EventDispatcher.countRegistered("rollOut", -1);
    }

    // The regions of the elements with mirrors (and of the groups with
    // mirrors around them) over the line's atoms; the content is walked
    // without recursion.
    private function buildMirrorRegions(previous:TextLine):void {
        var begin:int = m_begin, end:int = m_begin + m_length;
        var earlier:TextLine = previous != null && previous.m_validity == "valid" ? previous : null;
        var shared:Array = [null];
        var slots:Dictionary = new Dictionary(); // each group's last-region slot
        // The elements that added text, in order, with their ranges: the
        // first one that reaches into the line is searched, not walked to.
        var leaves:Array = m_block.m_runElements, starts:Array = m_block.m_runStarts, ends:Array = m_block.m_runEnds;
        var lo:int = 0, hi:int = ends.length;
        while (lo < hi) {
            var mid:int = (lo + hi) >> 1;
            if (ends[mid] > begin) hi = mid;
            else lo = mid + 1;
        }
        for (var r:int = lo; r < leaves.length && starts[r] < end; r++) {
            var e:ContentElement = leaves[r];
            // The groups with mirrors around the element, outermost first.
            var groups:Array = [];   // [group, its last-region slot]
            for (var g:GroupElement = e.m_group; g != null; g = g.m_group)
                if (g.m_mirror != null) {
                    if (slots[g] == undefined) slots[g] = [null];
                    groups.push([g, slots[g]]);
                }
            if (e.m_mirror == null && groups.length == 0) continue;
            groups.reverse();
            if (e is GraphicElement) {
                if (GraphicElement(e).m_graphic != null) {
                    var ai:int = getAtomIndexAtCharIndex(starts[r]);
                    if (ai >= 0) {
                        var box:Array = atomBox(ai);
                        for (var k:int = 0; k < 4; k++) box[k] = int(box[k] * 20) / 20;
                        flushRegion(box, e, groups, shared, earlier);
                    }
                }
            } else {
                elementRegions(e, Math.max(starts[r], begin), ends[r] > end ? end : ends[r], groups, shared, earlier);
            }
        }
        if (m_regions != null) {
            EventDispatcher.countRegistered("mouseMove", 1);
            EventDispatcher.countRegistered("rollOut", 1);
        }
    }

    // left, bottom, right, top in pixels (y down) of an atom in the line's
    // space (turned with the line).
    private function atomBox(i:int):Array {
        var r:Rectangle = getAtomBounds(i);
        return [r.left, r.bottom, r.right, r.top];
    }

    // A box of the unturned line (pixels, y down) turned by the line's
    // rotation: code 1 maps (x, y) to (y, -x), 2 to (-x, -y), 3 to (-y, x).
    private function turned(left:Number, top:Number, right:Number, bottom:Number):Rectangle {
        if (m_rotation == 0) return new Rectangle(left, top, right - left, bottom - top);
        var xs:Array = [], ys:Array = [];
        for each (var p:Array in [[left, top], [right, bottom]]) {
            var x:Number = p[0], y:Number = p[1];
            if (m_rotation == 1) { xs.push(y); ys.push(-x); }
            else if (m_rotation == 2) { xs.push(-x); ys.push(-y); }
            else { xs.push(-y); ys.push(x); }
        }
        var x0:Number = Math.min(xs[0], xs[1]), y0:Number = Math.min(ys[0], ys[1]);
        return new Rectangle(x0, y0, Math.max(xs[0], xs[1]) - x0, Math.max(ys[0], ys[1]) - y0);
    }

    // The atoms of one element that start in [from, to), joined where their
    // boxes meet.
    private function elementRegions(e:ContentElement, from:int, to:int, groups:Array, shared:Array,
                                    earlier:TextLine):void {
        var r:Array = null;
        for (var i:int = 0; i < atomCount; i++) {
            var start:int = atomData[i * 8 + 3];
            if (start < from || start >= to) {
                if (r != null) flushRegion(r, e, groups, shared, earlier);
                r = null;
                continue;
            }
            var b:Array = atomBox(i);
            if (r == null) r = b;
            else if (Math.abs(r[0] - b[2]) < 0.1) r[0] = b[0];
            else if (Math.abs(r[2] - b[0]) < 0.1) r[2] = b[2];
            else if (Math.abs(r[3] - b[1]) < 0.1) r[3] = b[3];
            else if (Math.abs(r[1] - b[3]) < 0.1) r[1] = b[1];
            else {
                flushRegion(r, e, groups, shared, earlier);
                r = b;
            }
        }
        if (r != null) flushRegion(r, e, groups, shared, earlier);
    }

    private function flushRegion(r:Array, e:ContentElement, groups:Array, shared:Array, earlier:TextLine):void {
        for (var i:int = 0; i < groups.length; i++)
            addRegion(groups[i][0].m_mirror, groups[i][0], groups[i][1], r, earlier);
        if (e.m_mirror != null) addRegion(e.m_mirror, e, shared, r, earlier);
    }

    private function addRegion(mirror:EventDispatcher, e:ContentElement, slot:Array, r:Array, earlier:TextLine):void {
        TextLineMirrorRegion.s_making = true;
        var region:TextLineMirrorRegion = new TextLineMirrorRegion();
        TextLineMirrorRegion.s_making = false;
        region.m_line = this;
        region.m_mirror = mirror;
        region.m_element = e;
        region.m_bounds = new Rectangle(r[0], r[3], r[2] - r[0], r[1] - r[3]);
        var before:TextLineMirrorRegion = slot[0];
        if (before == null || before.m_element !== e || before.m_line.m_validity != "valid") {
            before = null;
            if (earlier != null && earlier.m_regions != null)
                for (var i:int = 0; i < earlier.m_regions.length; i++)
                    if (earlier.m_regions[i].m_element === e) before = earlier.m_regions[i];
        }
        region.m_previous = before;
        if (before != null) before.m_next = region;
        if (m_regions == null) m_regions = new Vector.<TextLineMirrorRegion>();
        m_regions.push(region);
        slot[0] = region;
    }

    override player_internal function hasListenerFor(type:String):Boolean {
        if (m_regions != null) {
            if (type == "mouseMove" || type == "rollOut") return true;
            for (var i:int = 0; i < m_regions.length; i++) {
                var m:EventDispatcher = m_regions[i].m_mirror;
                if (m != null && m.hasListenerFor(type)) return true;
            }
        }
        return super.hasListenerFor(type);
    }

    override player_internal function callListeners(event:Event, capture:Boolean, mayHear:Function = null):void {
        super.callListeners(event, capture, mayHear);
        if (capture || m_regions == null || event.m_stop || event.m_stopImmediate || event.m_currentTarget !== this)
            return;
        forwardToMirrors(event);
    }

    private function forwardToMirrors(e:Event):void {
        if (m_validity != "valid") return;
        var targets:Array = [], enter:Array = [], leave:Array = [];
        var i:int, r:TextLineMirrorRegion;
        var me:MouseEvent = e as MouseEvent;
        var x:Number = 0, y:Number = 0;
        if (me != null) {
            x = me.localX;
            y = me.localY;
            if (e.m_target !== this && e.m_target is DisplayObject) {
                var p:Point = globalToLocal(DisplayObject(e.m_target).localToGlobal(new Point(x, y)));
                x = p.x;
                y = p.y;
            }
            var hit:Array = [], over:Array = [];
            for (i = 0; i < m_regions.length; i++) {
                r = m_regions[i];
                var b:Rectangle = r.m_bounds;
                if (x >= b.left && x < b.left + b.width && y >= b.top && y < b.top + b.height) hit.push(r);
                if (r.m_pointerOver) over.push(r);
            }
            if (e.type == "mouseMove") {
                targets = hit;
                for (i = 0; i < hit.length; i++)
                    if (!hit[i].m_pointerOver) {
                        hit[i].m_pointerOver = true;
                        enter.push(hit[i]);
                    }
                for (i = 0; i < over.length; i++)
                    if (hit.indexOf(over[i]) < 0) {
                        over[i].m_pointerOver = false;
                        leave.push(over[i]);
                    }
            } else if (e.type == "rollOut") {
                if (e.m_target === this)
                    for (i = 0; i < over.length; i++) {
                        over[i].m_pointerOver = false;
                        leave.push(over[i]);
                    }
            } else if (e.type != "mouseOver" && e.type != "mouseOut" && e.type != "rollOver") {
                targets = hit;
            }
        } else {
            // Any other event goes to every region.
            for (i = 0; i < m_regions.length; i++) targets.push(m_regions[i]);
        }
        for (i = 0; i < targets.length; i++) {
            var m:EventDispatcher = targets[i].m_mirror;
            if (m == null || !m.hasListenerFor(e.type)) continue;
            m.callListeners(e, false, listenerCheck(m, e.m_target));
            if (e.m_stopImmediate) break;
        }
        for (i = 0; i < leave.length; i++) mirrorMouseEvent("mouseOut", me, leave[i].m_mirror);
        for (i = 0; i < enter.length; i++) mirrorMouseEvent("mouseOver", me, enter[i].m_mirror);
    }

    // A mirror that is the stage hears for listeners of any movie: each
    // listener is heard only when its code may script the event's target.
    private static function listenerCheck(mirror:EventDispatcher, target:Object):Function {
        if (!(mirror is Stage)) return null;
        return function(listener:Function):Boolean { return engineListenerMayHear(listener, target); };
    }

    private function mirrorMouseEvent(type:String, from:MouseEvent, mirror:EventDispatcher):void {
        if (mirror == null || !mirror.hasListenerFor(type)) return;
        // The button's state is the player's, whatever the forwarded event says.
        var ev:MouseEvent = new MouseEvent(type, false, false, from.localX, from.localY, this, false, false, false,
                                           engineMouseButtonDown(), 0);
        ev.m_target = this;
        ev.m_currentTarget = this;
        ev.m_phase = 2;
        mirror.callListeners(ev, false, listenerCheck(mirror, this));
    }

    // Each graphic's companion sprite stands on the baseline at its atom.
    private function placeGraphics():void {
        for (var i:int = 0; i < m_graphics.length; i += 4) {
            var g:GraphicElement = m_graphics[i];
            if (g == null) continue;
            var sprite:Sprite = g.m_sprite;
            if (sprite.parent != null) sprite.parent.removeChild(sprite);
            // Its top-left corner turned with the line, and the sprite
            // turned by its own rotation and the line's.
            var gx:Number = m_graphics[i + 1] / 2048, gy:Number = m_graphics[i + 2] / 2048;
            sprite.x = turnedX(gx, gy);
            sprite.y = -turnedY(gx, gy);
            sprite.rotation = DEGREES[(m_rotation + m_graphics[i + 3]) & 3];
            sprite.alpha = m_graphicAlphas[i / 4];
            addChild(sprite);
        }
    }

    public function get textBlock():TextBlock { return m_block; }
    public function get nextLine():TextLine { return m_next; }
    public function get previousLine():TextLine { return m_prev; }
    public function get mirrorRegions():Vector.<TextLineMirrorRegion> { return m_regions; }
    public function getMirrorRegion(mirror:EventDispatcher):TextLineMirrorRegion {
        if (m_regions != null)
            for (var i:int = 0; i < m_regions.length; i++)
                if (m_regions[i].m_mirror === mirror) return m_regions[i];
        return null;
    }
    public function flushAtomData():void {}
    public function get hasGraphicElement():Boolean { return m_graphics.length > 0; }
    public function get hasTabs():Boolean { return m_hasTabs; }
    public function get ascent():Number { return m_ascent / 2048; }
    public function get descent():Number { return m_descent / 2048; }
    public function get textHeight():Number { return ascent + descent; }
    public function get totalAscent():Number { return Math.max(m_ascent, m_graphicsAscent) / 2048; }
    public function get totalDescent():Number { return Math.max(m_descent, m_graphicsDescent) / 2048; }
    public function get totalHeight():Number { return totalAscent + totalDescent; }
    public function get textWidth():Number { return m_textWidth; }
    public function get specifiedWidth():Number { return m_specified; }
    public function get unjustifiedTextWidth():Number { return m_unjustified; }
    public function get textBlockBeginIndex():int { return m_begin; }
    public function get rawTextLength():int { return m_length; }
    public function get atomCount():int { return m_atomCount; }

    public function get validity():String { return m_validity; }
    public function set validity(v:String):void {
        if (v == null) PlayerGlue.throwError(TypeError, 2007, "validity");
        if (v == m_validity) return;
        var c:String = m_validity;
        if (c == "static" || (c == "invalid" && v != "static") || (c == "possiblyInvalid" && v == "valid") ||
            (c == "valid" && v == "possiblyInvalid") ||
            (v != "valid" && v != "possiblyInvalid" && v != "invalid" && v != "static"))
            PlayerGlue.throwError(ArgumentError, 2008, "validity");
        m_validity = v;
        var block:TextBlock = m_block;
        // A static line leaves its block and takes its graphics back.
        if (v == "static") {
            m_block = null;
            placeGraphics();
        }
        if (block != null) block.markFirstInvalidDirty();
    }

    private function atom(i:int):int {
        if (i < 0 || i >= atomCount) PlayerGlue.throwError(RangeError, 2006);
        return i * 8;
    }
    public function getAtomBounds(atomIndex:int):Rectangle {
        var a:int = atom(atomIndex);
        if (m_atomTurned[atomIndex] > 0) {
            var b:Array = turnedRunBox(atomIndex);
            return turned(b[0], b[1], b[2], b[3]);
        }
        // Its run's extents where it stands.
        var e:int = atomIndex * 2;
        return turned(atomData[a] / 2048, -m_atomExtents[e] / 2048, atomData[a + 2] / 2048, m_atomExtents[e + 1] / 2048);
    }
    // The box of an atom of a turned run in the unturned line (pixels, y
    // down: left, top, right, bottom): its edges along the run by the run's
    // own extents, turned with the run about its origin.
    private function turnedRunBox(atomIndex:int):Array {
        var t:int = (m_atomTurned[atomIndex] - 1) * 7, a:int = atomIndex * 8;
        var ox:Number = m_turnedRuns[t], oy:Number = m_turnedRuns[t + 1], r:int = m_turnedRuns[t + 2];
        var xs:Array = [], ys:Array = [];
        for each (var p:Array in [[atomData[a], -m_turnedRuns[t + 4]], [atomData[a + 2], m_turnedRuns[t + 3]]]) {
            var lx:Number = p[0], ly:Number = p[1];
            xs.push(r == 1 ? ox - ly : r == 2 ? ox - lx : r == 3 ? ox + ly : ox + lx);
            ys.push(r == 1 ? oy + lx : r == 2 ? oy - ly : r == 3 ? oy - lx : oy + ly);
        }
        return [Math.min(xs[0], xs[1]) / 2048, -Math.max(ys[0], ys[1]) / 2048, Math.max(xs[0], xs[1]) / 2048,
                -Math.min(ys[0], ys[1]) / 2048];
    }
    public function getAtomCenter(atomIndex:int):Number {
        var a:int = atom(atomIndex);
        if (m_atomTurned[atomIndex] > 0) {
            var b:Array = turnedRunBox(atomIndex);
            return (b[0] + b[2]) / 2;
        }
        return atomData[a + 1] / 2048;
    }
    public function getAtomBidiLevel(atomIndex:int):int { return atomData[atom(atomIndex) + 7]; }
    public function getAtomTextBlockBeginIndex(atomIndex:int):int { return atomData[atom(atomIndex) + 3]; }
    public function getAtomTextBlockEndIndex(atomIndex:int):int { return atomData[atom(atomIndex) + 4]; }
    public function getAtomWordBoundaryOnLeft(atomIndex:int):Boolean { return atomData[atom(atomIndex) + 5] != 0; }
    // The atom's own turn within the line (its element's and its format's).
    public function getAtomTextRotation(atomIndex:int):String {
        atom(atomIndex);
        return ROTATIONS[m_atomRotations[atomIndex] & 3];
    }
    public function getAtomGraphic(atomIndex:int):DisplayObject {
        var begin:int = atomData[atom(atomIndex) + 3];
        if (m_block == null || m_block.m_text == null || m_block.m_text.charCodeAt(begin) != 0xFDEF) return null;
        var n:int = 0;
        for (var i:int = 0; i < atomIndex; i++)
            if (m_block.m_text.charCodeAt(atomData[i * 8 + 3]) == 0xFDEF) n++;
        // Graphics in visual order, as the atoms are.
        return n * 4 < m_graphics.length && m_graphics[n * 4] != null ? GraphicElement(m_graphics[n * 4]).m_graphic : null;
    }
    // The first atom whose box (edges included) holds the stage point; the
    // point goes through twips, and 1/2048 pixel in the line's space.
    public function getAtomIndexAtPoint(stageX:Number, stageY:Number):int {
        var tx:int = isNaN(stageX) ? 0 : int(stageX * 20), ty:int = isNaN(stageY) ? 0 : int(stageY * 20);
        var p:Point = globalToLocal(new Point(tx / 20, ty / 20));
        var x:Number = int(p.x * 2048 + (p.x < 0 ? -0.5 : 0.5)) / 2048;
        var y:Number = int(p.y * 2048 + (p.y < 0 ? -0.5 : 0.5)) / 2048;
        for (var i:int = 0; i < atomCount; i++) {
            var r:Rectangle = getAtomBounds(i);
            if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return i;
        }
        return -1;
    }
    public function getAtomIndexAtCharIndex(charIndex:int):int {
        for (var i:int = 0; i < atomCount; i++)
            if (charIndex >= atomData[i * 8 + 3] && charIndex < atomData[i * 8 + 4]) return i;
        return -1;
    }
    public function getBaselinePosition(baseline:String):Number {
        var code:int = enumCode(baseline, BASELINES, "baseline");
        if (code > 5) PlayerGlue.throwError(ArgumentError, 2008, "baseline");
        return m_baselines[code] == 0 ? 0 : -m_baselines[code] / 2048;
    }

    private static const DEGREES:Array = [0, 270, 180, 90];
    // An engine position (y up) turned with the line.
    private function turnedX(x:Number, y:Number):Number {
        return m_rotation == 1 ? -y : m_rotation == 2 ? -x : m_rotation == 3 ? y : x;
    }
    private function turnedY(x:Number, y:Number):Number {
        return m_rotation == 1 ? x : m_rotation == 2 ? -y : m_rotation == 3 ? -x : y;
    }

    // Engine units (1/2048 pixel) as an exact decimal with eleven digits.
    internal static function fixed(v:Number):String {
        var neg:Boolean = v < 0;
        var a:Number = Math.abs(v);
        var whole:Number = Math.floor(a / 2048);
        var frac:String = String((a - whole * 2048) * 48828125);
        while (frac.length < 11) frac = "0" + frac;
        return (neg ? "-" : "") + whole + "." + frac;
    }
    private static function hex8(v:Number):String {
        var s:String = uint(v).toString(16).toUpperCase();
        while (s.length < 8) s = "0" + s;
        return s;
    }

    private function embeddedRunXml(indent:String, run:int):String {
        var t:int = (run - 1) * 7;
        var ox:Number = m_turnedRuns[t], oy:Number = m_turnedRuns[t + 1];
        return indent + "<embeddedRun x='" + fixed(turnedX(ox, oy)) + "' y='" + fixed(-turnedY(ox, oy)) + "'>\n" +
               lineXml(indent + "  ", run) + indent + "</embeddedRun>\n";
    }

    // The run directly in `run` (index + 1; 0 the line) that holds the
    // turned run `inner`, or 0 when `inner` is not in it.
    private function nestedIn(run:int, inner:int):int {
        for (var r:int = inner; r > 0; r = m_turnedRuns[(r - 1) * 7 + 6])
            if (m_turnedRuns[(r - 1) * 7 + 6] == run) return r;
        return 0;
    }

    // A line element: the glyphs and clusters of the turned run `run`
    // (index + 1; 0 the line itself). A turned run's element stands where
    // its first glyph would, as an embeddedRun holding a line of its own
    // (its extents, the line's rotation and its own added) inside the line
    // of the run it lies in; glyph places are the line's, clusters the
    // run's own edges.
    internal function lineXml(indent:String, run:int = 0):String {
        var t:int = (run - 1) * 7;
        var s:String = indent + "<line ascent='" + fixed(run > 0 ? m_turnedRuns[t + 3] : m_ascent) + "' descent='" +
                       fixed(run > 0 ? m_turnedRuns[t + 4] : m_descent) + "' rotation='" +
                       DEGREES[(m_rotation + (run > 0 ? m_turnedRuns[t + 2] : 0)) & 3] + "'>\n";
        var in1:String = indent + "  ", in2:String = indent + "    ";
        s += in1 + "<elements>\n";
        var written:Array = [];
        var graphicsPassed:Array = [0];
        var glyphList:Array = [];
        engineLineGlyphs(this, glyphList);
        for (var g:int = 0; g < glyphList.length; g += 7) {
            s += graphicsXml(in2, run, g / 7, graphicsPassed);
            var owner:int = int(m_glyphTurned[g / 7]);
            if (owner != run) {
                var nested:int = nestedIn(run, owner);
                if (nested > 0 && !written[nested]) s += embeddedRunXml(in2, nested);
                if (nested > 0) written[nested] = true;
                continue;
            }
            var f:int = glyphList[g] * 5;
            s += in2 + "<glyph isEmbedded='" + (m_fonts[f + 3] ? "y" : "n") + "' fontName='" + m_fonts[f] +
                 "' isBold='" + (m_fonts[f + 1] ? "y" : "n") +
                 "' isItalic='" + (m_fonts[f + 2] ? "y" : "n") + "' gid='" + glyphList[g + 1] + "' pointSize='" +
                 fixed(glyphList[g + 2]) + "' x='" + fixed(turnedX(glyphList[g + 3], glyphList[g + 4])) + "' y='" +
                 fixed(-turnedY(glyphList[g + 3], glyphList[g + 4])) + "' rotation='" +
                 DEGREES[(m_rotation + glyphList[g + 5]) & 3] + "' color='#" + hex8(glyphList[g + 6]) + "'/>\n";
        }
        s += graphicsXml(in2, run, glyphList.length / 7, graphicsPassed);
        // Turned runs without glyphs (zero-width atoms only) close the list.
        for (var o:int = 1; o <= m_turnedRuns.length / 7; o++)
            if (!written[o] && m_turnedRuns[(o - 1) * 7 + 6] == run) s += embeddedRunXml(in2, o);
        s += in1 + "</elements>\n" + in1 + "<clusters>\n";
        for (var c:int = 0; c < atomData.length; c += 8) {
            if (int(m_atomTurned[c / 8]) != run) continue;
            // The cursor flags follow the cluster's visual edges: a right-to-left
            // cluster starts at its text end and ends at its text beginning.
            var rtl:Boolean = (int(atomData[c + 7]) & 1) != 0;
            var onLeft:int = atomData[c + (rtl ? 4 : 3)], onRight:int = atomData[c + (rtl ? 3 : 4)];
            s += in2 + "<cluster xLeft='" + fixed(atomData[c]) + "' xCenter='" + fixed(atomData[c + 1]) +
                 "' xRight='" + fixed(atomData[c + 2]) + "' cursorOnLeft='" + (onLeft != 0 ? "y" : "n") +
                 "' cursorOnRight='" + (onRight != 0 ? "y" : "n") + "' wordBoundaryOnLeft='" +
                 (atomData[c + 5] != 0 ? "y" : "n") + "' wordBoundaryOnRight='" + (atomData[c + 6] != 0 ? "y" : "n") +
                 "'/>\n";
        }
        return s + in1 + "</clusters>\n" + indent + "</line>\n";
    }

    // The graphics of the turned run `run` (0 the line) that stand before
    // glyph `before`: the graphics come in the line's order, passed[0] is
    // the first not yet passed.
    private function graphicsXml(indent:String, run:int, before:int, passed:Array):String {
        var s:String = "";
        for (var k:int = passed[0]; k < m_graphicPlaces.length / 4 && m_graphicPlaces[k * 4] <= before; k++) {
            passed[0] = k + 1;
            if (int(m_graphicPlaces[k * 4 + 1]) != run) continue;
            var x:Number = m_graphicPlaces[k * 4 + 2], y:Number = m_graphicPlaces[k * 4 + 3];
            s += indent + "<graphic child='" + graphicChild(k) + "' x='" + fixed(turnedX(x, y)) + "' y='" +
                 fixed(-turnedY(x, y)) + "' rotation='" + DEGREES[(m_rotation + m_graphics[k * 4 + 3]) & 3] + "'/>\n";
        }
        return s;
    }
    // The index among the line's children of what holds graphic k's display
    // object (its companion sprite), -1 when there is none.
    private function graphicChild(k:int):int {
        var e:GraphicElement = m_graphics[k * 4] as GraphicElement;
        if (e == null || e.m_graphic == null || e.m_graphic.parent == null) return -1;
        try {
            return getChildIndex(e.m_graphic.parent);
        } catch (err:Error) {
        }
        return -1;
    }

    public function dump():String {
        if (m_validity != "valid") return null;
        return "<?xml version='1.0' encoding='UTF-8'?>\n" + lineXml("");
    }
}

// Made by text lines only.
public final class TextLineMirrorRegion {
    internal static var s_making:Boolean = false;
    internal var m_line:TextLine = null;
    internal var m_next:TextLineMirrorRegion = null;
    internal var m_previous:TextLineMirrorRegion = null;
    internal var m_mirror:EventDispatcher = null;
    internal var m_element:ContentElement = null;
    internal var m_bounds:Rectangle = null;
    internal var m_pointerOver:Boolean = false;
    public function TextLineMirrorRegion() {
        if (!s_making) PlayerGlue.throwError(ArgumentError, 2012, "TextLineMirrorRegion");
    }
    public function get textLine():TextLine { return m_line; }
    public function get nextRegion():TextLineMirrorRegion { return m_next; }
    public function get previousRegion():TextLineMirrorRegion { return m_previous; }
    public function get mirror():EventDispatcher { return m_mirror; }
    public function get bounds():Rectangle { return m_bounds; }
    public function get element():ContentElement {
        if (m_line.m_validity != "valid") PlayerGlue.throwError(IllegalOperationError, 2160);
        return m_element;
    }
}

}
