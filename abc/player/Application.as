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
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.utils.ByteArray;

use namespace player_internal;
use namespace AS3;

// The content's exit code to the host.
[native("app_exit")]
internal native function applicationExit(code:int):void;
// The host's execute-in-background switch: read, or set and read back.
[native("app_executeInBackground")]
internal native function backgroundSwitch(on:Boolean, set:Boolean):Boolean;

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
        }
        return s_application;
    }

    // What the start published: the descriptor as read, the texts of its
    // id, versionNumber and version elements as they stand (trimmed when
    // first asked for: the start itself needs only the id, which the host
    // trims), and the root content's folder.
    private static var s_descriptor:XML = null;
    private static var s_idText:String = "";
    private static var s_versionNumberText:String = "";
    private static var s_versionText:String = "";
    private static var s_applicationID:String = null;
    private static var s_version:String = null;
    private static var s_contentDirectory:File = null;

    private static const DESCRIPTOR_NAMESPACE:String = "http://ns.vexli.com/qel/application/";

    private static function childText(xml:XML, name:String):String {
        for each (var c:XML in xml.children()) {
            if (c.nodeKind() == "element" && c.localName() == name) return String(c.text());
        }
        return "";
    }

    // The text without the white space (tab, line feed, vertical tab, form
    // feed, carriage return, space) at either end.
    private static function trimmed(text:String):String {
        var start:int = 0, end:int = text.length, c:int;
        while (start < end && ((c = text.charCodeAt(start)) == 32 || (c >= 9 && c <= 13))) start++;
        while (end > start && ((c = text.charCodeAt(end - 1)) == 32 || (c >= 9 && c <= 13))) end--;
        return start == 0 && end == text.length ? text : text.substring(start, end);
    }

    // A File for a path the host hands over absolute and already in its
    // plain form (no empty, "." or ".." parts, no trailing slash): what the
    // File constructor would make of it, without parsing it again.
    private static function hostFile(path:String):File {
        var f:File = new File();
        f.setFileInfo(path, File.PROGRAMMATIC, 0);
        return f;
    }

    // The application's start: the descriptor at `descriptorPath` is read
    // through a File, a FileStream opened for reading (the whole file into
    // a ByteArray) and XML; its id, version and the XML itself are
    // published on the native application with the content folder. Answers
    // "id:" and the application id, or "error:" and why the descriptor
    // cannot start the application.
    player_internal static function startFromDescriptor(descriptorPath:String, contentPath:String):String {
        var xml:XML;
        try {
            var file:File = hostFile(descriptorPath);
            var stream:FileStream = new FileStream();
            stream.open(file, FileMode.READ);
            var bytes:ByteArray = new ByteArray();
            try {
                stream.readBytes(bytes);
            } finally {
                stream.close();
            }
            xml = new XML(bytes.readUTFBytes(bytes.length));
        } catch (e:Error) {
            return "error:" + e.toString();
        }
        if (xml.nodeKind() != "element" || xml.localName() != "application")
            return "error:the root element is not <application>";
        var uri:String = xml.namespace().uri;
        if (uri.indexOf(DESCRIPTOR_NAMESPACE) != 0)
            return "error:namespace '" + uri + "' is not an application descriptor namespace";
        s_descriptor = xml;
        s_idText = childText(xml, "id");
        s_versionNumberText = childText(xml, "versionNumber");
        s_versionText = childText(xml, "version");
        s_applicationID = null;
        s_version = null;
        s_contentDirectory = contentPath ? hostFile(contentPath) : null;
        return "id:" + s_idText;
    }

    public function get applicationDescriptor():XML { return s_descriptor; }
    public function get applicationID():String {
        if (s_applicationID == null) s_applicationID = trimmed(s_idText);
        return s_applicationID;
    }
    public function get publisherID():String { return ""; }
    player_internal static function get applicationVersion():String {
        if (s_version == null) {
            s_version = trimmed(s_versionNumberText);
            if (s_version == "") s_version = trimmed(s_versionText);
        }
        return s_version;
    }
    player_internal static function get contentDirectory():File { return s_contentDirectory; }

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

    public function get executeInBackground():Boolean { return backgroundSwitch(false, false); }
    public function set executeInBackground(value:Boolean):void { backgroundSwitch(value, true); }

    // Ends the application after the running frame with this exit code.
    public function exit(errorCode:int = 0):void { applicationExit(errorCode); }

    private function hostEvent(type:String, reason:String, args:Array):Boolean {
        var e:Event;
        if (type == "invoke") {
            e = new InvokeEvent(type, false, false, null, args, reason);
        } else if (type == "status") {
            e = new StatusEvent(type, false, false, reason, "status");
        } else {
            e = new Event(type, false, false);
        }
        return !dispatchEvent(e);
    }
}

}
