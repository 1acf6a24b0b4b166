// The clipboards of script: the system's general clipboard and private ones
// content makes itself. Formats, transfer modes, deferred handlers and the
// access checks live here; the platform clipboard below keeps plain text
// only, so every other format is taken and reads back empty.
package tevix.desktop {

import tevix.display.BitmapData;
import tevix.errors.IllegalOperationError;
import tevix.events.ErrorEvent;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.filesystem.File;
import tevix.system.Security;
import tevix.utils.IDataInput;

use namespace player_internal;

// A file whose bytes come later: read through the stream open() gives,
// synchronously or as its events say.
public interface IFilePromise {
    function get file():Object;
    function get isAsync():Boolean;
    function get relativePath():String;
    function open():IDataInput;
    function close():void;
    function reportError(e:ErrorEvent):void;
}

public final class ClipboardFormats {
    public static const TEXT_FORMAT:String = "qel:text";
    public static const HTML_FORMAT:String = "qel:html";
    public static const RICH_TEXT_FORMAT:String = "qel:rtf";
    public static const URL_FORMAT:String = "qel:url";
    public static const FILE_LIST_FORMAT:String = "qel:file list";
    public static const BITMAP_FORMAT:String = "qel:bitmap";
    public static const FILE_PROMISE_LIST_FORMAT:String = "qel:file promise list";
}

public final class ClipboardTransferMode {
    public static const ORIGINAL_PREFERRED:String = "originalPreferred";
    public static const ORIGINAL_ONLY:String = "originalOnly";
    public static const CLONE_PREFERRED:String = "clonePreferred";
    public static const CLONE_ONLY:String = "cloneOnly";
}

[native(cls="ClipboardClass", instance="ClipboardObject", methods="auto")]
public class Clipboard {
    private static const REFERENCE:String = "qel:reference:";
    private static const SERIALIZATION:String = "qel:serialization:";
    // The system formats the clipboard maps (text reaches the platform;
    // the others are taken and read back empty on this device).
    private static const MAPPED:Array = ["qel:text", "qel:html", "qel:rtf", "qel:url", "qel:bitmap", "qel:file list",
                                         "qel:file promise list"];
    private static var s_general:Clipboard = null;
    private static var s_makingGeneral:Boolean = false;

    private var m_alive:Boolean = true;
    // The deferred text handler (called on every text read).
    private var m_textHandler:Function = null;
    // Set while a deferred handler's result is stored.
    private var m_handlerStoring:Boolean = false;

    public function Clipboard() { open(s_makingGeneral ? 0 : 1); }

    // 0 the general pasteboard, 1 a private one of this object.
    private native function open(kind:int):void;
    private native function get general():Boolean;
    private native function nativeFormats():Array;
    private native function nativeClear():void;
    private native function nativeClearData(format:String):void;
    // null when the pasteboard holds no text.
    private native function getText():String;
    private native function putText(text:String):void;
    private native function get swfVersion():int;
    private native function get trustedWriter():Boolean;

    public static function get generalClipboard():Clipboard {
        if (s_general == null) {
            s_makingGeneral = true;
            try {
                s_general = new Clipboard();
            } finally {
                s_makingGeneral = false;
            }
        }
        return s_general;
    }

    public function get formats():Array {
        checkAccess(false, false);
        return nativeFormats();
    }

    public function get supportsFilePromise():Boolean { return false; }

    public function clear():void {
        checkAccess(false, true);
        nativeClear();
    }

    public function clearData(format:String):void {
        if (format == null) PlayerGlue.throwError(TypeError, 2007, "format");
        checkAccess(false, true);
        nativeClearData(format);
    }

    // Content before SWF 10 gets false for a missing format, and its
    // missing data goes on to the format's own check.
    public function setData(format:String, data:Object, serializable:Boolean = true):Boolean {
        if (format == null) {
            if (swfVersion < 10) return false;
            PlayerGlue.throwError(TypeError, 2007, "format");
        }
        if (data == null && swfVersion >= 10) PlayerGlue.throwError(TypeError, 2007, "data");
        if (format == ClipboardFormats.FILE_PROMISE_LIST_FORMAT && !supportsFilePromise) return false;
        checkAccess(false, true);
        if (!isSystemFormat(format)) {
            // By reference and serialised: this device keeps neither.
            return true;
        }
        var at:int = MAPPED.indexOf(format);
        if (at < 0) return false;
        put(at, data);
        return true;
    }

    public function setDataHandler(format:String, handler:Function, serializable:Boolean = true):Boolean {
        if (format == null) PlayerGlue.throwError(TypeError, 2007, "format");
        if (handler == null) PlayerGlue.throwError(TypeError, 2007, "handler");
        if (format == ClipboardFormats.FILE_PROMISE_LIST_FORMAT && !supportsFilePromise) return false;
        checkAccess(false, true);
        if (isSystemFormat(format) && MAPPED.indexOf(format) < 0) return false;
        var self:Clipboard = this;
        var deferred:Function = function():void {
            var result:Object = handler();
            self.m_handlerStoring = true;
            try {
                self.setData(format, result, serializable);
            } finally {
                self.m_handlerStoring = false;
            }
        };
        // Only text reaches the platform, which keeps its handler.
        if (format.AS3::indexOf(ClipboardFormats.TEXT_FORMAT) == 0) m_textHandler = deferred;
        return true;
    }

    public function getData(format:String, transferMode:String = "originalPreferred"):Object {
        checkAccess(true, false);
        var direct:* = convert(format);
        if (direct) return direct;
        var original:* = convert(REFERENCE + format);
        var clone:* = convert(SERIALIZATION + format);
        switch (transferMode) {
        case ClipboardTransferMode.ORIGINAL_PREFERRED: return original === undefined ? clone : original;
        case ClipboardTransferMode.ORIGINAL_ONLY: return original;
        case ClipboardTransferMode.CLONE_PREFERRED: return clone === undefined ? original : clone;
        case ClipboardTransferMode.CLONE_ONLY: return clone;
        }
        throw new Error("Illegal value for transferMode: " + transferMode);
    }

    public function hasFormat(format:String):Boolean {
        checkAccess(false, false);
        return nativeFormats().indexOf(format) >= 0;
    }

    // String's methods go by their AS3 names in this file: compiled with the
    // whole block, the plain names do not resolve.
    private static function isSystemFormat(format:String):Boolean {
        return format.AS3::indexOf("tevix:") == 0 || format.AS3::indexOf("qel:") == 0;
    }

    // The names the formats' checks give a missing value.
    private static const VALUE_NAMES:Array = ["string", "html", "rtf", "url", "bitmapData", "osPaths", "filePromises"];

    private function put(at:int, data:Object):void {
        if (data == null) PlayerGlue.throwError(TypeError, 2007, VALUE_NAMES[at]);
        if (at == 0) {
            putText(String(data));
        } else if (at == 4) {
            // A disposed bitmap has no pixels to give: 2015.
            var bitmap:BitmapData = data as BitmapData;
            if (bitmap != null) bitmap.width;
        } else if (at == 5) {
            var files:Array = data as Array;
            var ok:Boolean = files != null;
            for (var i:int = 0; ok && i < files.length; i++) ok = files[i] is File;
            if (!ok) throw new TypeError("Data for file list format must be an array of Files");
        }
        // html, rtf, url, bitmaps and file lists: not kept by this device.
    }

    // What a format reads without the transfer mode.
    private function convert(format:String):* {
        var at:int = MAPPED.indexOf(format);
        if (at == 0) {
            // A deferred handler runs first; its error leaves the read alone.
            if (m_textHandler != null) {
                try {
                    m_textHandler();
                } catch (e:*) {
                }
            }
            return getText();
        }
        if (at > 0) return null;
        if (format.AS3::indexOf(REFERENCE) == 0) return undefined;
        if (format.AS3::indexOf(SERIALIZATION) == 0) return null;
        return undefined;
    }

    // The alive test, then the platform's permissions and, for the general
    // clipboard, the content's: reads outside the application sandbox are
    // refused (this device has no paste event to allow them), writes too
    // unless the user acts (or a deferred handler stores its data).
    private function checkAccess(read:Boolean, write:Boolean):void {
        if (!m_alive) throw new IllegalOperationError("Attempt to access a dead clipboard");
        if (!general || Security.sandboxType == Security.APPLICATION) return;
        if (read) PlayerGlue.throwError(SecurityError, 2179);
        if (write && !m_handlerStoring && !trustedWriter) PlayerGlue.throwError(SecurityError, 2191);
    }
}

}
