// The native application: the one object through which the application's
// life cycle reaches content ("invoke" at start and on each return to the
// foreground, "suspend" when the player is paused in the background,
// "exiting" once at termination) and through which content ends its run
// with an exit code.
package tevix.events {

public class InvokeEvent extends Event {
    public static const INVOKE:String = "invoke";
    private var m_directory:Object;
    private var m_arguments:Array;
    private var m_reason:String;
    public function InvokeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, dir:Object = null,
                                argv:Array = null, reason:String = "standard") {
        super(type, bubbles, cancelable);
        m_directory = dir;
        m_arguments = argv == null ? [] : argv;
        m_reason = reason;
    }
    public function get arguments():Array { return m_arguments; }
    public function get currentDirectory():Object { return m_directory; }
    public function get reason():String { return m_reason; }
    override public function clone():Event {
        return new InvokeEvent(type, bubbles, cancelable, m_directory, m_arguments, m_reason);
    }
}

}

package tevix.desktop {

import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.InvokeEvent;
import tevix.events.PlayerGlue;
import tevix.events.StatusEvent;
import tevix.events.player_internal;
import tevix.display.NativeWindow;
import tevix.display.NativeMenu;
import tevix.filesystem.File;
import tevix.events.KeyboardEvent;
import tevix.system.Security;

use namespace player_internal;
use namespace AS3;

// The content's exit code to the host.
[native("app_exit")]
internal native function applicationExit(code:int):void;
[native("app_exitAfterExiting")]
internal native function applicationExitAfterExiting(code:int):void;
// The host's execute-in-background switch: read, or set and read back.
[native("app_executeInBackground")]
internal native function backgroundSwitch(on:Boolean, set:Boolean):Boolean;
// The keep-awake setting (the platform's idle timer is off while it is set):
// read, or set, applied and read back.
[native("app_keepAwake")]
internal native function keepAwakeSwitch(on:Boolean, set:Boolean):Boolean;
// The player starts watching the device's network (once; later calls do
// nothing).
[native("app_watchNetwork")]
internal native function watchNetwork():void;

public final class SystemIdleMode {
    public static const KEEP_AWAKE:String = "keepAwake";
    public static const NORMAL:String = "normal";
}

public final class InvokeEventReason {
    public static const LOGIN:String = "login";
    public static const NOTIFICATION:String = "notification";
    public static const OPEN_URL:String = "openUrl";
    public static const STANDARD:String = "standard";
}

public final class NativeApplication extends EventDispatcher {
    private static var s_application:NativeApplication = null;
    private static var s_making:Boolean = false;

    public function NativeApplication() {
        if (!s_making) PlayerGlue.throwError(ArgumentError, 2012, "NativeApplication");
        super();
    }

    public static function get nativeApplication():NativeApplication {
        if (s_application == null) {
            s_making = true;
            s_application = new NativeApplication();
            s_making = false;
            PlayerGlue.applicationEvents = s_application.hostEvent;
            // Invoke events the host sent before content made this object
            // wait in the queue below like any other unheard one.
            var early:Array = PlayerGlue.takeEarlyInvokes();
            for (var i:int = 0; i < early.length; i += 2) s_application.hostEvent("invoke", early[i], early[i + 1]);
        }
        return s_application;
    }

    // What the start published (PlayerGlue.startApplication read it): the
    // descriptor as read, its id and version trimmed when first asked for,
    // and the root content's folder.
    private static var s_applicationID:String = null;
    private static var s_version:String = null;

    public function get applicationDescriptor():XML { return PlayerGlue.startDescriptor; }
    public function get applicationID():String {
        if (s_applicationID == null) s_applicationID = trimmed(PlayerGlue.startIdText);
        return s_applicationID;
    }
    public function get publisherID():String { return ""; }
    player_internal static function get applicationVersion():String {
        if (s_version == null) {
            s_version = trimmed(PlayerGlue.startVersionNumberText);
            if (s_version == "") s_version = trimmed(PlayerGlue.startVersionText);
        }
        return s_version;
    }
    player_internal static function get contentDirectory():File { return PlayerGlue.startContentDirectory; }

    // The text without the white space (tab, line feed, vertical tab, form
    // feed, carriage return, space) at either end.
    private static function trimmed(text:String):String {
        var start:int = 0, end:int = text.length, c:int;
        while (start < end && ((c = text.charCodeAt(start)) == 32 || (c >= 9 && c <= 13))) start++;
        while (end > start && ((c = text.charCodeAt(end - 1)) == 32 || (c >= 9 && c <= 13))) end--;
        return start == 0 && end == text.length ? text : text.substring(start, end);
    }

    public static function get supportsDefaultApplication():Boolean { return false; }
    public static function get supportsDockIcon():Boolean { return false; }
    public static function get supportsMenu():Boolean { return false; }
    public static function get supportsStartAtLogin():Boolean { return false; }
    public static function get supportsSystemTrayIcon():Boolean { return false; }

    public function get runtimeVersion():String { return "3.4.0.2540"; }
    public function get runtimePatchLevel():uint { return 2540; }

    // The platform ends the application itself: automatic exit stays on.
    public function get autoExit():Boolean { return true; }
    public function set autoExit(value:Boolean):void {}

    // Only application content may keep the device awake.
    public function get systemIdleMode():String {
        if (Security.sandboxType != Security.APPLICATION) PlayerGlue.throwError(SecurityError, 3205);
        return keepAwakeSwitch(false, false) ? SystemIdleMode.KEEP_AWAKE : SystemIdleMode.NORMAL;
    }
    public function set systemIdleMode(mode:String):void {
        if (Security.sandboxType != Security.APPLICATION) PlayerGlue.throwError(SecurityError, 3205);
        if (mode == null) PlayerGlue.throwError(TypeError, 2007, "idleMode");
        if (mode != SystemIdleMode.NORMAL && mode != SystemIdleMode.KEEP_AWAKE)
            PlayerGlue.throwError(ArgumentError, 2008, "systemIdleMode");
        keepAwakeSwitch(mode == SystemIdleMode.KEEP_AWAKE, true);
    }

    // This device has no application menu, application icon, start at
    // login, default applications or edit commands without a listed window.
    public function get menu():NativeMenu { return null; }
    public function set menu(value:NativeMenu):void {}
    public function get icon():InteractiveIcon { return null; }
    public function get startAtLogin():Boolean { return false; }
    public function set startAtLogin(value:Boolean):void {}
    public function get timeSinceLastUserInput():int { return -1; }
    public function activate(window:NativeWindow = null):void {}
    public function getDefaultApplication(extension:String):String { return null; }
    public function isSetAsDefaultApplication(extension:String):Boolean { return false; }
    public function setAsDefaultApplication(extension:String):void {}
    public function removeAsDefaultApplication(extension:String):void {}
    public function copy():Boolean { return false; }
    public function cut():Boolean { return false; }
    public function paste():Boolean { return false; }
    public function clear():Boolean { return false; }
    public function selectAll():Boolean { return false; }
    public function performKeyEquivalent(event:KeyboardEvent):Boolean { return false; }

    public function get executeInBackground():Boolean { return backgroundSwitch(false, false); }
    public function set executeInBackground(value:Boolean):void { backgroundSwitch(value, true); }

    // This device does not list its windows.
    public function get activeWindow():NativeWindow { return null; }
    public function get openedWindows():Array { return []; }

    // Ends the application after the running frame with this exit code.
    public function exit(errorCode:int = 0):void { applicationExit(errorCode); }

    // Invoke events dispatched while nobody listens for them wait here, and
    // go, in the order they came, to the first listener added for them.
    private var m_waitingInvokes:Array = null;

    override public function dispatchEvent(event:Event):Boolean {
        if (event != null && event.type == InvokeEvent.INVOKE && !hasEventListener(InvokeEvent.INVOKE)) {
            if (m_waitingInvokes == null) m_waitingInvokes = [];
            m_waitingInvokes.push(event);
            return true;
        }
        return super.dispatchEvent(event);
    }

    override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                              priority:int = 0, useWeakReference:Boolean = false):void {
        super.addEventListener(type, listener, useCapture, priority, useWeakReference);
        // Someone listens for network changes: the player watches for them.
        if (type == Event.NETWORK_CHANGE && hasEventListener(type)) watchNetwork();
        if (type != InvokeEvent.INVOKE || m_waitingInvokes == null) return;
        var waiting:Array = m_waitingInvokes;
        m_waitingInvokes = null;
        for (var i:int = 0; i < waiting.length; i++) dispatchEvent(waiting[i]);
    }

    override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
        super.removeEventListener(type, listener, useCapture);
        if (type == Event.NETWORK_CHANGE && hasEventListener(type)) watchNetwork();
    }

    // "exiting" went out when the last window closed (the run ends with it),
    // or the host's "exiting" is being dispatched: either way the exit is
    // under way and "exiting" is not sent again.
    private var m_exitUnderWay:Boolean;
    private var m_inSystemExit:Boolean;
    player_internal function get inSystemExit():Boolean { return m_inSystemExit; }

    // The application's last open window closed: a cancelable "exiting"
    // (when someone listens); unless it was prevented, the run ends with
    // exit code 0.
    player_internal function lastWindowClosed():void {
        if (m_exitUnderWay) return;
        if (hasEventListener(Event.EXITING) && !dispatchEvent(new Event(Event.EXITING, false, true))) return;
        m_exitUnderWay = true;
        applicationExitAfterExiting(0);
    }

    private function hostEvent(type:String, reason:String, args:Array):Boolean {
        var e:Event;
        if (type == Event.EXITING) {
            if (m_exitUnderWay) return false;
            m_exitUnderWay = true;
            m_inSystemExit = true;
            try {
                return !dispatchEvent(new Event(type, false, false));
            } finally {
                m_inSystemExit = false;
            }
        }
        if (type == "invoke") {
            // The directory the application was started in.
            e = new InvokeEvent(type, false, false, File.currentDirectory, args, reason);
        } else if (type == "status") {
            e = new StatusEvent(type, false, false, reason, "status");
        } else {
            e = new Event(type, false, false);
        }
        return !dispatchEvent(e);
    }
}

}
