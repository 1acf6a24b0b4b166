// Files and directories of the application sandbox: a File is a path with an
// origin. The path arithmetic (normalisation, relative resolution, the
// "app:" and "app-storage:" URLs) is done here; everything that touches the
// file system is a native on the sandbox's file manager. The asynchronous
// members hand the same work to the background queue and report on a timer
// phase once it is done.
package tevix.filesystem {

import tevix.errors.IOError;
import tevix.errors.IllegalOperationError;
import tevix.events.Event;
import tevix.events.FileListEvent;
import tevix.events.IOErrorEvent;
import tevix.events.PlayerGlue;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.net.FileFilter;
import tevix.net.FileReference;
import tevix.utils.Timer;

use namespace player_internal;
use namespace AS3;

[native("appfile_dirs")]
internal native function fileDirs():Array;
[native("appfile_query")]
internal native function fileQuery(path:String, what:int):int;
[native("appfile_op")]
internal native function fileOp(op:int, path:String, other:String, flag:Boolean):int;
[native("appfile_opAsync")]
internal native function fileOpAsync(op:int, path:String, other:String, flag:Boolean):int;
[native("appfile_poll")]
internal native function filePoll(task:int, names:Array):int;
[native("appfile_cancel")]
internal native function fileCancel(task:int):void;
[native("appfile_list")]
internal native function fileList(path:String):Array;
[native("appfile_lastError")]
internal native function fileLastError():int;
[native("appfile_canonical")]
internal native function fileCanonical(path:String):String;
[native("appfile_temp")]
internal native function fileTemp(directory:Boolean):String;
[native("appfile_pathToUrl")]
internal native function filePathToUrl(path:String):String;
[native("appfile_urlToPath")]
internal native function fileUrlToPath(url:String):String;
[native("appfile_space")]
internal native function fileSpace(path:String):Number;

public class File extends FileReference {
    public static const kInvalidCallError:int = 2037;
    public static const kNullPointerError:int = 2007;
    public static const kInvalidParamError:int = 2004;
    public static const kFileBadPathName:int = 3000;
    public static const kFileAccessDenied:int = 3001;
    public static const kFileDoesNotExist:int = 3003;

    // Origins of a path.
    player_internal static const UPLOAD:uint = 1;
    player_internal static const PROGRAMMATIC:uint = 8;
    player_internal static const LOCAL_STORE:uint = 16;
    player_internal static const TEMP:uint = 32;
    player_internal static const APP_RESOURCE:uint = 64;

    private static const OP_CREATE_DIR:int = 1, OP_DELETE_FILE:int = 2, OP_DELETE_DIR:int = 3, OP_TRASH:int = 4,
                         OP_COPY:int = 5, OP_MOVE:int = 6, OP_LIST:int = 7;

    private static var s_dirs:Array = null;
    private static var s_storagePath:String = null;
    private static var s_ensureStorage:Boolean = true;

    // Set while the file manager's own answers (listings) are made into
    // Files: those need no "file" privilege of the code that asked.
    private static var s_listed:Boolean = false;
    private static const NUL:String = "\u0000";

    private var m_nativePath:String = null;
    private var m_origin:uint = 0;
    private var m_redline:uint = 0;
    private var m_task:int = 0;
    private var m_poll:Timer = null;

    public function File(path:String = null) {
        super();
        if (s_listed) s_listed = false;
        else PlayerGlue.checkPrivilege("file");
        if (path != null) {
            if (/^(file|app|app-storage):/i.test(path)) url = path;
            else nativePath = path;
        }
    }

    public static function get separator():String { return "/"; }
    public static function get lineEnding():String { return "\n"; }
    public static function get systemCharset():String {
        PlayerGlue.checkPrivilege("fileRead");
        return "utf-8";
    }
    public static function get permissionStatus():String { return "granted"; }

    private static function dirs():Array {
        if (s_dirs == null) s_dirs = fileDirs();
        return s_dirs;
    }
    private static function dirFile(index:int, origin:uint):File {
        var p:String = dirs()[index];
        if (p == null) PlayerGlue.throwError(IllegalOperationError, 2014);
        var f:File = new File();
        f.setFileInfo(normalizePath(p), origin, 0);
        return f;
    }

    public static function get userDirectory():File { return dirFile(0, PROGRAMMATIC); }
    public static function get documentsDirectory():File { return dirFile(1, PROGRAMMATIC); }
    public static function get desktopDirectory():File { return dirFile(2, PROGRAMMATIC); }
    public static function get applicationDirectory():File { return dirFile(4, APP_RESOURCE); }
    public static function get applicationStorageDirectory():File {
        if (s_storagePath == null) {
            var root:String = dirs()[3];
            if (root == null) PlayerGlue.throwError(IllegalOperationError, 2014);
            var pub:String = dirs()[6];
            s_storagePath = normalizePath(root + "/" + dirs()[5] + (pub != null && pub != "" ? "." + pub : "") +
                                          "/Local Store");
        }
        var f:File = new File();
        f.setFileInfo(s_storagePath, LOCAL_STORE, s_storagePath.length);
        if (s_ensureStorage) {
            s_ensureStorage = false;
            fileOp(OP_CREATE_DIR, s_storagePath, null, false);
        }
        return f;
    }
    // The folder the application was started in (the user's folder when
    // that is the root), as the invoke event gives it.
    player_internal static function get currentDirectory():File { return dirFile(7, PROGRAMMATIC); }
    public static function getRootDirectories():Array {
        PlayerGlue.checkPrivilege("fileRead");
        return [new File("/")];
    }

    public static function createTempFile():File {
        PlayerGlue.checkPrivilege("fileWrite");
        var p:String = fileTemp(false);
        if (p == null) PlayerGlue.throwError(IllegalOperationError, 2014);
        return new File(p);
    }
    public static function createTempDirectory():File {
        PlayerGlue.checkPrivilege("fileWrite");
        var p:String = fileTemp(true);
        if (p == null) PlayerGlue.throwError(IllegalOperationError, 2014);
        return new File(p);
    }

    // "/" separated, absolute; empty components and "." dropped, ".." taking
    // the last kept one (never below `base` kept components of the path
    // itself when clamped).
    player_internal static function normalizePath(path:String, extra:Array = null, clamp:Boolean = false):String {
        var kept:Array = [];
        var own:Array = path.split("/");
        var i:int;
        for (i = 0; i < own.length; i++) {
            var c:String = own[i];
            if (c == "" || c == ".") continue;
            if (c == "..") {
                if (kept.length > 0) kept.pop();
                continue;
            }
            kept.push(c);
        }
        if (extra != null) {
            var base:int = clamp ? kept.length : 0;
            for (i = 0; i < extra.length; i++) {
                var e:String = extra[i];
                if (e == "" || e == ".") continue;
                if (e == "..") {
                    if (kept.length > base) kept.pop();
                    continue;
                }
                kept.push(e);
            }
        }
        return "/" + kept.join("/");
    }

    private static function pathHasPrefix(path:String, prefix:String):Boolean {
        if (path == prefix) return true;
        if (prefix == "/") return path.charAt(0) == "/";
        return path.length > prefix.length && path.substr(0, prefix.length) == prefix &&
               path.charAt(prefix.length) == "/";
    }

    // The path with its origin; a protected origin without a redline is
    // guarded from its own length.
    player_internal function setFileInfo(path:String, origin:uint, redline:uint):void {
        // The file system ends a name at a NUL: such a path would name
        // another file, so it is refused wherever it comes in (a native
        // path, a resolved part, a URL with %00).
        if (path.indexOf(NUL) >= 0) PlayerGlue.throwError(ArgumentError, 2004);
        if ((origin & (LOCAL_STORE | APP_RESOURCE | TEMP)) != 0 && redline == 0) redline = path.length;
        m_nativePath = path;
        m_origin = origin | PROGRAMMATIC | 0x7;
        m_redline = redline;
        choose(path, 0x07);
    }

    // What setFileInfo(path, PROGRAMMATIC, 0) makes, for a path the host
    // hands over absolute and plain with its last part as `name`.
    player_internal function setHostFileInfo(path:String, name:String):void {
        m_nativePath = path;
        m_origin = PROGRAMMATIC | 0x7;
        m_redline = 0;
        chooseNamed(path, name, 0x07);
    }

    player_internal function get m_originFlags():uint { return m_origin; }
    // The path without the path-access privilege (null for none).
    player_internal function get m_path():String { return m_nativePath; }
    player_internal static function listedFile():File {
        s_listed = true;
        return new File();
    }

    private function needPath():void {
        if (m_nativePath == null) PlayerGlue.throwError(IllegalOperationError, 2037);
    }
    private function needPathAccess():void {
        needPath();
        PlayerGlue.checkPrivilege("filePathAccess");
    }
    // Changing a file: the application's own folder is no code's to write
    // but the runtime's; the storage folder, temporary items and the rest
    // each need their privilege.
    player_internal function checkUpdate():void {
        needPath();
        if ((m_origin & APP_RESOURCE) != 0) PlayerGlue.checkPrivilege("fileWriteResource");
        if ((m_origin & TEMP) != 0) PlayerGlue.checkPrivilege("fileTemp");
        else if ((m_origin & LOCAL_STORE) != 0) PlayerGlue.checkPrivilege("fileAppstore");
        else PlayerGlue.checkPrivilege("fileWrite");
    }

    public function get nativePath():String {
        needPathAccess();
        return m_nativePath;
    }
    public function set nativePath(path:String):void {
        PlayerGlue.checkPrivilege("fileRead");
        if (path == null) PlayerGlue.throwError(ArgumentError, 2007, "nativePath");
        if (path == "" || path.charAt(0) != "/") PlayerGlue.throwError(ArgumentError, 2004);
        setFileInfo(normalizePath(path), PROGRAMMATIC, 0);
    }

    public function get exists():Boolean { needPath(); return fileQuery(m_nativePath, 0) != 0; }
    public function get isDirectory():Boolean { needPath(); return fileQuery(m_nativePath, 1) != 0; }
    public function get isHidden():Boolean { needPath(); return fileQuery(m_nativePath, 2) != 0; }
    public function get isPackage():Boolean { needPath(); return false; }
    public function get isSymbolicLink():Boolean { needPath(); return fileQuery(m_nativePath, 3) != 0; }
    public function get spaceAvailable():Number { needPath(); return fileSpace(m_nativePath); }
    public function get downloaded():Boolean { needPath(); return false; }
    public function set downloaded(value:Boolean):void { needPath(); }
    public function get preventBackup():Boolean { return false; }
    public function set preventBackup(value:Boolean):void {}
    public function get icon():Object { needPath(); return null; }

    public function get parent():File {
        needPath();
        var p:File = resolveComponents([".."]);
        return p.m_nativePath == m_nativePath ? null : p;
    }

    public function resolvePath(path:String):File {
        if (path == null) PlayerGlue.throwError(ArgumentError, 2007, "path");
        if (path.charAt(0) == "/") return new File(path);
        return resolveComponents(path.split("/"));
    }

    private function resolveComponents(components:Array, target:File = null, clamp:Boolean = false):File {
        if (target == null) target = new File();
        needPath();
        var p:String = normalizePath(m_nativePath, components, clamp);
        var origin:uint = m_origin;
        var redline:uint = m_redline;
        if (redline != 0) {
            var prefix:String = m_nativePath.substr(0, redline);
            if (!pathHasPrefix(p, prefix)) {
                if ((origin & (LOCAL_STORE | APP_RESOURCE)) != 0) {
                    p = prefix;
                } else {
                    origin = PROGRAMMATIC;
                    redline = 0;
                }
            }
        }
        target.setFileInfo(p, origin & ~0x7, redline);
        return target;
    }

    public function getRelativePath(ref:FileReference, useDotDot:Boolean = false):String {
        if (ref == null) PlayerGlue.throwError(ArgumentError, 2007, "ref");
        var other:File = ref as File;
        if (other == null) return null;
        needPath();
        other.needPath();
        if ((m_origin & LOCAL_STORE) != (other.m_origin & LOCAL_STORE) ||
            (m_origin & APP_RESOURCE) != (other.m_origin & APP_RESOURCE)) return null;
        var a:Array = parts(m_nativePath);
        var b:Array = parts(other.m_nativePath);
        var common:int = 0;
        while (common < a.length && common < b.length && a[common] == b[common]) common++;
        if (!useDotDot) {
            if (b.length < a.length || common < a.length) return null;
        } else {
            // Two paths always share the root; one on another volume (below
            // "/mnt" or "/Volumes") has no way there.
            if (common <= 1 && a.length > 0 && (a[0] == "mnt" || a[0] == "Volumes")) return null;
        }
        var out:Array = [];
        var i:int;
        for (i = common; i < a.length; i++) out.push("..");
        for (i = common; i < b.length; i++) out.push(b[i]);
        return out.join("/");
    }
    private static function parts(path:String):Array {
        var list:Array = path.split("/");
        var out:Array = [];
        for (var i:int = 0; i < list.length; i++) if (list[i] != "") out.push(list[i]);
        return out;
    }

    public function canonicalize():void {
        needPathAccess();
        var p:String = normalizePath(fileCanonical(m_nativePath));
        var origin:uint = m_origin & ~0x7;
        var redline:uint = m_redline;
        if (redline != 0 && !pathHasPrefix(p, m_nativePath.substr(0, redline))) {
            origin = PROGRAMMATIC;
            redline = 0;
        }
        setFileInfo(p, origin, redline);
    }

    public function clone():File {
        var f:File = new File();
        if (m_nativePath != null) f.setFileInfo(m_nativePath, m_origin & ~0x7, m_redline);
        return f;
    }

    public function get url():String {
        needPath();
        if ((m_origin & LOCAL_STORE) != 0) return schemeUrl("app-storage:", applicationStorageDirectory);
        if ((m_origin & APP_RESOURCE) != 0) return schemeUrl("app:", applicationDirectory);
        var u:String = filePathToUrl(m_nativePath);
        if (u == null) PlayerGlue.throwError(IllegalOperationError, 2037);
        if (u == "file:") return "file:///";
        if (u.substr(0, 17).toLowerCase() == "file://localhost/") return "file:///" + u.substr(17);
        return u;
    }
    private function schemeUrl(scheme:String, root:File):String {
        var rel:String = root.getRelativePath(this);
        if (rel == null) PlayerGlue.throwError(IllegalOperationError, 2037);
        var out:String = "";
        var list:Array = rel == "" ? [] : rel.split("/");
        for (var i:int = 0; i < list.length; i++) out += "/" + encodeURIComponent(list[i]);
        return scheme + (out == "" ? "/" : out);
    }
    public function set url(text:String):void {
        if (text == null) PlayerGlue.throwError(ArgumentError, 2007, "url");
        var m:Array = /^(([^:\/?#]+):)?(\/\/([^\/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?$/i.exec(text);
        if (m == null || m[2] == undefined || m[2] == "") PlayerGlue.throwError(ArgumentError, 2004);
        var authority:String = m[4];
        if (m[3] != undefined && m[3] != "" && authority != "" && authority.toLowerCase() != "localhost")
            PlayerGlue.throwError(ArgumentError, 2004);
        var path:String = m[5];
        if (path == null || path.charAt(0) != "/") PlayerGlue.throwError(ArgumentError, 2004);
        var scheme:String = String(m[2]).toLowerCase();
        if (scheme == "file") {
            var native:String = fileUrlToPath("file://" + path);
            if (native == null) PlayerGlue.throwError(IllegalOperationError, 2037);
            nativePath = native;
        } else if (scheme == "app-storage") {
            applicationStorageDirectory.resolveComponents(decodeURIComponent(path).split("/"), this, true);
        } else if (scheme == "app") {
            applicationDirectory.resolveComponents(decodeURIComponent(path).split("/"), this, true);
        } else {
            PlayerGlue.throwError(ArgumentError, 2004);
        }
    }

    // ---- changes ----------------------------------------------------------

    private static function check(error:int):void {
        if (error != 0) PlayerGlue.throwError(IOError, error);
    }

    public function createDirectory():void { checkUpdate(); check(fileOp(OP_CREATE_DIR, m_nativePath, null, false)); }
    public function deleteFile():void { checkUpdate(); check(fileOp(OP_DELETE_FILE, m_nativePath, null, false)); }
    public function deleteDirectory(deleteDirectoryContents:Boolean = false):void {
        checkUpdate();
        check(fileOp(OP_DELETE_DIR, m_nativePath, null, deleteDirectoryContents));
    }
    public function moveToTrash():void { checkUpdate(); check(fileOp(OP_TRASH, m_nativePath, null, false)); }

    private function destinationOf(newLocation:FileReference):File {
        if (newLocation == null) PlayerGlue.throwError(ArgumentError, 2007, "destination");
        var d:File = newLocation as File;
        if (d == null || d.m_nativePath == null) PlayerGlue.throwError(IllegalOperationError, 2037);
        d.checkUpdate();
        return d;
    }
    public function copyTo(newLocation:FileReference, overwrite:Boolean = false):void {
        var d:File = destinationOf(newLocation);
        needPath();
        check(fileOp(OP_COPY, m_nativePath, d.m_nativePath, overwrite));
    }
    public function moveTo(newLocation:FileReference, overwrite:Boolean = false):void {
        var d:File = destinationOf(newLocation);
        checkUpdate();
        check(fileOp(OP_MOVE, m_nativePath, d.m_nativePath, overwrite));
    }

    public function getDirectoryListing():Array {
        needPath();
        var names:Array = fileList(m_nativePath);
        if (names == null) PlayerGlue.throwError(IOError, fileLastError());
        var out:Array = [];
        for (var i:int = 0; i < names.length; i++) {
            var f:File = listedFile();
            f.m_nativePath = m_nativePath == "/" ? "/" + names[i] : m_nativePath + "/" + names[i];
            f.m_origin = m_origin;
            f.m_redline = m_redline;
            f.choose(f.m_nativePath, 0x07);
            out.push(f);
        }
        return out;
    }

    // ---- background tasks -----------------------------------------------------

    private function startTask(op:int, other:String, flag:Boolean):void {
        if (m_task != 0) PlayerGlue.throwError(IllegalOperationError, 2037);
        m_task = fileOpAsync(op, m_nativePath, other, flag);
        m_poll = Timer.paced(1);
        m_poll.addEventListener(TimerEvent.TIMER, pollTask);
        m_poll.start();
    }
    private function endTask():void {
        m_task = 0;
        if (m_poll != null) {
            m_poll.stop();
            m_poll.removeEventListener(TimerEvent.TIMER, pollTask);
            m_poll = null;
        }
    }
    private function pollTask(e:TimerEvent):void {
        var names:Array = [];
        var listing:Boolean = m_listing;
        var error:int = filePoll(m_task, names);
        if (error < 0) return;
        endTask();
        m_listing = false;
        if (error != 0) {
            dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "", error));
            return;
        }
        if (!listing) {
            dispatchEvent(new Event(Event.COMPLETE));
            return;
        }
        var files:Array = [];
        for (var i:int = 0; i < names.length; i++) {
            var f:File = listedFile();
            f.setFileInfo(m_nativePath == "/" ? "/" + names[i] : m_nativePath + "/" + names[i], m_origin & ~0x7,
                          m_redline);
            files.push(f);
        }
        dispatchEvent(new FileListEvent(FileListEvent.DIRECTORY_LISTING, false, false, files));
    }
    private var m_listing:Boolean = false;

    public function deleteFileAsync():void { checkUpdate(); startTask(OP_DELETE_FILE, null, false); }
    public function deleteDirectoryAsync(deleteDirectoryContents:Boolean = false):void {
        checkUpdate();
        startTask(OP_DELETE_DIR, null, deleteDirectoryContents);
    }
    public function moveToTrashAsync():void { checkUpdate(); startTask(OP_TRASH, null, false); }
    public function copyToAsync(newLocation:FileReference, overwrite:Boolean = false):void {
        var d:File = destinationOf(newLocation);
        needPath();
        startTask(OP_COPY, d.m_nativePath, overwrite);
    }
    public function moveToAsync(newLocation:FileReference, overwrite:Boolean = false):void {
        var d:File = destinationOf(newLocation);
        checkUpdate();
        startTask(OP_MOVE, d.m_nativePath, overwrite);
    }
    public function getDirectoryListingAsync():void {
        needPath();
        startTask(OP_LIST, null, false);
        m_listing = true;
    }

    override public function cancel():void {
        if (m_task != 0) {
            fileCancel(m_task);
            endTask();
            m_listing = false;
        }
        super.cancel();
    }

    public function openWithDefaultApplication():void {
        needPath();
        // The application's own files are never handed to another
        // application (the storage folder is not among them, wherever it is).
        if ((m_origin & APP_RESOURCE) != 0 ||
            ((m_origin & LOCAL_STORE) == 0 && pathHasPrefix(m_nativePath, applicationDirectory.m_nativePath)))
            PlayerGlue.throwError(IllegalOperationError, 3000);
        if (!exists) PlayerGlue.throwError(IOError, 3003);
        PlayerGlue.throwError(IOError, 3016);
    }
    public function requestPermission():void {}
    // The host's dialogs, as a FileReference browses: "select" with this
    // File on the chosen path, "selectMultiple" with a File for each chosen
    // path, or "cancel".
    public function browseForOpen(title:String, typeFilter:Array = null):void { browse(1, title, typeFilter); }
    public function browseForOpenMultiple(title:String, typeFilter:Array = null):void { browse(4, title, typeFilter); }
    public function browseForSave(title:String):void { browse(3, title, null); }
    public function browseForDirectory(title:String):void { browse(0, title, null); }
    private function browse(mode:int, title:String, typeFilter:Array):void {
        if (title == null) PlayerGlue.throwError(ArgumentError, 2007, "title");
        FileFilter.checkTable(typeFilter);
        var self:File = this;
        FileReference.browseFor(mode, m_nativePath != null ? name : "", function (chosen:Array):void {
            if (chosen == null) {
                self.dispatchEvent(new Event(Event.CANCEL));
            } else if (mode == 4) {
                var files:Array = [];
                for (var i:int = 0; i < chosen.length; i++) {
                    var f:File = new File();
                    f.setFileInfo(normalizePath(chosen[i]), UPLOAD, 0);
                    files.push(f);
                }
                self.dispatchEvent(new FileListEvent(FileListEvent.SELECT_MULTIPLE, false, false, files));
            } else {
                self.setFileInfo(normalizePath(chosen[0]), UPLOAD, 0);
                self.dispatchEvent(new Event(Event.SELECT));
            }
        });
    }
}

}
