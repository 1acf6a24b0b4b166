// Events and the namespace the player block's classes share for what
// script content must not reach: event fields written by the dispatcher,
// the display parent the event flow climbs.
package tevix.events {

public namespace player_internal = "http://www.vexli.com/vumbre/player";

use namespace player_internal;

public final class EventPhase {
    public static const CAPTURING_PHASE:uint = 1;
    public static const AT_TARGET:uint = 2;
    public static const BUBBLING_PHASE:uint = 3;
}

public class Event {
    public static const ACTIVATE:String = "activate";
    public static const ADDED:String = "added";
    public static const ADDED_TO_STAGE:String = "addedToStage";
    public static const CANCEL:String = "cancel";
    public static const CHANGE:String = "change";
    public static const CLEAR:String = "clear";
    public static const CLOSE:String = "close";
    public static const COMPLETE:String = "complete";
    public static const CONNECT:String = "connect";
    public static const COPY:String = "copy";
    public static const CUT:String = "cut";
    public static const DEACTIVATE:String = "deactivate";
    public static const ENTER_FRAME:String = "enterFrame";
    public static const FRAME_CONSTRUCTED:String = "frameConstructed";
    public static const EXIT_FRAME:String = "exitFrame";
    public static const FRAME_LABEL:String = "frameLabel";
    public static const ID3:String = "id3";
    public static const INIT:String = "init";
    public static const MOUSE_LEAVE:String = "mouseLeave";
    public static const OPEN:String = "open";
    public static const PASTE:String = "paste";
    public static const REMOVED:String = "removed";
    public static const REMOVED_FROM_STAGE:String = "removedFromStage";
    public static const RENDER:String = "render";
    public static const RESIZE:String = "resize";
    public static const SCROLL:String = "scroll";
    public static const TEXT_INTERACTION_MODE_CHANGE:String = "textInteractionModeChange";
    public static const SELECT:String = "select";
    public static const SELECT_ALL:String = "selectAll";
    public static const SOUND_COMPLETE:String = "soundComplete";
    public static const TAB_CHILDREN_CHANGE:String = "tabChildrenChange";
    public static const TAB_ENABLED_CHANGE:String = "tabEnabledChange";
    public static const TAB_INDEX_CHANGE:String = "tabIndexChange";
    public static const UNLOAD:String = "unload";
    public static const FULLSCREEN:String = "fullScreen";
    public static const CONTEXT3D_CREATE:String = "context3DCreate";
    public static const TEXTURE_READY:String = "textureReady";
    public static const VIDEO_FRAME:String = "videoFrame";
    public static const SUSPEND:String = "suspend";
    public static const CHANNEL_MESSAGE:String = "channelMessage";
    public static const CHANNEL_STATE:String = "channelState";
    public static const WORKER_STATE:String = "workerState";
    public static const CLOSING:String = "closing";
    public static const EXITING:String = "exiting";
    public static const DISPLAYING:String = "displaying";
    public static const PREPARING:String = "preparing";
    public static const NETWORK_CHANGE:String = "networkChange";
    public static const USER_IDLE:String = "userIdle";
    public static const USER_PRESENT:String = "userPresent";
    public static const STANDARD_OUTPUT_CLOSE:String = "standardOutputClose";
    public static const STANDARD_ERROR_CLOSE:String = "standardErrorClose";
    public static const STANDARD_INPUT_CLOSE:String = "standardInputClose";
    public static const HTML_BOUNDS_CHANGE:String = "htmlBoundsChange";
    public static const HTML_RENDER:String = "htmlRender";
    public static const HTML_DOM_INITIALIZE:String = "htmlDOMInitialize";
    public static const LOCATION_CHANGE:String = "locationChange";

    private var m_type:String;
    private var m_bubbles:Boolean;
    private var m_cancelable:Boolean;
    player_internal var m_target:Object = null;
    player_internal var m_currentTarget:Object = null;
    player_internal var m_phase:uint = 2;
    player_internal var m_stop:Boolean = false;
    player_internal var m_stopImmediate:Boolean = false;
    private var m_prevented:Boolean = false;

    public function Event(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
        if (type == null) PlayerGlue.throwError(TypeError, 2007, "type");
        m_type = type;
        m_bubbles = bubbles;
        m_cancelable = cancelable;
    }

    public function get type():String { return m_type; }
    public function get bubbles():Boolean { return m_bubbles; }
    public function get cancelable():Boolean { return m_cancelable; }
    public function get target():Object { return m_target; }
    public function get currentTarget():Object { return m_currentTarget; }
    public function get eventPhase():uint { return m_phase; }

    public function clone():Event { return new Event(m_type, m_bubbles, m_cancelable); }
    public function stopPropagation():void { m_stop = true; }
    public function stopImmediatePropagation():void {
        m_stop = true;
        m_stopImmediate = true;
    }
    public function preventDefault():void {
        if (m_cancelable) m_prevented = true;
    }
    public function isDefaultPrevented():Boolean { return m_prevented; }

    public function toString():String { return formatToString("Event", "type", "bubbles", "cancelable", "eventPhase"); }

    // "[Name field=value ...]": strings quoted, other values as they print.
    public function formatToString(className:String, ...fields):String {
        var out:String = "[" + className;
        for (var i:int = 0; i < fields.length; i++) {
            var name:String = fields[i];
            var v:* = this[name];
            out += " " + name + "=" + (v is String ? "\"" + v + "\"" : String(v));
        }
        return out + "]";
    }
}

public class TextEvent extends Event {
    public static const LINK:String = "link";
    public static const TEXT_INPUT:String = "textInput";
    private var m_text:String;
    public function TextEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "") {
        super(type, bubbles, cancelable);
        m_text = text;
    }
    public function get text():String { return m_text; }
    public function set text(value:String):void { m_text = value; }
    override public function clone():Event { return new TextEvent(type, bubbles, cancelable, m_text); }
    override public function toString():String {
        return formatToString("TextEvent", "type", "bubbles", "cancelable", "eventPhase", "text");
    }
}

public class ErrorEvent extends TextEvent {
    public static const ERROR:String = "error";
    private var m_id:int;
    public function ErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "", id:int = 0) {
        super(type, bubbles, cancelable, text);
        m_id = id;
    }
    public function get errorID():int { return m_id; }
    override public function clone():Event { return new ErrorEvent(type, bubbles, cancelable, text, m_id); }
    override public function toString():String {
        return formatToString("ErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "errorID");
    }
}

public class IOErrorEvent extends ErrorEvent {
    public static const IO_ERROR:String = "ioError";
    public static const NETWORK_ERROR:String = "networkError";
    public static const DISK_ERROR:String = "diskError";
    public static const VERIFY_ERROR:String = "verifyError";
    public static const STANDARD_INPUT_IO_ERROR:String = "standardInputIoError";
    public static const STANDARD_OUTPUT_IO_ERROR:String = "standardOutputIoError";
    public static const STANDARD_ERROR_IO_ERROR:String = "standardErrorIoError";
    public function IOErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "", id:int = 0) {
        super(type, bubbles, cancelable, text, id);
    }
    override public function clone():Event { return new IOErrorEvent(type, bubbles, cancelable, text, errorID); }
    override public function toString():String {
        return formatToString("IOErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "errorID");
    }
}

public class SecurityErrorEvent extends ErrorEvent {
    public static const SECURITY_ERROR:String = "securityError";
    public function SecurityErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "", id:int = 0) {
        super(type, bubbles, cancelable, text, id);
    }
    override public function clone():Event { return new SecurityErrorEvent(type, bubbles, cancelable, text, errorID); }
    override public function toString():String {
        return formatToString("SecurityErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "errorID");
    }
}

public class AsyncErrorEvent extends ErrorEvent {
    public static const ASYNC_ERROR:String = "asyncError";
    public var error:Error;
    public function AsyncErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "", error:Error = null) {
        this.error = error;
        super(type, bubbles, cancelable, text, error ? error.errorID : 0);
    }
    override public function clone():Event { return new AsyncErrorEvent(type, bubbles, cancelable, text, error); }
    override public function toString():String {
        return formatToString("AsyncErrorEvent", "type", "bubbles", "cancelable", "eventPhase", "text", "error", "errorID");
    }
}

public class UncaughtErrorEvent extends ErrorEvent {
    public static const UNCAUGHT_ERROR:String = "uncaughtError";
    private var m_error:*;
    public function UncaughtErrorEvent(type:String = "uncaughtError", bubbles:Boolean = true, cancelable:Boolean = true, error:* = null) {
        super(type, bubbles, cancelable);
        m_error = error;
    }
    public function get error():* { return m_error; }
    override public function clone():Event { return new UncaughtErrorEvent(type, bubbles, cancelable, m_error); }
    override public function toString():String {
        return formatToString("UncaughtErrorEvent", "type", "bubbles", "cancelable", "eventPhase");
    }
}

public class TimerEvent extends Event {
    public static const TIMER:String = "timer";
    public static const TIMER_COMPLETE:String = "timerComplete";
    public function TimerEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false) {
        super(type, bubbles, cancelable);
    }
    override public function clone():Event { return new TimerEvent(type, bubbles, cancelable); }
    override public function toString():String {
        return formatToString("TimerEvent", "type", "bubbles", "cancelable", "eventPhase");
    }
    public function updateAfterEvent():void { requestUpdateAfterEvent(); }
}

public class ThrottleEvent extends Event {
    public static const THROTTLE:String = "throttle";
    private var m_state:String;
    private var m_rate:Number;
    public function ThrottleEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, state:String = null, targetFrameRate:Number = 0) {
        super(type, bubbles, cancelable);
        m_state = state;
        m_rate = targetFrameRate;
    }
    public function get state():String { return m_state; }
    public function get targetFrameRate():Number { return m_rate; }
    override public function clone():Event { return new ThrottleEvent(type, bubbles, cancelable, m_state, m_rate); }
    override public function toString():String {
        return formatToString("ThrottleEvent", "type", "bubbles", "cancelable", "eventPhase", "state", "targetFrameRate");
    }
}

public class ActivityEvent extends Event {
    public static const ACTIVITY:String = "activity";
    private var m_activating:Boolean;
    public function ActivityEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, activating:Boolean = false) {
        super(type, bubbles, cancelable);
        m_activating = activating;
    }
    public function get activating():Boolean { return m_activating; }
    public function set activating(value:Boolean):void { m_activating = value; }
    override public function clone():Event { return new ActivityEvent(type, bubbles, cancelable, m_activating); }
    override public function toString():String {
        return formatToString("ActivityEvent", "type", "bubbles", "cancelable", "eventPhase", "activating");
    }
}

// The stage entered or left full screen.
public class FullScreenEvent extends ActivityEvent {
    public static const FULL_SCREEN:String = "fullScreen";
    public static const FULL_SCREEN_INTERACTIVE_ACCEPTED:String = "fullScreenInteractiveAccepted";
    private var m_fullScreen:Boolean;
    private var m_interactive:Boolean;
    public function FullScreenEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, fullScreen:Boolean = false, interactive:Boolean = false) {
        super(type, bubbles, cancelable);
        m_fullScreen = fullScreen;
        m_interactive = interactive;
    }
    public function get fullScreen():Boolean { return m_fullScreen; }
    public function get interactive():Boolean { return m_interactive; }
    override public function clone():Event { return new FullScreenEvent(type, bubbles, cancelable, m_fullScreen, m_interactive); }
    override public function toString():String {
        return formatToString("FullScreenEvent", "type", "bubbles", "cancelable", "eventPhase", "fullScreen", "interactive");
    }
}

// The dispatcher of a movie's uncaught errors (its loader info's
// uncaughtErrorEvents).
public class UncaughtErrorEvents extends EventDispatcher {
    public function UncaughtErrorEvents() {}
}

public final class ThrottleType {
    public static const THROTTLE:String = "throttle";
    public static const PAUSE:String = "pause";
    public static const RESUME:String = "resume";
}

}
