// The classes of features this device does not have or has only as data:
// windows, icons, drag and drop, printing, workers, push notifications,
// the camera interface, automation, authoring and the constant holders that
// go with them. Each answers what the device answers: not supported, empty,
// or the error of a refused call.
package tevix.display {

import tevix.desktop.NativeApplication;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.errors.IllegalOperationError;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.utils.ByteArray;
import tevix.utils.Timer;

use namespace AS3;

use namespace player_internal;

// What BitmapData.draw accepts: display objects and bitmap data.
public interface IBitmapDrawable {}

// A loaded legacy movie. Calls into its script and callbacks from it need a
// bridge this player does not have: both are refused (error 2014).
[native(cls="AVM1MovieClass", instance="AVM1MovieObject", methods="auto")]
public class AVM1Movie extends DisplayObject {
    private var callbackTable:Object;
    public function AVM1Movie() {
        super();
        callbackTable = {};
        _setCallAS3(_callAS3);
    }
    private native function get _interopAvailable():Boolean;
    private native function _callAS2(functionName:String, data:ByteArray):void;
    private native function _setCallAS3(closure:Function):void;

    public function call(functionName:String, ...args):* {
        if (!_interopAvailable) PlayerGlue.throwError(IllegalOperationError, 2014);
        var data:ByteArray = new ByteArray();
        data.objectEncoding = 0;
        data.writeObject(args);
        _callAS2(functionName, data);
        if (data.length == 0) return null;
        data.position = 0;
        return data.readObject();
    }
    public function addCallback(functionName:String, closure:Function):void {
        if (!_interopAvailable) PlayerGlue.throwError(IllegalOperationError, 2014);
        callbackTable[functionName] = closure;
    }
    private function _callAS3(functionName:String, data:ByteArray):void {
        var closure:Function = callbackTable[functionName];
        if (closure == null) PlayerGlue.throwError(Error, 2133, functionName);
        data.position = 0;
        var args:Array = data.readObject() as Array;
        var result:* = closure.apply(null, args);
        data.position = 0;
        data.length = 0;
        data.writeObject(result);
    }
}

public final class JPEGXREncoderOptions {
    public var quantization:uint;
    public var colorSpace:String;
    public var trimFlexBits:uint;
    public function JPEGXREncoderOptions(quantization:uint = 20, colorSpace:String = "auto", trimFlexBits:uint = 0) {
        this.quantization = quantization;
        this.colorSpace = colorSpace;
        this.trimFlexBits = trimFlexBits;
    }
}

// The options a window is made with; names outside each table are refused.
public class NativeWindowInitOptions {
    private static const TYPES:Array = ["normal", "lightweight", "utility", "modal"];
    private static const CHROMES:Array = ["standard", "alternate", "utility", "none"];
    private static const RENDER_MODES:Array = ["auto", "cpu", "gpu", "direct"];
    private var m_type:int = 0;
    private var m_chrome:int = 0;
    private var m_renderMode:int = 0;
    private var m_owner:NativeWindow = null;
    public var transparent:Boolean = false;
    public var minimizable:Boolean = true;
    public var maximizable:Boolean = true;
    public var resizable:Boolean = true;
    public function NativeWindowInitOptions() {}
    private static function codeOf(table:Array, name:String):int {
        var code:int = name == null ? -1 : table.indexOf(name);
        if (code < 0) PlayerGlue.throwError(ArgumentError, 2004);
        return code;
    }
    public function get type():String { return TYPES[m_type]; }
    public function set type(value:String):void { m_type = codeOf(TYPES, value); }
    public function get systemChrome():String { return CHROMES[m_chrome]; }
    public function set systemChrome(value:String):void { m_chrome = codeOf(CHROMES, value); }
    public function get renderMode():String { return RENDER_MODES[m_renderMode]; }
    public function set renderMode(value:String):void { m_renderMode = codeOf(RENDER_MODES, value); }
    public function get owner():NativeWindow { return m_owner; }
    public function set owner(value:NativeWindow):void { m_owner = value; }
}

[native("app_screens")]
internal native function screenRecords(what:int, x:Number, y:Number, width:Number, height:Number):Array;

// A screen of the device, as the platform reports it: bounds and visible
// bounds (the screen without the status bar) in device pixels.
public final class Screen extends EventDispatcher {
    private static var s_making:Boolean = false;
    private var m_bounds:Rectangle;
    private var m_visibleBounds:Rectangle;
    private var m_colorDepth:int;
    public function Screen() {
        if (!s_making) PlayerGlue.throwError(ArgumentError, 2012, "Screen");
        super();
    }
    // Nine ints a screen: bounds {left, right, top, bottom}, visible bounds
    // the same way, colour depth.
    private static function fromRecords(list:Array):Array {
        var out:Array = [];
        for (var i:int = 0; i + 8 < list.length; i += 9) out.push(made(list, i));
        return out;
    }
    private static function made(list:Array, i:int):Screen {
        s_making = true;
        var s:Screen;
        try {
            s = new Screen();
        } finally {
            s_making = false;
        }
        s.m_bounds = new Rectangle(list[i], list[i + 2], list[i + 1] - list[i], list[i + 3] - list[i + 2]);
        s.m_visibleBounds = new Rectangle(list[i + 4], list[i + 6], list[i + 5] - list[i + 4], list[i + 7] - list[i + 6]);
        s.m_colorDepth = list[i + 8];
        return s;
    }
    public static function get mainScreen():Screen {
        var list:Array = screenRecords(1, 0, 0, 0, 0);
        return list == null || list.length < 9 ? null : made(list, 0);
    }
    public static function get screens():Array { return fromRecords(screenRecords(0, 0, 0, 0, 0)); }
    public static function getScreensForRectangle(rect:Rectangle):Array {
        if (rect == null) PlayerGlue.throwError(TypeError, 2007, "rect");
        return fromRecords(screenRecords(2, rect.x, rect.y, rect.width, rect.height));
    }
    public function get bounds():Rectangle { return m_bounds; }
    public function get visibleBounds():Rectangle { return m_visibleBounds; }
    public function get colorDepth():int { return m_colorDepth; }
}

// A window of the application. This device shows its one window itself:
// the first window, with the stage, is as large as the screen's application
// frame and cannot be moved or sized. Windows made by script have no window
// of the device: they keep their options, title and bounds as data, are
// never visible or active, and ignore activate(). Any window closes on the
// next turn ("closing", then "close"); the first window's close ends the
// application (a cancelable "exiting" first).
public class NativeWindow extends EventDispatcher {
    private var m_options:NativeWindowInitOptions;
    private var m_title:String = "";
    private var m_closed:Boolean = false;
    private var m_closePending:Boolean;
    private var m_bounds:Rectangle = new Rectangle();
    public function NativeWindow(initOptions:NativeWindowInitOptions) {
        m_options = new NativeWindowInitOptions();
        // Once the application has its first window, a window made by script
        // gets neither a platform window nor a stage, and its options are not
        // looked at: null is no error then.
        if (initOptions == null) {
            if (PlayerGlue.initialWindowTitle == null) PlayerGlue.throwError(TypeError, 2007, "initOptions");
            return;
        }
        m_options.type = initOptions.type;
        m_options.systemChrome = initOptions.systemChrome;
        m_options.renderMode = initOptions.renderMode;
        m_options.transparent = initOptions.transparent;
        m_options.minimizable = initOptions.minimizable;
        m_options.maximizable = initOptions.maximizable;
        m_options.resizable = initOptions.resizable;
        m_options.owner = initOptions.owner;
    }
    // The first window of the application: type "normal", chrome "standard",
    // neither transparent, minimizable, maximizable nor resizable, the title
    // of the descriptor, and the player's stage. It hears the application's
    // activation changes.
    player_internal static function initialWindow(stage:Stage, title:String):NativeWindow {
        var options:NativeWindowInitOptions = new NativeWindowInitOptions();
        options.type = "normal";
        options.systemChrome = "standard";
        options.transparent = false;
        options.minimizable = false;
        options.maximizable = false;
        options.resizable = false;
        var w:NativeWindow = new NativeWindow(options);
        w.title = title;
        w.m_stage = stage;
        w.m_activation = new EventDispatcher();
        w.m_activation.addEventListener(Event.ACTIVATE, w.applicationActivation);
        w.m_activation.addEventListener(Event.DEACTIVATE, w.applicationActivation);
        return w;
    }
    private var m_stage:Stage = null;
    // The window's own activation state (the first window only): it follows
    // the application's, and activate() sets it again.
    private var m_activation:EventDispatcher = null;
    private var m_windowActive:Boolean = true;
    private function applicationActivation(e:Event):void { setWindowActive(e.type == Event.ACTIVATE); }
    private function setWindowActive(on:Boolean):void {
        if (m_closed || on == m_windowActive) return;
        m_windowActive = on;
        dispatchEvent(new Event(on ? Event.ACTIVATE : Event.DEACTIVATE, false, false));
    }

    public static function get isSupported():Boolean { return false; }
    public static function get supportsMenu():Boolean { return false; }
    public static function get supportsNotification():Boolean { return false; }
    public static function get supportsTransparency():Boolean { return false; }
    public function get type():String { return m_options.type; }
    public function get systemChrome():String { return m_options.systemChrome; }
    public function get renderMode():String { return m_options.renderMode; }
    public function get transparent():Boolean { return m_options.transparent; }
    public function get minimizable():Boolean { return m_options.minimizable; }
    public function get maximizable():Boolean { return m_options.maximizable; }
    public function get resizable():Boolean { return m_options.resizable; }
    public function get owner():NativeWindow { return m_options.owner; }
    public function get title():String { return m_title; }
    public function set title(value:String):void { m_title = value == null ? "" : value; }
    public function get closed():Boolean { return m_closed; }
    // Only the first window is shown: it is the key window and visible
    // until it has closed.
    public function get active():Boolean { return m_stage != null && !m_closed; }
    public function get visible():Boolean { return m_stage != null && !m_closed; }
    public function get stage():Stage { return m_stage; }
    // The first window's bounds are the application frame of the main
    // screen, in points; setting them changes nothing.
    public function get bounds():Rectangle {
        if (m_stage == null) return m_bounds.clone();
        var frame:Array = screenRecords(3, 0, 0, 0, 0);
        return new Rectangle(0, 0, frame[0], frame[1]);
    }
    public function set bounds(value:Rectangle):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "bounds");
        if (m_stage == null) m_bounds = value.clone();
    }
    // The device's limits: no window is smaller than nothing or larger than
    // 320 by 480 on any device; the first window's limits cannot be set.
    public static function get systemMinSize():Point { return new Point(0, 0); }
    public static function get systemMaxSize():Point { return new Point(320, 480); }
    private var m_minSize:Point = new Point(0, 0);
    private var m_maxSize:Point = new Point(320, 480);
    public function get minSize():Point { return m_minSize.clone(); }
    public function set minSize(value:Point):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "minSize");
        if (m_stage == null) m_minSize = value.clone();
    }
    public function get maxSize():Point { return m_maxSize.clone(); }
    public function set maxSize(value:Point):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "maxSize");
        if (m_stage == null) m_maxSize = value.clone();
    }
    public function get x():Number { return bounds.x; }
    public function set x(value:Number):void { if (m_stage == null) m_bounds.x = value; }
    public function get y():Number { return bounds.y; }
    public function set y(value:Number):void { if (m_stage == null) m_bounds.y = value; }
    public function get width():Number { return bounds.width; }
    public function set width(value:Number):void { if (m_stage == null) m_bounds.width = value; }
    public function get height():Number { return bounds.height; }
    public function set height(value:Number):void { if (m_stage == null) m_bounds.height = value; }
    // Nothing once closed or closing; otherwise the first window becomes
    // the active one again ("activate" when it was not).
    public function activate():void {
        if (m_stage == null || m_closed || m_closePending) return;
        setWindowActive(true);
    }
    public function orderToFront():Boolean { return m_stage != null && !m_closed && !m_closePending; }
    public function close():void {
        if (m_closed || m_closePending) return;
        m_closePending = true;
        // During the system's exit the window closes at once.
        var application:NativeApplication = NativeApplication.nativeApplication;
        if (application.inSystemExit) {
            closeForGood();
            return;
        }
        var t:Timer = Timer.paced(0, 1);
        t.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void { closeForGood(); });
        t.start();
    }
    private function closeForGood():void {
        dispatchEvent(new Event(Event.CLOSING, false, false));
        m_closed = true;
        dispatchEvent(new Event(Event.CLOSE, false, false));
        if (m_stage == null) return;
        if (m_activation != null) {
            m_activation.removeEventListener(Event.ACTIVATE, applicationActivation);
            m_activation.removeEventListener(Event.DEACTIVATE, applicationActivation);
        }
        // It was the application's only open window.
        NativeApplication.nativeApplication.lastWindowClosed();
    }
    public function listOwnedWindows():Vector.<NativeWindow> { return new Vector.<NativeWindow>(); }
}

}

package tevix.events {

use namespace AS3;

public final class GesturePhase {
    public static const BEGIN:String = "begin";
    public static const UPDATE:String = "update";
    public static const END:String = "end";
    public static const ALL:String = "all";
}

public final class TouchEventIntent {
    public static const UNKNOWN:String = "unknown";
    public static const PEN:String = "pen";
    public static const ERASER:String = "eraser";
}

}

package tevix.text.ime {

import tevix.geom.Rectangle;

use namespace AS3;

// What an editor implements to take part in input-method composition.
public interface IIMEClient {
    function get compositionStartIndex():int;
    function get compositionEndIndex():int;
    function get verticalTextLayout():Boolean;
    function get selectionAnchorIndex():int;
    function get selectionActiveIndex():int;
    function updateComposition(text:String, attributes:Vector.<CompositionAttributeRange>,
                               compositionStartIndex:int, compositionEndIndex:int):void;
    function confirmComposition(text:String = null, preserveSelection:Boolean = false):void;
    function getTextBounds(startIndex:int, endIndex:int):Rectangle;
    function getTextInRange(startIndex:int = -1, endIndex:int = -1):String;
    function selectRange(anchorIndex:int, activeIndex:int):void;
}

// One clause of a composition.
public final class CompositionAttributeRange {
    public var relativeStart:int;
    public var relativeEnd:int;
    public var selected:Boolean;
    public var converted:Boolean;
    public function CompositionAttributeRange(relativeStart:int, relativeEnd:int, selected:Boolean,
                                              converted:Boolean) {
        this.relativeStart = relativeStart;
        this.relativeEnd = relativeEnd;
        this.selected = selected;
        this.converted = converted;
    }
}

}

package tevix.system {

import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.StatusEvent;
import tevix.events.player_internal;
import tevix.utils.ByteArray;
import vexli.utils.ProductManager;

use namespace AS3;

use namespace player_internal;

public final class TouchscreenType {
    public static const FINGER:String = "finger";
    public static const STYLUS:String = "stylus";
    public static const NONE:String = "none";
}

public final class IMEConversionMode {
    public static const ALPHANUMERIC_FULL:String = "ALPHANUMERIC_FULL";
    public static const ALPHANUMERIC_HALF:String = "ALPHANUMERIC_HALF";
    public static const CHINESE:String = "CHINESE";
    public static const JAPANESE_HIRAGANA:String = "JAPANESE_HIRAGANA";
    public static const JAPANESE_KATAKANA_FULL:String = "JAPANESE_KATAKANA_FULL";
    public static const JAPANESE_KATAKANA_HALF:String = "JAPANESE_KATAKANA_HALF";
    public static const KOREAN:String = "KOREAN";
    public static const UNKNOWN:String = "UNKNOWN";
}

public final class SecurityPanel {
    public static const DEFAULT:String = "default";
    public static const PRIVACY:String = "privacy";
    public static const LOCAL_STORAGE:String = "localStorage";
    public static const MICROPHONE:String = "microphone";
    public static const CAMERA:String = "camera";
    public static const DISPLAY:String = "display";
    public static const SETTINGS_MANAGER:String = "settingsManager";
}

// The names of the application's permissions.
public final class SecurityPrivilege {
    public static const FILE:String = "file";
    public static const FILE_READ:String = "fileRead";
    public static const FILE_WRITE:String = "fileWrite";
    public static const FILE_APPSTORE:String = "fileAppstore";
    public static const FILE_PATHACCESS:String = "filePathAccess";
    public static const FILE_TEMP:String = "fileTemp";
    public static const FILE_WRITE_RESOURCE:String = "fileWriteResource";
    public static const HTTP_ALL:String = "httpAll";
    public static const HTML:String = "html";
    public static const WINDOW:String = "window";
    public static const SCREEN:String = "screen";

    // Whether the running code may use the privilege (a SecurityError named
    // by it when not): see PlayerGlue.checkPrivilege, which the file classes
    // call themselves so that their first use sets up no further scripts.
    player_internal static function check(name:String):void {
        PlayerGlue.checkPrivilege(name);
    }
}

public final class WorkerState {
    public static const NEW:String = "new";
    public static const RUNNING:String = "running";
    public static const TERMINATED:String = "terminated";
}

public final class MessageChannelState {
    public static const OPEN:String = "open";
    public static const CLOSING:String = "closing";
    public static const CLOSED:String = "closed";
}

// Background workers are not supported: only the primordial worker and its
// domain exist.
public final class WorkerDomain {
    private static var _current:WorkerDomain = new WorkerDomain();
    public function WorkerDomain() {}
    public static function get isSupported():Boolean { return false; }
    public static function get current():WorkerDomain { return _current; }
    public function createWorker(swf:ByteArray, giveAppPrivileges:Boolean = false):Worker { return null; }
    public function listWorkers():Vector.<Worker> { return null; }
}

public final class Worker extends EventDispatcher {
    private static var _current:Worker = new Worker();
    private var _byteCode:ByteArray = null;
    public function Worker() {}
    public static function get isSupported():Boolean { return false; }
    public static function get current():Worker { return _current; }
    public function get isPrimordial():Boolean { return true; }
    public function get state():String { return internalGetState(); }
    private function internalGetState():String { return null; }
    public function start():void { internalStart(); }
    private function internalStart():void {}
    public function setSharedProperty(key:String, value:*):void { internalSetSharedProperty(key, value); }
    private function internalSetSharedProperty(key:String, value:*):void {}
    public function getSharedProperty(key:String):* { return internalGetSharedProperty(key); }
    private function internalGetSharedProperty(key:String):* { return undefined; }
    public function createMessageChannel(receiver:Worker):MessageChannel { return null; }
    public function terminate():Boolean { return false; }
    override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                              priority:int = 0, useWeakReference:Boolean = false):void {
        super.addEventListener(type, listener, useCapture, priority, useWeakReference);
        listenerAdded();
    }
    override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
        super.removeEventListener(type, listener, useCapture);
        listenerRemoved();
    }
    private function listenerAdded():void {}
    private function listenerRemoved():void {}
}

// A channel between workers; only the player makes one.
public final class MessageChannel extends EventDispatcher {
    private var m_state:int = 0;
    public function MessageChannel() { PlayerGlue.throwError(ArgumentError, 2012, "MessageChannel"); }
    public function send(arg:*, queueLimit:int = -1):void {}
    public function get messageAvailable():Boolean { return false; }
    public function receive(blockUntilReceived:Boolean = false):* { return undefined; }
    public function close():void {}
    public function get state():String {
        return m_state == 0 ? "open" : m_state == 1 ? "closing" : m_state == 2 ? "closed" : null;
    }
    private function internalAddEventListener(type:String):void {}
    private function internalRemoveEventListener(type:String):void {}
}

// Updating the runtime is not supported: every update reports so in a
// "status" event of level "error".
public class SystemUpdater extends EventDispatcher {
    private var _pm:ProductManager = new ProductManager("system");
    public function SystemUpdater() {}
    public function update(type:String):void {
        if (!_update(type, _pm)) return;
        try {
            _pm.doSelfUpgrade(Capabilities.os);
        } catch (e:*) {
            _cancel(false, _pm);
            throw e;
        }
    }
    public function cancel():void { _cancel(true, _pm); }
    private function _update(type:String, pm:ProductManager):Boolean {
        dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false, "update.notSupported", "error"));
        return false;
    }
    private function _cancel(value:Boolean, pm:ProductManager):Boolean { return value; }
}

// Host commands: a request "SVCommand:" and the command for the host.
[native("player_svcommand")]
internal native function sendHostCommand(command:String, args:String):Array;

public final class SVCommand {
    player_internal static function _svcommand(command:String, args:String):void {
        if (command == null) PlayerGlue.throwError(TypeError, 2007, "command");
        var r:Array = sendHostCommand(command, args);
        if (r != null) PlayerGlue.throwError(SecurityError, r[0], r[1], r[2], r[3]);
    }
}

public function svcommand(command:String, args:String = ""):void { SVCommand._svcommand(command, args); }

}

package tevix.desktop {

import tevix.display.InteractiveObject;
import tevix.display.BitmapData;
import tevix.display.NativeMenu;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.errors.IllegalOperationError;
import tevix.geom.Point;

use namespace AS3;

use namespace player_internal;

public class Icon extends EventDispatcher {
    private var _bitmaps:Array = null;
    public function Icon() {}
    public function get bitmaps():Array { return _bitmaps; }
    public function set bitmaps(value:Array):void { _bitmaps = value; }
}

public class InteractiveIcon extends Icon {
    public function InteractiveIcon() {}
    override public function get bitmaps():Array { PlayerGlue.throwError(IllegalOperationError, 2071); return null; }
    override public function set bitmaps(value:Array):void { PlayerGlue.throwError(IllegalOperationError, 2071); }
    public function get width():int { PlayerGlue.throwError(IllegalOperationError, 2071); return 0; }
    public function get height():int { PlayerGlue.throwError(IllegalOperationError, 2071); return 0; }
}

// The icon of a window; no platform icon is attached on this device, so the
// bitmaps are kept and the size is 0.
public class NativeWindowIcon extends InteractiveIcon {
    private var m_bitmaps:Array = null;
    public function NativeWindowIcon() {}
    override public function get bitmaps():Array { return m_bitmaps; }
    override public function set bitmaps(value:Array):void { m_bitmaps = value; }
    override public function get width():int { return 0; }
    override public function get height():int { return 0; }
}

// The application's icon in a system tray or dock. No platform icon is ever
// attached on this device: the bitmaps are not kept, the size is 0, a menu
// is not kept, a tray icon's tooltip is, and a dock icon does not bounce.
public class SystemTrayIcon extends InteractiveIcon {
    public static const MAX_TIP_LENGTH:int = 63;
    private var m_tooltip:String = null;
    public function SystemTrayIcon() {}
    override public function get bitmaps():Array { return []; }
    override public function set bitmaps(value:Array):void {}
    override public function get width():int { return 0; }
    override public function get height():int { return 0; }
    public function get menu():NativeMenu { return null; }
    public function set menu(value:NativeMenu):void {}
    public function get tooltip():String { return m_tooltip; }
    public function set tooltip(value:String):void { m_tooltip = value; }
}

public class DockIcon extends InteractiveIcon {
    public function DockIcon() {}
    override public function get bitmaps():Array { return []; }
    override public function set bitmaps(value:Array):void {}
    override public function get width():int { return 0; }
    override public function get height():int { return 0; }
    public function get menu():NativeMenu { return null; }
    public function set menu(value:NativeMenu):void {}
    public function bounce(priority:String = "informational"):void {}
}

public final class NativeDragActions {
    public static const COPY:String = "copy";
    public static const MOVE:String = "move";
    public static const LINK:String = "link";
    public static const NONE:String = "none";
}

public class NativeDragOptions {
    public var allowCopy:Boolean = true;
    public var allowMove:Boolean = true;
    public var allowLink:Boolean = true;
    public function NativeDragOptions() {}
    public function toString():String {
        return "[NativeDragOptions allowCopy=" + allowCopy + " allowMove=" + allowMove + " allowLink=" + allowLink + "]";
    }
}

// Drag and drop with the system: this device has no drag session.
public final class NativeDragManager {
    public static function get isSupported():Boolean { return false; }
    public static function get dropAction():String { return NativeDragActions.NONE; }
    public static function set dropAction(value:String):void {}
    public static function get isDragging():Boolean { return false; }
    public static function get dragInitiator():InteractiveObject { return null; }
    public static function acceptDragDrop(target:InteractiveObject):void {
        if (target == null) PlayerGlue.throwError(TypeError, 2007, "target");
    }
    public static function doDrag(dragInitiator:InteractiveObject, clipboard:Clipboard, dragImage:BitmapData = null,
                                  offset:Point = null, allowedActions:NativeDragOptions = null):void {
        if (clipboard == null) PlayerGlue.throwError(TypeError, 2007, "clipboard");
    }
}

}

package tevix.net {

import tevix.events.PlayerGlue;
import tevix.events.EventDispatcher;
import tevix.events.NetMonitorEvent;
import tevix.events.player_internal;
import tevix.utils.ByteArray;
import tevix.utils.Dictionary;

use namespace AS3;

use namespace player_internal;

// The two functions a remote call answers through: one for results, one
// for status replies.
public class Responder {
    player_internal var result:Function;
    player_internal var status:Function;
    // The code that made it: its content hears the errors of the functions.
    private var m_madeIn:int = PlayerGlue.currentContext();
    public function Responder(result:Function, status:Function = null) { ctor(result, status); }
    private function ctor(result:Function, status:Function):void {
        this.result = result;
        this.status = status;
    }
    // Calls one of the two with the value; false when it is null or threw
    // (the error goes to the content that made the responder).
    player_internal function invokeCallback(fn:Function, value:*):Boolean {
        if (fn == null) return false;
        try {
            fn.call(null, value);
        } catch (e:*) {
            if (m_madeIn >= 0) PlayerGlue.uncaughtIn(e, m_madeIn);
            else PlayerGlue.uncaught(e, this, fn);
            return false;
        }
        return true;
    }
}

// Names a peer-to-peer group: "G:" and the hexadecimal form of an option
// list. The options before the empty marker name the group; addresses,
// bootstrap peers and passwords follow it.
public class GroupSpecifier {
    private var m_name:String;
    private var m_unique:String = null;
    private var m_routing:Boolean = false;
    private var m_multicast:Boolean = false;
    private var m_replication:Boolean = false;
    private var m_posting:Boolean = false;
    private var m_serverChannel:Boolean = false;
    private var m_p2pDisabled:Boolean = false;
    private var m_memberUpdates:Boolean = false;
    private var m_publishHash:String = null;
    private var m_postingHash:String = null;
    private var m_publishAuth:String = "";
    private var m_postingAuth:String = "";
    private var m_addresses:String = "";
    private var m_peers:String = "";

    public function GroupSpecifier(name:String) {
        if (name == null) PlayerGlue.throwError(TypeError, 2007, "name");
        m_name = name;
    }
    public function makeUnique():void { m_unique = GetCryptoRandomString(32); }

    public function get routingEnabled():Boolean { return m_routing; }
    public function set routingEnabled(v:Boolean):void { m_routing = v; }
    public function get multicastEnabled():Boolean { return m_multicast; }
    public function set multicastEnabled(v:Boolean):void { m_multicast = v; }
    public function get objectReplicationEnabled():Boolean { return m_replication; }
    public function set objectReplicationEnabled(v:Boolean):void { m_replication = v; }
    public function get postingEnabled():Boolean { return m_posting; }
    public function set postingEnabled(v:Boolean):void { m_posting = v; }
    public function get serverChannelEnabled():Boolean { return m_serverChannel; }
    public function set serverChannelEnabled(v:Boolean):void { m_serverChannel = v; }
    public function get peerToPeerDisabled():Boolean { return m_p2pDisabled; }
    public function set peerToPeerDisabled(v:Boolean):void { m_p2pDisabled = v; }
    public function get ipMulticastMemberUpdatesEnabled():Boolean { return m_memberUpdates; }
    public function set ipMulticastMemberUpdatesEnabled(v:Boolean):void { m_memberUpdates = v; }

    // The salt's text, then the 32-byte SHA-256 of salt and password; the
    // password itself goes into the authorizations.
    public function setPublishPassword(password:String = null, salt:String = null):void {
        m_publishHash = password == null ? null : saltedHash(password, salt);
        m_publishAuth = password == null ? "" : encodePublishAuthorization(password);
    }
    public function setPostingPassword(password:String = null, salt:String = null):void {
        m_postingHash = password == null ? null : saltedHash(password, salt);
        m_postingAuth = password == null ? "" : encodePostingAuthorization(password);
    }
    private static function saltedHash(password:String, salt:String):String {
        var b:ByteArray = new ByteArray();
        if (salt != null) b.writeUTFBytes(salt);
        var saltHex:String = hexOf(b);
        b.writeUTFBytes(password);
        return saltHex + calcSHA256Digest(b);
    }
    public function addBootstrapPeer(peerID:String):void { m_peers += encodeBootstrapPeerIDSpec(peerID); }
    public function addIPMulticastAddress(address:String, port:* = null, source:String = null):void {
        m_addresses += encodeIPMulticastAddressSpec(address, port, source);
    }

    public function groupspecWithoutAuthorizations():String { return "G:" + prefixHex() + "00" + m_addresses + m_peers; }
    public function groupspecWithAuthorizations():String { return groupspecWithoutAuthorizations() + authorizations(); }
    public function authorizations():String { return m_publishAuth + m_postingAuth; }
    public function toString():String { return groupspecWithAuthorizations(); }

    private function prefixHex():String {
        var out:String = "";
        if (m_routing) out += option(0x00, "");
        if (m_multicast) out += option(0x01, "");
        if (m_replication) out += option(0x02, "");
        if (m_posting) out += option(0x03, "");
        if (m_publishHash != null) out += option(0x05, m_publishHash);
        if (m_postingHash != null) out += option(0x07, m_postingHash);
        if (m_serverChannel) out += option(0x0c, "");
        if (m_p2pDisabled) out += option(0x0d, "");
        var name:ByteArray = new ByteArray();
        name.writeUTFBytes(m_name);
        out += option(0x0e, m_unique != null ? m_unique : hexOf(name));
        if (m_memberUpdates) out += option(0x1b, "");
        return out;
    }

    public static function encodePostingAuthorization(password:String):String { return textOption(0x17, password); }
    public static function encodePublishAuthorization(password:String):String { return textOption(0x15, password); }
    public static function encodeBootstrapPeerIDSpec(peerID:String):String {
        if (peerID == null) PlayerGlue.throwError(TypeError, 2007, "peerID");
        return option(0x0b, peerID.toLowerCase());
    }
    // "a.b.c.d:port" or "[v6]:port" (or the port apart), with an optional
    // source address of the same family.
    public static function encodeIPMulticastAddressSpec(address:String, port:* = null, source:String = null):String {
        if (address == null) PlayerGlue.throwError(TypeError, 2007, "address");
        var host:String = address;
        var portText:String = port == null ? null : String(port);
        if (host.charAt(0) == "[") {
            var close:int = host.indexOf("]");
            if (close < 0) PlayerGlue.throwError(ArgumentError, 2004);
            if (host.charAt(close + 1) == ":" && portText == null) portText = host.substr(close + 2);
            host = host.substring(1, close);
        } else if (host.indexOf(":") == host.lastIndexOf(":") && host.indexOf(":") > 0) {
            if (portText == null) portText = host.substr(host.indexOf(":") + 1);
            host = host.substr(0, host.indexOf(":"));
        }
        var n:Number = portText == null ? NaN : Number(portText);
        if (!(n >= 0 && n <= 65535) || int(n) != n) PlayerGlue.throwError(ArgumentError, 2004);
        var value:String = addressHex(host);
        if (value == null) PlayerGlue.throwError(ArgumentError, 2004);
        value += hex2(int(n) >> 8) + hex2(int(n) & 255);
        if (source != null) {
            var s:String = addressHex(source);
            if (s == null || s.length != value.length - 4) PlayerGlue.throwError(ArgumentError, 2004);
            value += s;
        }
        return option(0x0a, value);
    }
    private static function addressHex(host:String):String {
        var parts:Array = host.split(".");
        var out:String = "";
        if (parts.length == 4) {
            for each (var p:String in parts) {
                var v:Number = Number(p);
                if (p == "" || !(v >= 0 && v <= 255) || int(v) != v) return null;
                out += hex2(int(v));
            }
            return out;
        }
        var halves:Array = host.split("::");
        if (halves.length > 2 || host.indexOf(":") < 0) return null;
        var head:Array = halves[0] == "" ? [] : String(halves[0]).split(":");
        var tail:Array = halves.length < 2 || halves[1] == "" ? [] : String(halves[1]).split(":");
        var missing:int = 8 - head.length - tail.length;
        if (missing < 0 || (halves.length == 1 && missing != 0)) return null;
        var words:Array = head.concat();
        for (var k:int = 0; k < missing; k++) words.push("0");
        words = words.concat(tail);
        for each (var w:String in words) {
            var x:Number = parseInt(w, 16);
            if (w.length == 0 || w.length > 4 || isNaN(x)) return null;
            out += hex2(int(x) >> 8) + hex2(int(x) & 255);
        }
        return out;
    }
    private static function textOption(type:int, text:String):String {
        var b:ByteArray = new ByteArray();
        if (text != null) b.writeUTFBytes(text);
        return option(type, hexOf(b));
    }
    // VLU(length of type and value), the type, the value.
    private static function option(type:int, valueHex:String):String {
        return vlu(1 + valueHex.length / 2) + hex2(type) + valueHex;
    }
    private static function vlu(n:uint):String {
        var out:String = hex2(n & 0x7f);
        n >>>= 7;
        while (n > 0) {
            out = hex2(0x80 | (n & 0x7f)) + out;
            n >>>= 7;
        }
        return out;
    }
    private static function hex2(v:int):String { return "0123456789abcdef".charAt((v >> 4) & 15) + "0123456789abcdef".charAt(v & 15); }
    private static function hexOf(b:ByteArray):String {
        var out:String = "";
        for (var i:uint = 0; i < b.length; i++) out += hex2(b[i]);
        return out;
    }

    private function SHA256(text:String):String {
        var bytes:ByteArray = new ByteArray();
        bytes.writeUTFBytes(text);
        return calcSHA256Digest(bytes);
    }
    private static function calcSHA256Digest(bytes:ByteArray):String { return sha256Hex(bytes); }
    private static function GetCryptoRandomString(length:uint):String { return length > 32 ? null : randomHex(length); }
}

[native("player_sha256Hex")]
internal native function sha256Hex(bytes:ByteArray):String;
[native("player_randomHex")]
internal native function randomHex(length:uint):String;

// Lists the NetStreams of the connections the calling code may see, and
// hears "netStreamCreate" for each new one its own code may see.
public class NetMonitor extends EventDispatcher {
    private static var s_monitors:Dictionary = new Dictionary(true);
    private static var s_made:Number = 0;
    private var m_madeIn:int = 0;
    private var m_order:Number = 0; // monitors hear in the order they were made
    public function NetMonitor() {
        m_madeIn = PlayerGlue.currentContext();
        m_order = s_made++;
        s_monitors[this] = true;
    }
    public function listStreams():Vector.<NetStream> { return NetConnection.streamsSeenFrom(PlayerGlue.currentContext()); }

    player_internal static function streamCreated(stream:NetStream, context:int):void {
        var heard:Array = [];
        for (var k:Object in s_monitors) {
            var m:NetMonitor = k as NetMonitor;
            if (m != null && (m.m_madeIn == context || PlayerGlue.canAccess(m.m_madeIn, context))) heard.push(m);
        }
        heard.sort(function(a:NetMonitor, b:NetMonitor):Number { return a.m_order - b.m_order; });
        for each (var monitor:NetMonitor in heard)
            monitor.dispatchEvent(new NetMonitorEvent(NetMonitorEvent.NET_STREAM_CREATE, false, false, stream));
    }
}

}

package tevix.media {

import tevix.desktop.IFilePromise;
import tevix.errors.IOError;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.IOErrorEvent;
import tevix.events.MediaEvent;
import tevix.events.ProgressEvent;
import tevix.events.PlayerGlue;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.system.Security;
import tevix.utils.ByteArray;
import tevix.utils.IDataInput;
import tevix.utils.Timer;

use namespace AS3;

use namespace player_internal;

public final class MediaType {
    public static const IMAGE:String = "image";
    public static const VIDEO:String = "video";
}

// Media picked from the camera or the camera roll; only the device's media
// code makes one.
public class MediaPromise extends EventDispatcher implements IFilePromise {
    private var m_relativePath:String = null;
    private var m_mediaType:String = null;
    private var m_uri:String = null;
    private var _stream:IDataInput = null;
    private static var s_making:Boolean = false;
    public function MediaPromise() { if (!s_making) PlayerGlue.throwError(ArgumentError, 2012, "MediaPromise"); }
    // The promise of media the device's pickers give: its bytes, read
    // synchronously.
    player_internal static function make(stream:IDataInput, mediaType:String, relativePath:String,
                                         path:String = null):MediaPromise {
        s_making = true;
        try {
            var p:MediaPromise = new MediaPromise();
        } finally {
            s_making = false;
        }
        p._stream = stream is ByteArray ? new InputMediaStream(stream as ByteArray) : stream;
        p.m_mediaType = mediaType;
        p.m_relativePath = relativePath;
        if (path != null) p.m_uri = new File(path).url;
        return p;
    }
    public function get relativePath():String { return m_relativePath; }
    public function get mediaType():String { return m_mediaType; }
    // A recorded video stays in its file; an image has none.
    public function get file():Object { return m_uri == null ? null : new File(m_uri); }
    // A picked image arrives through a media stream (its bytes become
    // readable in steps, then "complete"); a video's file reads at once.
    public function get isAsync():Boolean { return _stream is InputMediaStream; }
    public function open():IDataInput {
        if (_stream == null && m_uri != null) {
            var fs:FileStream = new FileStream();
            fs.open(new File(m_uri), FileMode.READ);
            _stream = fs;
        }
        var media:InputMediaStream = _stream as InputMediaStream;
        if (media != null) {
            registerEventHandlers(media);
            media.open();
        }
        return _stream;
    }
    public function close():void {
        var media:InputMediaStream = _stream as InputMediaStream;
        if (media != null) {
            media.close();
            unregisterEventHandlers(media);
        }
        _stream = null;
    }
    // The media stream's events are the promise's own too.
    private static const kReflected:Array = [ProgressEvent.PROGRESS, Event.COMPLETE, Event.CLOSE, IOErrorEvent.IO_ERROR];
    private function registerEventHandlers(media:InputMediaStream):void {
        for each (var type:String in kReflected) media.addEventListener(type, reflectStreamEvent);
    }
    private function unregisterEventHandlers(media:InputMediaStream):void {
        for each (var type:String in kReflected) media.removeEventListener(type, reflectStreamEvent);
    }
    private function reflectStreamEvent(e:Event):void { dispatchEvent(e.clone()); }
    public function reportError(e:ErrorEvent):void { dispatchEvent(e); }
}

// The bytes of a picked image as a stream: open makes them readable 8192
// bytes a step ("progress" each time, then "complete"); reading before the
// first step throws IOError 2029, reading past what is readable EOFError 2030.
internal final class InputMediaStream extends EventDispatcher implements IDataInput {
    private static const kStep:uint = 8192;
    private var m_data:ByteArray;
    // The readable part, with the read position.
    private var m_view:ByteArray = null;
    private var m_idle:Boolean = true;
    private var m_steps:Timer = null;
    private var m_endian:String = "bigEndian";
    private var m_encoding:uint = 3;

    public function InputMediaStream(data:ByteArray) { m_data = data; }

    internal function open():void {
        if (!m_idle) return;
        m_idle = false;
        m_view = null; // readable from the first step on
        m_steps = Timer.paced(0);
        m_steps.addEventListener(TimerEvent.TIMER, step);
        m_steps.start();
    }
    private function step(e:TimerEvent):void {
        if (m_view == null) {
            m_view = new ByteArray();
            m_view.endian = m_endian;
            m_view.objectEncoding = m_encoding;
        }
        var total:uint = m_data.length;
        var n:uint = Math.min(kStep, total - m_view.length);
        var at:uint = m_view.position;
        m_view.position = m_view.length;
        m_view.writeBytes(m_data, m_view.length, n);
        m_view.position = at;
        dispatchEvent(new ProgressEvent(ProgressEvent.PROGRESS, false, false, m_view.length, total));
        if (m_view.length < total) return;
        stopSteps();
        m_idle = true;
        dispatchEvent(new Event(Event.COMPLETE));
    }
    private function stopSteps():void {
        if (m_steps == null) return;
        m_steps.stop();
        m_steps.removeEventListener(TimerEvent.TIMER, step);
        m_steps = null;
    }
    internal function close():void {
        if (m_idle) return;
        stopSteps();
        m_idle = true;
        var later:Timer = Timer.paced(0, 1);
        later.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void { dispatchEvent(new Event(Event.CLOSE)); });
        later.start();
    }
    private function input():ByteArray {
        if (m_view == null) PlayerGlue.throwError(IOError, 2029);
        return m_view;
    }

    public function get bytesAvailable():uint { return input().bytesAvailable; }
    public function get endian():String { return m_endian; }
    public function set endian(type:String):void {
        if (type == null) PlayerGlue.throwError(TypeError, 2007, "endian");
        if (type != "bigEndian" && type != "littleEndian") PlayerGlue.throwError(ArgumentError, 2008, "type");
        m_endian = type;
        if (m_view != null) m_view.endian = type;
    }
    public function get objectEncoding():uint { return m_encoding; }
    public function set objectEncoding(version:uint):void {
        if (version != 0 && version != 3) PlayerGlue.throwError(ArgumentError, 2008, "objectEncoding");
        m_encoding = version;
        if (m_view != null) m_view.objectEncoding = version;
    }
    public function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void {
        var b:ByteArray = input();
        if (bytes == null) PlayerGlue.throwError(TypeError, 2007, "bytes");
        b.readBytes(bytes, offset, length);
    }
    public function readBoolean():Boolean { return input().readBoolean(); }
    public function readByte():int { return input().readByte(); }
    public function readUnsignedByte():uint { return input().readUnsignedByte(); }
    public function readShort():int { return input().readShort(); }
    public function readUnsignedShort():uint { return input().readUnsignedShort(); }
    public function readInt():int { return input().readInt(); }
    public function readUnsignedInt():uint { return input().readUnsignedInt(); }
    public function readFloat():Number { return input().readFloat(); }
    public function readDouble():Number { return input().readDouble(); }
    public function readMultiByte(length:uint, charSet:String):String {
        var b:ByteArray = input();
        if (charSet == null) PlayerGlue.throwError(TypeError, 2007, "charSet");
        return b.readMultiByte(length, charSet);
    }
    public function readUTF():String { return input().readUTF(); }
    public function readUTFBytes(length:uint):String { return input().readUTFBytes(length); }
    public function readObject():* { return input().readObject(); }
}

// The native side of CameraUI: the camera interface of the host, which the
// input script's pick lines answer (without them the device has no camera).
// camera_launch answers 0 started, 1 busy (the interface is up) or 3
// unavailable; the result is null while it stays up, else [state (1 a
// capture, 2 cancelled, 3 failed), a video's path, the file's name] with an
// image's bytes in `into`.
[native("camera_launch")]
internal native function cameraLaunch(video:Boolean):int;
[native("camera_captureResult")]
internal native function cameraCaptureResult(into:ByteArray):Array;
[native("camera_uiSupported")]
internal native function cameraUISupported():Boolean;

// The system camera interface: one still image or one video, handed over as
// a MediaPromise in "complete".
public class CameraUI extends EventDispatcher {
    private static const kInvalidParamError:int = 2004;
    private static const kFeatureNotAvailableError:int = 2014;
    private var m_poll:Timer = null;
    private var errorTimer:Timer = null;
    public function CameraUI() {
        var sandbox:String = Security.sandboxType;
        if (sandbox != "application" && sandbox != "runtime") PlayerGlue.throwError(SecurityError, 3205);
    }
    public static function get isSupported():Boolean { return cameraUISupported(); }
    public function launch(requestedMediaType:String):void {
        if (requestedMediaType != MediaType.IMAGE && requestedMediaType != MediaType.VIDEO)
            PlayerGlue.throwError(ArgumentError, kInvalidParamError);
        var state:int = cameraLaunch(requestedMediaType == MediaType.VIDEO);
        if (state == 1) {
            dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, "busy", 2041));
            return;
        }
        if (state != 0) {
            handleUnavailableFeature();
            return;
        }
        m_poll = Timer.paced(15);
        m_poll.addEventListener(TimerEvent.TIMER, poll);
        m_poll.start();
    }
    // The refusal reaches the listeners a moment later, never inside launch.
    private function handleUnavailableFeature():void {
        if (errorTimer == null) {
            errorTimer = Timer.paced(20, 1);
            errorTimer.addEventListener(TimerEvent.TIMER, fireUnavailableError);
        }
        errorTimer.reset();
        errorTimer.start();
    }
    private function fireUnavailableError(e:TimerEvent):void {
        dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, "unavailable", kFeatureNotAvailableError));
    }
    private function poll(e:TimerEvent):void {
        var bytes:ByteArray = new ByteArray();
        var r:Array = cameraCaptureResult(bytes);
        if (r == null) return;
        m_poll.stop();
        m_poll.removeEventListener(TimerEvent.TIMER, poll);
        m_poll = null;
        if (r[0] == 2) {
            dispatchEvent(new Event(Event.CANCEL));
        } else if (r[0] != 1) {
            dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, "ioError", 2038));
        } else if (r[1] != "") {
            dispatchEvent(new MediaEvent(MediaEvent.COMPLETE, false, false,
                                         MediaPromise.make(null, MediaType.VIDEO, r[2], r[1])));
        } else {
            bytes.position = 0;
            dispatchEvent(new MediaEvent(MediaEvent.COMPLETE, false, false,
                                         MediaPromise.make(bytes, MediaType.IMAGE, null)));
        }
    }
}

}

package tevix.printing {

import tevix.display.Sprite;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.errors.IllegalOperationError;
import tevix.errors.IOError;
import tevix.geom.Rectangle;

use namespace AS3;

use namespace player_internal;

public final class PrintJobOrientation {
    public static const LANDSCAPE:String = "landscape";
    public static const PORTRAIT:String = "portrait";
}

public class PrintJobOptions {
    public var printAsBitmap:Boolean;
    public var pixelsPerInch:Number = NaN;
    private var printMethod:String = null;
    public function PrintJobOptions(printAsBitmap:Boolean = false) { this.printAsBitmap = printAsBitmap; }
}

// Printing is not supported: every job fails to start.
public class PrintJob extends EventDispatcher {
    private var stubProperties:Object = {orientation: null, printer: null, jobName: null};
    public function PrintJob() {}
    public static function get isSupported():Boolean { return false; }
    public static function get supportsPageSetupDialog():Boolean { return false; }
    public static function get active():Boolean { return false; }
    public static function get printers():Vector.<String> { return null; }
    public function get paperHeight():int { return 0; }
    public function get paperWidth():int { return 0; }
    public function get pageHeight():int { return 0; }
    public function get pageWidth():int { return 0; }
    public function get maxPixelsPerInch():Number { return 0; }
    public function get firstPage():int { return 0; }
    public function get lastPage():int { return 0; }
    public function get copies():int { return 0; }
    public function set copies(value:int):void {}
    public function get isColor():Boolean { return false; }
    public function get paperArea():Rectangle { return null; }
    public function get printableArea():Rectangle { return null; }
    public function get orientation():String { return stubProperties.orientation; }
    public function set orientation(value:String):void { stubProperties.orientation = value; }
    public function get printer():String { return stubProperties.printer; }
    public function set printer(value:String):void { stubProperties.printer = value; }
    public function get jobName():String { return stubProperties.jobName; }
    public function set jobName(value:String):void { stubProperties.jobName = value; }
    public function selectPaperSize(paperSize:String):void {}
    public function terminate():void {}
    public function showPageSetupDialog():Boolean { PlayerGlue.throwError(IllegalOperationError, 2037); return false; }
    public function start():Boolean { PlayerGlue.throwError(IOError, 2055); return false; }
    public function start2(uiOptions:Object = null, showPrintDialog:Boolean = true):Boolean {
        PlayerGlue.throwError(IOError, 2055);
        return false;
    }
    public function send():void { PlayerGlue.throwError(IOError, 2056); }
    public function addPage(sprite:Sprite, printArea:Rectangle = null, options:PrintJobOptions = null,
                            frameNum:int = 0):void {
        PlayerGlue.throwError(IOError, 2057);
    }
}

}

package tevix.notifications {

import tevix.events.EventDispatcher;
import tevix.events.RemoteNotificationEvent;
import tevix.events.StatusEvent;
import tevix.events.TimerEvent;
import tevix.utils.Timer;

use namespace AS3;

public final class NotificationStyle {
    public static const ALERT:String = "alert";
    public static const SOUND:String = "sound";
    public static const BADGE:String = "badge";
}

public class RemoteNotifierSubscribeOptions {
    private var m_styles:Vector.<String> = null;
    public function RemoteNotifierSubscribeOptions() {}
    public function get notificationStyles():Vector.<String> { return m_styles; }
    // Keeps only the three known styles, in their order.
    public function set notificationStyles(styles:Vector.<String>):void {
        var kept:Vector.<String> = new Vector.<String>();
        if (styles != null)
            for each (var s:String in styles)
                if (s == "alert" || s == "badge" || s == "sound") kept.push(s);
        m_styles = kept;
    }
}

// The push notifications of the host (the input script's push lines): the
// number of them so far, and one as [kind (0 notification, 1 token,
// 2 registration failure), text, then key and value pairs].
[native("push_count")]
internal native function pushCount():int;
[native("push_event")]
internal native function pushEvent(index:int):Array;

// Push notifications. An object with a "status", "notification" or "token"
// listener hears every push that arrives from then on. One timer polls the
// host each 15 ms for all of them: each push is made into one event value
// (a notification's data object is the same object for every notifier) and
// handed to the notifiers in the order they started listening, in one turn.
public class RemoteNotifier extends EventDispatcher {
    private static var styles:Vector.<String> = null;
    private static var s_listening:Array = [];
    private static var s_timer:Timer = null;
    private static var s_next:int = 0;
    private var m_mask:int = -1;
    private var m_listeners:Array = [];
    private var m_from:int = 0;
    public function RemoteNotifier() {}
    public static function get supportedNotificationStyles():Vector.<String> {
        if (styles == null) {
            styles = new Vector.<String>();
            styles.push("alert", "sound", "badge");
        }
        return styles;
    }
    public function subscribe(options:RemoteNotifierSubscribeOptions = null):void {
        var list:Vector.<String> = options == null ? null : options.notificationStyles;
        var mask:int = 0;
        if (list == null || list.length == 0) mask = 7;
        else
            for each (var s:String in list) {
                if (s == "alert") mask |= 4;
                else if (s == "sound") mask |= 2;
                else if (s == "badge") mask |= 1;
                else return;
            }
        m_mask = mask;
    }
    public function unsubscribe():void { m_mask = 0; }

    private static function heard(type:String):Boolean {
        return type == "status" || type == "notification" || type == "token";
    }
    private function find(type:String, listener:Function, useCapture:Boolean):int {
        for (var i:int = 0; i < m_listeners.length; i += 3)
            if (m_listeners[i] == type && m_listeners[i + 1] == listener && m_listeners[i + 2] == useCapture) return i;
        return -1;
    }
    override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                              priority:int = 0, useWeakReference:Boolean = false):void {
        super.addEventListener(type, listener, useCapture, priority, useWeakReference);
        if (!heard(type) || listener == null || find(type, listener, useCapture) >= 0) return;
        if (m_listeners.length == 0) {
            m_from = pushCount();
            if (s_listening.length == 0) {
                s_next = m_from;
                s_timer = Timer.paced(15);
                s_timer.addEventListener(TimerEvent.TIMER, poll);
                s_timer.start();
            }
            s_listening.push(this);
        }
        m_listeners.push(type, listener, useCapture);
    }
    override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
        super.removeEventListener(type, listener, useCapture);
        var at:int = find(type, listener, useCapture);
        if (at < 0) return;
        m_listeners.splice(at, 3);
        if (m_listeners.length == 0) {
            s_listening.splice(s_listening.indexOf(this), 1);
            if (s_listening.length == 0 && s_timer != null) {
                s_timer.stop();
                s_timer.removeEventListener(TimerEvent.TIMER, poll);
                s_timer = null;
            }
        }
    }
    private static function poll(e:TimerEvent):void {
        var count:int = pushCount();
        while (s_next < count && s_timer != null) {
            var index:int = s_next++;
            var p:Array = pushEvent(index);
            var data:Object = null;
            if (p[0] == 0) {
                // A notification without data is not passed on.
                if (p.length < 4) continue;
                data = {};
                for (var i:int = 2; i + 1 < p.length; i += 2) data[p[i]] = p[i + 1];
            }
            for each (var n:RemoteNotifier in s_listening.concat()) {
                if (index < n.m_from || n.m_listeners.length == 0) continue;
                if (p[0] == 0)
                    n.dispatchEvent(new RemoteNotificationEvent(RemoteNotificationEvent.NOTIFICATION, false, false, data));
                else if (p[0] == 1)
                    n.dispatchEvent(new RemoteNotificationEvent(RemoteNotificationEvent.TOKEN, false, false, null, p[1]));
                else
                    n.dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false, p[1], "error"));
            }
        }
    }
}

}

package tevix.automation {

import tevix.display.BitmapData;
import tevix.events.EventDispatcher;
import tevix.geom.Rectangle;

use namespace AS3;

// Stage captures do nothing on this device.
public class StageCapture extends EventDispatcher {
    public static const CURRENT:String = "current";
    public static const NEXT:String = "next";
    public static const MULTIPLE:String = "multiple";
    public static const RASTER:String = "raster";
    public static const STAGE:String = "stage";
    public static const SCREEN:String = "screen";
    public function StageCapture() {}
    public function capture(type:String):void {}
    public function cancel():void {}
    public function get fileNameBase():String { return null; }
    public function set fileNameBase(value:String):void {}
    public function get clipRect():Rectangle { return null; }
    public function set clipRect(value:Rectangle):void {}
    public function captureBitmapData():BitmapData { return null; }
    public function get captureSource():String { return null; }
    public function set captureSource(value:String):void {}
}

// Injected input actions do nothing on this device.
public class ActionGenerator {
    public function ActionGenerator() {}
    public function generateActions(a:Array):void {}
    public function generateAction(action:Object):void { generateActions([action]); }
}

public final class Configuration {
    public static function get testAutomationConfiguration():String { return ""; }
    public static function get deviceConfiguration():String { return null; }
    public static function set deviceConfiguration(value:String):void {}
}

}

package vexli.utils {

import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.errors.IllegalOperationError;

use namespace AS3;

use namespace player_internal;

// Installing, launching and upgrading products is not supported.
public class ProductManager {
    private var m_shared:Boolean;
    public function ProductManager(name:String = null, shared:Boolean = false) { ctor(name, shared); }
    private function ctor(name:String, shared:Boolean):void { m_shared = shared; }
    public function get running():Boolean { return false; }
    public function get installed():Boolean { return false; }
    public function get installedVersion():String { return null; }
    public function launch(parameters:String = null):Boolean { return false; }
    public function download(caption:String = null, fileName:String = null, pathElements:Array = null):Boolean {
        var path:String = null;
        if (fileName != null) {
            path = "";
            if (pathElements != null)
                for each (var e:* in pathElements) path += validate(String(e)) + "/";
            path += validate(fileName);
        }
        return doDownload(caption, path);
    }
    private function doDownload(caption:String, path:String):Boolean { return false; }
    public function doSelfUpgrade(version:String):Boolean { return false; }
    private static const ALLOWED:String = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890-_";
    private function validate(text:String):String {
        var allowed:String = ALLOWED;
        for (var i:int = 0; i < text.length; i++)
            if (allowed.indexOf(text.charAt(i)) < 0) throw new ArgumentError();
        return text;
    }
}

// Authoring-tool classes: refused at run time (error 2013).
public final class CustomActions {
    public static function installActions(name:String, data:String):void {
        if (name == null) PlayerGlue.throwError(TypeError, 2007, "name");
        if (data == null) PlayerGlue.throwError(TypeError, 2007, "data");
        PlayerGlue.throwError(IllegalOperationError, 2013);
    }
    public static function uninstallActions(name:String):void {
        if (name == null) PlayerGlue.throwError(TypeError, 2007, "name");
        PlayerGlue.throwError(IllegalOperationError, 2013);
    }
    public static function getActions(name:String):String {
        if (name == null) PlayerGlue.throwError(TypeError, 2007, "name");
        PlayerGlue.throwError(IllegalOperationError, 2013);
        return null;
    }
    public static function get actionsList():Array {
        PlayerGlue.throwError(IllegalOperationError, 2013);
        return null;
    }
}

public final class XMLUI {
    public static function getProperty(name:String):String {
        PlayerGlue.throwError(IllegalOperationError, 2013);
        return null;
    }
    public static function setProperty(name:String, value:String):void {
        PlayerGlue.throwError(IllegalOperationError, 2013);
    }
    public static function accept():void { PlayerGlue.throwError(IllegalOperationError, 2013); }
    public static function cancel():void { PlayerGlue.throwError(IllegalOperationError, 2013); }
}

}
