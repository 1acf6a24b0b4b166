// Native text input over the stage. This host has no native text views, so
// a StageText's controller keeps its properties and drives a view of our
// own: it holds the text, the selection and the editing focus, filters edits
// through maxChars and the restrict map, and shows the text at the viewport
// as a text field under the StageText's internal sprite (drawn with the
// stage). The input script's stagetext lines are the user: a tap on the
// view, characters, deletions, the return key, closing the keyboard.
package tevix.text {

import tevix.display.BitmapData;
import tevix.display.InteractiveObject;
import tevix.display.Sprite;
import tevix.display.Stage;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.FocusEvent;
import tevix.events.KeyboardEvent;
import tevix.events.PlayerGlue;
import tevix.events.SoftKeyboardEvent;
import tevix.events.player_internal;
import tevix.geom.Rectangle;
import tevix.ui.Keyboard;
import tevix.utils.ByteArray;

use namespace player_internal;

// The SWF version of the running code.
[native("geom_runningSwfVersion")]
internal native function stageTextCodeVersion():int;
// The oldest typing of the input script as [kind, text, x, y, count], or null.
[native("stagetext_takeInput")]
internal native function takeStageTextTyping():Array;
// Tells the host whether a view has the keyboard (its keys then type here).
[native("stagetext_setEditing")]
internal native function hostKeysToStageText(editing:Boolean):void;
// Lowers the stage's soft keyboard.
[native("stagetext_lowerKeyboard")]
internal native function lowerStageKeyboard():void;
// 0: the screen's device pixels per point; 1: the stage's device pixels per
// stage pixel as it is laid out now.
[native("stagetext_deviceScale")]
internal native function stageTextDeviceScale(what:int):Number;

public final class ReturnKeyLabel {
    public static const DEFAULT:String = "default";
    public static const DONE:String = "done";
    public static const GO:String = "go";
    public static const NEXT:String = "next";
    public static const SEARCH:String = "search";
}

public final class SoftKeyboardType {
    public static const DEFAULT:String = "default";
    public static const PUNCTUATION:String = "punctuation";
    public static const URL:String = "url";
    public static const NUMBER:String = "number";
    public static const CONTACT:String = "contact";
    public static const EMAIL:String = "email";
}

public final class AutoCapitalize {
    public static const NONE:String = "none";
    public static const WORD:String = "word";
    public static const SENTENCE:String = "sentence";
    public static const ALL:String = "all";
}

public class StageTextInitOptions {
    private var m_multiline:Boolean = false;

    public function StageTextInitOptions(multiline:Boolean = false) { this.multiline = multiline; }
    public function get multiline():Boolean { return m_multiline; }
    public function set multiline(value:Boolean):void { m_multiline = value; }
}

// The characters a restrict string lets through: one bit per UTF-16 code
// unit. An empty string leaves no map (every character is refused while
// the filter is on).
internal final class StageTextRestrictMap {
    private var m_map:ByteArray = null;
    public var enabled:Boolean;

    public function StageTextRestrictMap(s:String, enabled:Boolean) {
        this.enabled = enabled;
        if (s == null || s.length == 0) return;
        m_map = new ByteArray();
        m_map.length = 8192;
        // A leading caret lets everything through, and the loop reads it
        // again, so what follows excludes.
        if (s.AS3::charCodeAt(0) == 94) setAll(true);
        var escape:Boolean = false, range:Boolean = false, allow:Boolean = true;
        var previous:int = 0;
        for (var i:int = 0; i < s.length; ++i) {
            var c:int = s.AS3::charCodeAt(i);
            if (!escape) {
                if (c == 45) { range = true; continue; }
                if (c == 92) { escape = true; continue; }
                if (c == 94) { allow = !allow; continue; }
            }
            escape = false;
            if (range) {
                for (var k:int = previous; k <= c; ++k) setCode(k, allow);
                range = false;
                previous = 0;
            } else {
                setCode(c, allow);
                previous = c;
            }
        }
    }

    public function setCode(c:int, on:Boolean):void {
        var b:int = m_map[c >> 3];
        m_map[c >> 3] = on ? (b | (1 << (c & 7))) : (b & ~(1 << (c & 7)));
    }
    public function setAll(on:Boolean):void {
        for (var i:int = 0; i < 8192; ++i) m_map[i] = on ? 255 : 0;
    }
    private function bit(c:int):Boolean { return (m_map[c >> 3] & (1 << (c & 7))) != 0; }

    public function isCharAvailable(c:int, ignoreCase:Boolean):Boolean {
        if (!enabled) return true;
        if (m_map == null) return false;
        if (bit(c)) return true;
        if (ignoreCase) {
            if (c >= 65 && c <= 90) return bit(c + 32);
            if (c >= 97 && c <= 122) return bit(c - 32);
        }
        return false;
    }
}

// The native view of one StageText: text, selection, editing focus, the
// edit filter and the soft keyboard; a text field shows it on the stage.
internal final class StageTextView {
    private var m_controller:StageTextController;
    private var m_multiline:Boolean;
    private var m_editable:Boolean = true;
    private var m_disableInteraction:Boolean = false;
    private var m_text:String = "";
    private var m_selBegin:int = 0;
    private var m_selEnd:int = 0;
    private var m_editing:Boolean = false;
    private var m_password:Boolean = false;
    private var m_shown:Boolean = true;
    private var m_onStage:Boolean = false;
    private var m_host:Sprite = null;
    // While the view lowers the stage's keyboard itself (its events are ours).
    private static var s_lowering:Boolean = false;
    // The keyboard news that arrive after the call that caused them:
    // "show", "hide" or null.
    private var m_keyboardNews:String = null;
    private var m_keyboardUp:Boolean = false;
    private var m_deactivateTrigger:int = 0;
    private var m_dispatchDeactivate:Boolean = true;
    public var restrictMap:StageTextRestrictMap = null;
    // The frame in stage pixels.
    private var m_frame:Rectangle = new Rectangle(0, 0, 0, 0);
    private var m_field:TextField = null;
    private var m_format:TextFormat = new TextFormat(null, 12, 0);
    private var m_align:String = "left";

    // The views on a stage, the last added on top.
    private static var s_onStage:Array = [];

    public function StageTextView(controller:StageTextController, multiline:Boolean) {
        m_controller = controller;
        m_multiline = multiline;
    }

    public function get multiline():Boolean { return m_multiline; }

    public function get editable():Boolean {
        if (m_onStage && m_disableInteraction) return false;
        return m_editable;
    }
    public function set editable(value:Boolean):void {
        m_editable = value;
        if (!value) endEditing();
    }
    public function set disableInteraction(value:Boolean):void {
        m_disableInteraction = value;
        if (value) endEditing();
    }

    public function get text():String { return m_text; }
    public function set text(value:String):void {
        if (value == null) value = "";
        if (!m_multiline) value = value.AS3::split("\t").join(" ");
        m_text = value;
        m_selBegin = m_selEnd = value.length;
        refresh();
    }

    public function get displayAsPassword():Boolean { return m_password; }
    public function set displayAsPassword(value:Boolean):void {
        m_password = value;
        refresh();
    }

    public function set visible(value:Boolean):void {
        m_shown = value;
        refresh();
    }

    // size: in stage pixels (the field is drawn with the stage).
    public function setFormat(font:String, size:Number, color:uint, bold:Boolean, italic:Boolean):void {
        m_format = new TextFormat(font, size, color & 0xFFFFFF, bold, italic);
        refresh();
    }
    // Alignment codes: 0 left, 1 right, 2 center, 3 justify (shown left),
    // 4 start (left), 5 end (right).
    public function set alignment(code:int):void {
        m_align = code == 1 || code == 5 ? "right" : code == 2 ? "center" : "left";
        refresh();
    }

    public function get selectionStartIndex():int { return m_multiline ? m_selBegin : -1; }
    public function get selectionEndIndex():int { return m_multiline ? m_selEnd : -1; }
    public function setSelection(a:int, b:int):void {
        var n:int = m_text.length;
        a = a < 0 ? 0 : a > n ? n : a;
        b = b < 0 ? 0 : b > n ? n : b;
        var low:int = a < b ? a : b, high:int = a < b ? b : a;
        if (m_multiline) {
            m_selBegin = low;
            m_selEnd = high;
        } else if (stageTextCodeVersion() >= 15 && low == 0 && high == n && n != 0) {
            m_selBegin = 0;
            m_selEnd = n;
        }
    }

    public function get isEditing():Boolean { return m_editing; }
    public function get willDispatchSoftKeyboardDeactivate():Boolean { return m_dispatchDeactivate; }

    // Places the view under the internal sprite, or takes it away (null).
    public function setStage(host:Sprite):void {
        if (host != null) {
            if (m_field == null) {
                m_field = new TextField();
                m_field.selectable = false;
                m_field.mouseEnabled = false;
                m_field.tabEnabled = false;
            }
            m_field.wordWrap = m_multiline;
            m_field.multiline = m_multiline;
            host.addChild(m_field);
            m_host = host;
            m_onStage = true;
            s_onStage.push(this);
            refresh();
            return;
        }
        if (!m_onStage) return;
        m_onStage = false;
        var i:int = s_onStage.indexOf(this);
        if (i >= 0) s_onStage.splice(i, 1);
        // A view that leaves its superview stops being first responder.
        endEditing();
        if (m_field != null && m_field.parent != null) m_field.parent.removeChild(m_field);
    }

    public function updateViewPort(frame:Rectangle):void {
        m_frame = frame;
        refresh();
    }
    public function get frame():Rectangle { return m_frame; }

    // The text field shows what the view would: the text (bullets for a
    // password), its font, colour and alignment, at the frame.
    private function fill(field:TextField):void {
        field.x = m_frame.x;
        field.y = m_frame.y;
        field.width = m_frame.width;
        field.height = m_frame.height;
        var format:TextFormat = new TextFormat(m_format.font, m_format.size, m_format.color, m_format.bold,
                                               m_format.italic);
        format.align = m_align;
        field.defaultTextFormat = format;
        if (m_password) {
            var dots:String = "";
            for (var i:int = 0; i < m_text.length; ++i) dots += "\u25CF";
            field.text = dots;
        } else {
            field.text = m_text;
        }
    }
    private function refresh():void {
        if (m_field == null || !m_onStage) return;
        m_field.visible = m_shown;
        fill(m_field);
    }

    // Draws the text as the view shows it into `bitmap` (over what it holds).
    public function renderInto(bitmap:BitmapData):void {
        var field:TextField = new TextField();
        field.wordWrap = m_multiline;
        field.multiline = m_multiline;
        var frame:Rectangle = m_frame;
        m_frame = new Rectangle(0, 0, frame.width, frame.height);
        fill(field);
        m_frame = frame;
        bitmap.draw(field);
    }

    // -- editing --

    // The view asks to become first responder.
    public function beginEditing():void {
        if (m_editing) return;
        if (!m_onStage) return;
        // Full screen without interaction, or not editable: refused.
        if (m_disableInteraction || !m_editable) return;
        if (m_controller.notifySoftKeyboardActivating()) return;
        // One first responder: the view that had it resigns.
        for each (var other:StageTextView in s_onStage.AS3::concat())
            if (other != this) other.endEditing();
        m_editing = true;
        hostKeysToStageText(true);
        m_controller.notifyFocusIn();
        if (!m_keyboardUp) m_keyboardNews = "show";
        watch();
    }

    // The user closed the stage's keyboard while the view edits.
    public function keyboardClosedByUser(triggerType:String):void {
        if (s_lowering || !m_editing) return;
        m_editing = false;
        m_keyboardUp = false;
        m_keyboardNews = null;
        hostKeysToStageText(editingView() != null);
        m_controller.notifyFocusOut();
        m_controller.notifySoftKeyboardDeactivateAs(triggerType);
    }

    public function endEditing():void {
        if (!m_editing) return;
        m_editing = false;
        hostKeysToStageText(editingView() != null);
        m_controller.notifyFocusOut();
        if (m_keyboardUp || m_keyboardNews == "show") m_keyboardNews = "hide";
        watch();
    }

    // An edit replacing `length` characters from `at` with `t`: false when
    // the filter refuses it.
    private function edit(at:int, length:int, t:String):Boolean {
        var m:uint = m_controller.maxChars;
        var n:int = m_text.length;
        if (m != 0 && n + t.length - length > int(m)) return false;
        if (restrictMap != null && t.length > 0) {
            for (var i:int = 0; i < t.length; ++i)
                if (!restrictMap.isCharAvailable(t.AS3::charCodeAt(i), false)) return false;
        }
        m_text = m_text.AS3::substr(0, at) + t + m_text.AS3::substr(at + length);
        m_selBegin = m_selEnd = at + t.length;
        refresh();
        m_controller.notifyChange();
        return true;
    }

    private function typeCharacter(c:String):void {
        edit(m_selBegin, m_selEnd - m_selBegin, c);
    }

    private function deleteBackward(count:int):void {
        if (m_selEnd > m_selBegin) {
            edit(m_selBegin, m_selEnd - m_selBegin, "");
            return;
        }
        var from:int = m_selBegin - count;
        if (from < 0) from = 0;
        if (from == m_selBegin) return;
        edit(from, m_selBegin - from, "");
    }

    private function pressReturn():void {
        if (m_multiline) {
            typeCharacter("\n");
            return;
        }
        if (m_controller.notifyReturnKey()) return;
        m_deactivateTrigger = 1;
        endEditing();
    }

    // The stage's keyboard comes up with the view's (its rectangle, the pan
    // that keeps the view visible); the stage's own keyboard events on the
    // internal sprite stop there.
    private function keyboardDidShow():void {
        m_keyboardUp = true;
        if (!m_editing) return;
        if (m_host != null && m_host.stage != null) m_host.requestSoftKeyboard();
        m_controller.notifySoftKeyboardActivate();
    }

    private function keyboardDidHide():void {
        m_keyboardUp = false;
        s_lowering = true;
        try {
            lowerStageKeyboard();
        } finally {
            s_lowering = false;
        }
        // Reported whatever the view's state (the switch of later content).
        m_controller.notifySoftKeyboardDeactivate(m_deactivateTrigger);
        m_deactivateTrigger = 0;
    }

    // -- the user: the input script's lines, taken at each frame --

    private static var s_watcher:Sprite = null;
    private static var s_news:Array = [];

    private function watch():void {
        if (s_news.indexOf(this) < 0) s_news.push(this);
    }

    public static function startWatching():void {
        if (s_watcher != null) return;
        s_watcher = new Sprite();
        s_watcher.addEventListener(Event.ENTER_FRAME, tick);
    }

    private static function editingView():StageTextView {
        for (var i:int = s_onStage.length - 1; i >= 0; --i)
            if (s_onStage[i].m_editing) return s_onStage[i];
        return null;
    }

    // The keyboard going down for one view comes before it coming up for
    // the next.
    private static function deliverNews():void {
        var news:Array = s_news;
        s_news = [];
        for each (var what:String in ["hide", "show"]) {
            for each (var v:StageTextView in news) {
                if (v.m_keyboardNews != what) continue;
                v.m_keyboardNews = null;
                if (what == "show") v.keyboardDidShow();
                else v.keyboardDidHide();
            }
        }
    }

    // The stage's layout as the views last saw it: its size, its device
    // scale and where it sits; null while no view is on a stage.
    private static var s_layout:String = null;

    // A stage resized, scaled or moved anew lays its views out again (each
    // hears "complete"; a new scale resolves its font again).
    private static function followLayout():void {
        var stage:Stage = null;
        for each (var v:StageTextView in s_onStage)
            if (v.m_host != null && v.m_host.stage != null) stage = v.m_host.stage;
        if (stage == null) {
            s_layout = null;
            return;
        }
        var layout:String = stage.stageWidth + "x" + stage.stageHeight + "@" + stageTextDeviceScale(1) + "+" +
                            stageTextDeviceScale(2) + "," + stageTextDeviceScale(3);
        var before:String = s_layout;
        s_layout = layout;
        if (before == null || before == layout) return;
        for each (var w:StageTextView in s_onStage.AS3::concat())
            if (w.m_onStage) w.m_controller.relayout();
    }

    private static function tick(e:Event):void {
        followLayout();
        deliverNews();
        for (var t:Array = takeStageTextTyping(); t != null; t = takeStageTextTyping()) {
            var kind:String = t[0];
            if (kind == "tap") {
                for (var i:int = s_onStage.length - 1; i >= 0; --i) {
                    var tapped:StageTextView = s_onStage[i];
                    if (tapped.m_shown && tapped.m_frame.contains(t[2], t[3])) {
                        tapped.beginEditing();
                        break;
                    }
                }
                continue;
            }
            var v:StageTextView = editingView();
            if (v == null) continue;
            if (kind == "type") {
                var s:String = t[1];
                for (var k:int = 0; k < s.length; ++k) v.typeCharacter(s.AS3::charAt(k));
            } else if (kind == "delete") {
                v.deleteBackward(t[4]);
            } else if (kind == "return") {
                v.pressReturn();
            } else if (kind == "hide") {
                v.endEditing();
            }
            deliverNews();
        }
    }
}

// The controller of one StageText: the properties script code sets, the
// viewport, and the view's events carried back to the StageText.
internal final class StageTextController {
    private var m_owner:StageText;
    private var m_view:StageTextView;
    private var m_restrict:String = null;
    private var m_viewPort:Array = [0x7ffffff, 0x7ffffff, 0x7ffffff, 0x7ffffff]; // xmin xmax ymin ymax
    public var maxChars:uint = 0;
    public var softKeyboardType:int = 0;
    public var autoCapitalize:int = 0;
    public var returnKeyLabel:int = 0;
    private var m_textAlign:int = 4;
    private var m_color:uint = 0xFF000000;
    private var m_fontFamily:String = null;
    private var m_fontSize:int = 0;
    private var m_bold:Boolean = false;
    private var m_italic:Boolean = false;
    private var m_visible:Boolean;
    private var m_autoCorrect:Boolean = false;
    public var locale:String = null;
    // Device pixels per stage pixel, as last taken from the stage's layout.
    private var m_viewScale:Number = 1.0;

    public function StageTextController(owner:StageText, multiline:Boolean) {
        m_owner = owner;
        m_view = new StageTextView(this, multiline);
        m_visible = stageTextCodeVersion() >= 14;
        StageTextView.startWatching();
    }

    public function dispose():void {
        m_view.setStage(null);
        m_owner = null;
    }

    // The font size is in device pixels: the view's font takes whole points
    // of the screen (fontSize / screen scale, truncated) at the stage's
    // scale, rounded to whole points; the field, drawn with the stage, gets
    // that size back in stage pixels.
    private function resolveFont():void {
        var family:String = m_fontFamily == null || m_fontFamily.length == 0 ? "_sans" : m_fontFamily;
        var screen:Number = stageTextDeviceScale(0);
        var points:int = int(Number(int(m_fontSize / screen)) * m_viewScale + 0.5);
        m_view.setFormat(family, points * screen / m_viewScale, m_color, m_bold, m_italic);
    }

    public function get text():String { return m_view.text; }
    public function set text(value:String):void { m_view.text = value; }
    public function get fontFamily():String { return m_fontFamily; }
    public function set fontFamily(value:String):void { m_fontFamily = value; resolveFont(); }
    public function get fontSize():int { return m_fontSize; }
    public function set fontSize(value:int):void { m_fontSize = value; resolveFont(); }
    public function get color():uint { return m_color; }
    public function set color(value:uint):void { m_color = value; resolveFont(); }
    public function get bold():Boolean { return m_bold; }
    public function set bold(value:Boolean):void { m_bold = value; resolveFont(); }
    public function get italic():Boolean { return m_italic; }
    public function set italic(value:Boolean):void { m_italic = value; resolveFont(); }
    public function get displayAsPassword():Boolean { return m_view.displayAsPassword; }
    public function set displayAsPassword(value:Boolean):void { m_view.displayAsPassword = value; }
    public function get textAlign():int { return m_textAlign; }
    public function set textAlign(value:int):void { m_textAlign = value; m_view.alignment = value; }
    public function get autoCorrect():Boolean { return m_autoCorrect; }
    public function set autoCorrect(value:Boolean):void { m_autoCorrect = value; }
    public function get visible():Boolean { return m_visible; }
    public function set visible(value:Boolean):void { m_visible = value; m_view.visible = value; }
    public function get editable():Boolean { return m_view.editable; }
    public function set editable(value:Boolean):void { m_view.editable = value; }
    public function set disableInteraction(value:Boolean):void { m_view.disableInteraction = value; }

    public function get restrict():String { return m_restrict; }
    public function set restrict(value:String):void {
        m_restrict = value;
        m_view.restrictMap = new StageTextRestrictMap(value == null ? "" : value, value != null);
    }

    public function addToStage(stage:Stage, host:Sprite):void {
        m_view.setStage(host);
        setViewPort(stage, m_viewPort[0], m_viewPort[1], m_viewPort[2], m_viewPort[3]);
    }
    public function removeFromStage(stage:Stage):void {
        // The soft keyboard's area on the stage stays as the stage keeps it.
        m_view.setStage(null);
    }

    // The viewport in stage pixels; placed on the stage at once (this host
    // draws the stage at its own scale), then "complete".
    public function setViewPort(stage:Stage, xmin:int, xmax:int, ymin:int, ymax:int):void {
        m_viewPort = [xmin, xmax, ymin, ymax];
        if (stage == null) return;
        m_view.updateViewPort(new Rectangle(xmin, ymin, xmax - xmin, ymax - ymin));
        var scale:Number = stageTextDeviceScale(1);
        if (scale != m_viewScale) {
            m_viewScale = scale;
            resolveFont();
        }
        if (m_owner != null) m_owner.onComplete();
    }
    // The stage's layout changed: the viewport is placed again.
    public function relayout():void {
        if (m_owner != null) m_owner.relayout();
    }

    public function assignFocus():void { m_view.beginEditing(); }
    public function endEditing():void { m_view.endEditing(); }
    public function selectRange(anchor:int, active:int):void { m_view.setSelection(anchor, active); }
    public function get selectionAnchorIndex():int { return m_view.selectionStartIndex; }
    public function get selectionActiveIndex():int { return m_view.selectionEndIndex; }

    public function drawViewPortToBitmapData(bitmap:BitmapData):Boolean {
        m_view.renderInto(bitmap);
        return true;
    }

    // -- the view's events --
    public function notifyFocusIn():void { if (m_owner != null) m_owner.onFocusChange(true); }
    public function notifyFocusOut():void { if (m_owner != null) m_owner.onFocusChange(false); }
    public function notifyChange():void { if (m_owner != null) m_owner.onChange(); }
    public function notifySoftKeyboardActivating():Boolean {
        return m_owner != null && m_owner.onSoftKeyboardActivating();
    }
    public function notifySoftKeyboardActivate():void { if (m_owner != null) m_owner.onSoftKeyboardActivate(); }
    public function notifySoftKeyboardDeactivate(trigger:int):void {
        notifySoftKeyboardDeactivateAs(trigger == 1 ? "userTriggered" : "contentTriggered");
    }
    public function notifySoftKeyboardDeactivateAs(triggerType:String):void {
        if (m_owner != null) m_owner.onSoftKeyboardDeactivate(triggerType);
    }
    public function keyboardClosedByUser(triggerType:String):void { m_view.keyboardClosedByUser(triggerType); }
    // A keyDown and a keyUp of the Enter key: true when either was prevented.
    public function notifyReturnKey():Boolean {
        if (m_owner == null) return false;
        var down:Boolean = m_owner.onKeyboardEvent(13, true);
        var up:Boolean = m_owner.onKeyboardEvent(13, false);
        return down || up;
    }
}

// The sprite that stands for a StageText on the display list; the stage's
// focus and soft keyboard see the control through it.
internal final class StageTextImpl extends Sprite {
    internal var owner:StageText = null;

    public function StageTextImpl() {
        focusRect = false;
        tabIndex = -1;
        tabEnabled = true;
        // The tab key does not move the focus away.
        addEventListener(FocusEvent.KEY_FOCUS_CHANGE, function (e:FocusEvent):void { e.preventDefault(); });
        addEventListener(KeyboardEvent.KEY_DOWN, systemKey, false, int.MAX_VALUE);
        addEventListener(KeyboardEvent.KEY_UP, systemKey, false, int.MAX_VALUE);
        addEventListener(FocusEvent.FOCUS_OUT, function (e:FocusEvent):void {
            e.stopImmediatePropagation();
            onNativeFocusOut();
        });
        addEventListener(SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATE, function (e:SoftKeyboardEvent):void {
            e.stopImmediatePropagation();
        });
        addEventListener(SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATING, function (e:SoftKeyboardEvent):void {
            e.stopImmediatePropagation();
        });
        addEventListener(SoftKeyboardEvent.SOFT_KEYBOARD_DEACTIVATE, function (e:SoftKeyboardEvent):void {
            e.stopImmediatePropagation();
            onNativeSoftKeyboardDeactivate(e.triggerType);
        });
    }

    // The device's back, menu and search keys go on to the stage.
    private function systemKey(e:KeyboardEvent):void { StageText.passDeviceKey(stage, e); }

    internal function onNativeFocusOut():void {
        if (owner == null) return;
        owner.focusLeft();
    }

    internal function onNativeSoftKeyboardDeactivate(triggerType:String):void {
        if (owner == null) return;
        owner.keyboardClosed(triggerType);
    }

    internal function addFullScreenListeners():void {
        if (stage != null) stage.addEventListener("fullScreen", displayStateChanged);
    }
    internal function removeFullScreenListeners():void {
        if (stage != null) stage.removeEventListener("fullScreen", displayStateChanged);
    }
    private function displayStateChanged(e:Event):void {
        if (owner != null) owner.onDisplayStateChange();
    }
}

public final class StageText extends EventDispatcher {
    private static const kEmpty:Number = 134217727.0;

    private var m_impl:StageTextImpl = null;
    private var m_controller:StageTextController = null;
    private var m_xmin:Number = kEmpty;
    private var m_ymin:Number = kEmpty;
    private var m_xmax:Number = kEmpty;
    private var m_ymax:Number = kEmpty;
    private var m_multiline:Boolean = false;

    public function StageText(initOptions:StageTextInitOptions = null) {
        if (initOptions == null) initOptions = new StageTextInitOptions(false);
        super();
        init(initOptions);
    }

    private function init(options:StageTextInitOptions):void {
        m_impl = new StageTextImpl();
        m_impl.owner = this;
        m_multiline = options.multiline;
        m_controller = new StageTextController(this, m_multiline);
        m_controller.locale = "en";
        m_controller.fontSize = 12;
        live().editable = true;
        m_impl.needsSoftKeyboard = true;
    }

    private function live():StageTextController {
        if (m_controller == null) PlayerGlue.throwError(Error, 3694);
        return m_controller;
    }

    private static function accepted(name:String):void { PlayerGlue.throwError(ArgumentError, 2008, name); }
    private static function codeOf(value:String, names:Array, name:String):int {
        var i:int = value == null ? -1 : names.indexOf(value);
        if (i < 0) accepted(name);
        return i;
    }
    private static function nameOf(code:int, names:Array, fallback:String):String {
        return code >= 0 && code < names.length ? names[code] : fallback;
    }
    private static const kReturnKeys:Array = ["default", "done", "go", "next", "search"];
    private static const kAlignments:Array = ["left", "right", "center", "justify", "start", "end"];
    private static const kKeyboards:Array = ["default", "punctuation", "url", "number", "contact", "email"];
    private static const kCapitals:Array = ["none", "word", "sentence", "all"];

    // A native view's back, menu and search keys go on to the stage: a key
    // down the stage's listeners prevent is prevented here too.
    player_internal static function passDeviceKey(stage:Stage, e:KeyboardEvent):void {
        if (e.keyCode != Keyboard.BACK && e.keyCode != Keyboard.MENU && e.keyCode != Keyboard.SEARCH) return;
        if (stage != null) {
            var passed:Boolean = stage.dispatchEvent(e);
            e.stopImmediatePropagation();
            if (e.type == KeyboardEvent.KEY_DOWN && !passed) e.preventDefault();
        }
    }

    public function get editable():Boolean { return live().editable; }
    public function set editable(value:Boolean):void {
        live().editable = value;
        m_impl.needsSoftKeyboard = value;
    }
    public function get text():String { return live().text; }
    public function set text(value:String):void { live().text = value; }
    public function get fontFamily():String { return live().fontFamily; }
    public function set fontFamily(value:String):void { live().fontFamily = value; }
    public function get fontSize():int { return live().fontSize; }
    public function set fontSize(value:int):void { live().fontSize = value; }
    public function get color():uint { return live().color & 0xFFFFFF; }
    public function set color(value:uint):void { live().color = value | 0xFF000000; }
    public function get fontWeight():String { return live().bold ? "bold" : "normal"; }
    public function set fontWeight(value:String):void {
        var c:StageTextController = live();
        if (value === "bold") c.bold = true;
        else if (value === "normal") c.bold = false;
        else accepted("fontWeight");
    }
    public function get fontPosture():String { return live().italic ? "italic" : "normal"; }
    public function set fontPosture(value:String):void {
        var c:StageTextController = live();
        if (value === "italic") c.italic = true;
        else if (value === "normal") c.italic = false;
        else accepted("fontPosture");
    }
    public function get displayAsPassword():Boolean { return live().displayAsPassword; }
    public function set displayAsPassword(value:Boolean):void { live().displayAsPassword = value; }
    public function get maxChars():int { return int(live().maxChars); }
    public function set maxChars(value:int):void { live().maxChars = uint(value); }
    public function get multiline():Boolean { return m_multiline; }
    public function get restrict():String { return live().restrict; }
    public function set restrict(value:String):void { live().restrict = value; }
    public function get returnKeyLabel():String { return nameOf(live().returnKeyLabel, kReturnKeys, "default"); }
    public function set returnKeyLabel(value:String):void {
        var c:StageTextController = live();
        c.returnKeyLabel = codeOf(value, kReturnKeys, "returnKeyLabel");
    }
    public function get textAlign():String { return nameOf(live().textAlign, kAlignments, "start"); }
    public function set textAlign(value:String):void {
        var c:StageTextController = live();
        c.textAlign = codeOf(value, kAlignments, "textAlign");
    }
    public function get softKeyboardType():String { return nameOf(live().softKeyboardType, kKeyboards, "default"); }
    public function set softKeyboardType(value:String):void {
        var c:StageTextController = live();
        c.softKeyboardType = codeOf(value, kKeyboards, "softKeyboardType");
    }
    public function get autoCapitalize():String { return nameOf(live().autoCapitalize, kCapitals, "none"); }
    public function set autoCapitalize(value:String):void {
        var c:StageTextController = live();
        c.autoCapitalize = codeOf(value, kCapitals, "autoCapitalize");
    }
    public function get autoCorrect():Boolean { return live().autoCorrect; }
    public function set autoCorrect(value:Boolean):void { live().autoCorrect = value; }
    public function get locale():String { return live().locale; }
    public function set locale(value:String):void { live().locale = value; }
    public function get visible():Boolean { return live().visible; }
    public function set visible(value:Boolean):void { live().visible = value; }
    public function get selectionAnchorIndex():int { return live().selectionAnchorIndex; }
    public function get selectionActiveIndex():int { return live().selectionActiveIndex; }

    public function selectRange(anchorIndex:int, activeIndex:int):void { live().selectRange(anchorIndex, activeIndex); }

    public function assignFocus():void {
        var c:StageTextController = live();
        if (!c.editable || m_impl.stage == null) return;
        m_impl.stage.focus = m_impl;
        c.assignFocus();
    }

    public function get stage():Stage { return m_impl == null ? null : m_impl.stage; }
    public function set stage(newStage:Stage):void {
        var c:StageTextController = live();
        var old:Stage = m_impl.stage;
        if (newStage == old) return;
        if (old != null) {
            try {
                m_impl.removeFullScreenListeners();
            } catch (e:*) {}
            c.removeFromStage(old);
            old.removeChild(m_impl);
            if (newStage == null) {
                m_impl.owner = null;
                return;
            }
        } else if (newStage == null) {
            return;
        }
        m_impl.owner = this;
        newStage.addChild(m_impl);
        c.addToStage(newStage, m_impl);
        try {
            m_impl.addFullScreenListeners();
        } catch (e:*) {}
    }

    public function get viewPort():Rectangle {
        if (m_xmin == kEmpty || m_ymin == kEmpty || m_xmax == kEmpty || m_ymax == kEmpty)
            return new Rectangle(0, 0, 0, 0);
        return new Rectangle(m_xmin, m_ymin, m_xmax - m_xmin, m_ymax - m_ymin);
    }
    public function set viewPort(rect:Rectangle):void {
        var c:StageTextController = live();
        if (rect == null) PlayerGlue.throwError(TypeError, 2007, "rect");
        var x:Number = rect.x, y:Number = rect.y, w:Number = rect.width, h:Number = rect.height;
        if (!isFinite(x) || !isFinite(y) || !isFinite(w) || !isFinite(h)) PlayerGlue.throwError(ArgumentError, 2004);
        var right:Number = x + w, bottom:Number = y + h;
        if (x < -8192 || x > 8191 || y < -8192 || y > 8191 || right > 8191 || bottom > 8191)
            PlayerGlue.throwError(ArgumentError, 2006);
        if (x == kEmpty || y == kEmpty || right == kEmpty || bottom == kEmpty || x > right || y > bottom)
            PlayerGlue.throwError(ArgumentError, 2004);
        if (x == m_xmin && y == m_ymin && right == m_xmax && bottom == m_ymax) return;
        m_xmin = x;
        m_ymin = y;
        m_xmax = right;
        m_ymax = bottom;
        c.setViewPort(m_impl.stage, int(x), int(right), int(y), int(bottom));
    }

    public function drawViewPortToBitmapData(bitmap:BitmapData):void {
        if (bitmap == null) PlayerGlue.throwError(TypeError, 2007, "bitmap");
        var c:StageTextController = live();
        if (bitmap.height != m_ymax - m_ymin || bitmap.width != m_xmax - m_xmin)
            PlayerGlue.throwError(ArgumentError, 2004);
        c.drawViewPortToBitmapData(bitmap);
    }

    public function dispose():void {
        var c:StageTextController = live();
        stage = null;
        c.dispose();
        m_controller = null;
        m_impl.owner = null;
        m_impl = null;
    }

    // -- what the controller reports --

    internal function onFocusChange(gained:Boolean):void {
        if (!gained) return;
        var s:Stage = m_impl == null ? null : m_impl.stage;
        if (s != null && s.focus != m_impl) {
            m_impl.softKeyboardInputAreaOfInterest = viewPort;
            s.focus = m_impl;
        }
        dispatchEvent(new FocusEvent(FocusEvent.FOCUS_IN, false, false, null));
    }
    internal function focusLeft():void {
        if (m_controller != null) m_controller.endEditing();
        dispatchEvent(new FocusEvent(FocusEvent.FOCUS_OUT, false, false, null));
    }
    internal function keyboardClosed(triggerType:String):void {
        if (m_controller != null) m_controller.keyboardClosedByUser(triggerType);
    }
    internal function onChange():void { dispatchEvent(new Event(Event.CHANGE)); }
    internal function onSoftKeyboardActivating():Boolean {
        var e:SoftKeyboardEvent = new SoftKeyboardEvent(SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATING, false, true, null,
                                                        "contentTriggered");
        dispatchEvent(e);
        return e.isDefaultPrevented();
    }
    internal function onSoftKeyboardActivate():void {
        dispatchEvent(new SoftKeyboardEvent(SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATE, false, false, null,
                                            "contentTriggered"));
    }
    internal function onSoftKeyboardDeactivate(triggerType:String):void {
        dispatchEvent(new SoftKeyboardEvent(SoftKeyboardEvent.SOFT_KEYBOARD_DEACTIVATE, false, false, null,
                                            triggerType == null ? "contentTriggered" : triggerType));
    }
    // The return key: keyDown (cancelable) or keyUp; true when prevented.
    internal function onKeyboardEvent(keyCode:uint, down:Boolean):Boolean {
        var e:KeyboardEvent = new KeyboardEvent(down ? KeyboardEvent.KEY_DOWN : KeyboardEvent.KEY_UP, false, down, 0,
                                                keyCode, 0);
        dispatchEvent(e);
        return e.isDefaultPrevented();
    }
    internal function onComplete():void { dispatchEvent(new Event(Event.COMPLETE)); }
    internal function relayout():void {
        if (m_controller == null || m_impl == null) return;
        m_controller.setViewPort(m_impl.stage, int(m_xmin), int(m_xmax), int(m_ymin), int(m_ymax));
    }
    internal function onDisplayStateChange():void {
        if (m_controller == null || m_impl == null || m_impl.stage == null) return;
        m_controller.disableInteraction = m_impl.stage.displayState == "fullScreen";
    }
}

}
