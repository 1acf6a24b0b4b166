// File references for script: a file the host's open dialog chose (its facts,
// load into memory, multipart upload) or a destination its save dialog chose
// (download over the URL stream into the file, save). Work that takes time
// reports through events that a timer delivers, as the URL stream does.
package tevix.net {

import tevix.errors.IOError;
import tevix.errors.IllegalOperationError;
import tevix.events.DataEvent;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.HTTPStatusEvent;
import tevix.events.IOErrorEvent;
import tevix.events.PlayerGlue;
import tevix.events.ProgressEvent;
import tevix.events.SecurityErrorEvent;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.utils.ByteArray;
import tevix.utils.Timer;

use namespace player_internal;
use namespace AS3;

[native("file_browse")]
internal native function fileBrowse(multiple:Boolean):Array;
[native("file_saveTarget")]
internal native function fileSaveTarget(name:String):String;
[native("file_validName")]
internal native function fileValidName(name:String):Boolean;
[native("file_nameFromUrl")]
internal native function fileNameFromUrl(url:String):String;
[native("file_info")]
internal native function fileInfo(path:String):Array;
[native("file_read")]
internal native function fileRead(path:String, into:ByteArray):Boolean;
[native("file_loadStart")]
internal native function fileLoadStart(path:String):int;
[native("file_loadPoll")]
internal native function fileLoadPoll(id:int, into:ByteArray):Array;
[native("file_loadClose")]
internal native function fileLoadClose(id:int):void;
[native("file_saveStart")]
internal native function fileSaveStart(path:String, data:ByteArray):int;
[native("file_savePoll")]
internal native function fileSavePoll(id:int, data:ByteArray):Array;
[native("file_saveClose")]
internal native function fileSaveClose(id:int):void;
[native("file_refusal")]
internal native function fileRefusal(operation:int):Array;
// The SWF version of the running code: movies before 10 keep the older
// rules (no load, save or data, and no one-operation-at-a-time check).
[native("geom_runningSwfVersion")]
internal native function runningSwfVersion():int;
[native("file_download")]
internal native function fileDownload(url:String, method:String, headerText:String, bodyText:String, path:String):int;

public final class FileFilter {
    private var m_description:String;
    private var m_extension:String;
    private var m_macType:String;
    public function FileFilter(description:String, extension:String, macType:String = null) {
        this.description = description;
        this.extension = extension;
        this.macType = macType;
    }
    public function get description():String { return m_description; }
    public function set description(value:String):void { m_description = value; }
    public function get extension():String { return m_extension; }
    public function set extension(value:String):void { m_extension = value; }
    public function get macType():String { return m_macType; }
    public function set macType(value:String):void { m_macType = value; }

    // The rows a dialog is given; every element a filter with a description
    // and an extension, mac types on all of them or on none (2097 otherwise).
    player_internal static function checkTable(filters:Array):void {
        if (filters == null || filters.length == 0) return;
        var n:uint = filters.length > 1048576 ? 1048576 : filters.length;
        var withMac:Boolean = false;
        for (var i:uint = 0; i < n; i++) {
            var f:FileFilter = filters[i] as FileFilter;
            if (f == null || f.description == null || f.description == "" || f.extension == null || f.extension == "")
                PlayerGlue.throwError(ArgumentError, 2097);
            var mac:Boolean = f.macType != null && f.macType != "";
            if (i == 0) withMac = mac;
            else if (mac != withMac) PlayerGlue.throwError(ArgumentError, 2097);
        }
    }
}

// Dialog and timing shared by every file reference of the player: one dialog
// at a time, answers delivered on the next timer phase.
internal final class FileDialogs {
    public static var pending:Boolean = false;

    // Runs `then` on the next timer phase.
    public static function later(then:Function):void {
        var t:Timer = Timer.paced(1, 1);
        t.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void { t.stop(); then(); });
        t.start();
    }

    public static function begin():void {
        if (pending) PlayerGlue.throwError(IllegalOperationError, 2041);
        pending = true;
    }
}

// What the administrator switches, the allowNetworking mode and the
// user-interaction rule refuse, before an operation looks at anything else.
internal final class FileRules {
    public static const BROWSE:int = 1, UPLOAD:int = 2, DOWNLOAD:int = 3, LOAD:int = 4, SAVE:int = 5;
    public static function check(operation:int, method:String):void {
        var refusal:Array = fileRefusal(operation);
        if (refusal == null) return;
        if (refusal[0] == 2146) PlayerGlue.throwError(SecurityError, 2146, refusal[1], method, "none");
        PlayerGlue.throwError(IllegalOperationError, refusal[0]);
    }
}

public class FileReference extends EventDispatcher {
    // The rights the user's choice gave: read (open dialog), save target.
    private static const READ:uint = 0x03;
    private static const TARGET:uint = 0x04;
    // Operations, one at a time: download, browse or upload, load, save.
    private static const DOWNLOAD:int = 1, BROWSE_UPLOAD:int = 2, LOAD:int = 3, SAVE:int = 4;

    private var m_path:String = null;
    private var m_name:String = null;
    private var m_access:uint = 0;
    private var m_operation:int = 0;
    private var m_data:ByteArray = null;
    private var m_loading:ByteArray = null;
    private var m_transfer:int = 0; // the stream of a download or upload
    private var m_poll:Timer = null;
    private var m_url:String = null;
    private var m_cancelled:Boolean = false;
    private var m_total:Number = 0;         // the bytes an upload sends
    private var m_status:int = 0;           // its answer's status
    private var m_statusEvent:HTTPStatusEvent = null;
    private var m_answer:ByteArray = null;  // the answer's body as it arrives, over every poll

    public function FileReference() {}

    private function beginOperation(code:int):void {
        if (runningSwfVersion() < 10) return;
        if (m_operation != 0) PlayerGlue.throwError(IllegalOperationError, 2174);
        m_operation = code;
    }
    private function endOperation():void { m_operation = 0; }

    private function needPath():void {
        if (m_path == null) PlayerGlue.throwError(IllegalOperationError, 2037);
    }

    player_internal function choose(path:String, access:uint):void {
        m_path = path;
        var slash:int = path.lastIndexOf("/");
        m_name = path.substring(slash + 1);
        m_access = access;
        m_data = null;
    }
    // The same with the name (the path's last part) already known.
    player_internal function chooseNamed(path:String, name:String, access:uint):void {
        m_path = path;
        m_name = name;
        m_access = access;
        m_data = null;
    }

    public function get name():String {
        if (m_name == null) PlayerGlue.throwError(IllegalOperationError, 2037);
        return m_name;
    }
    public function get extension():String {
        var n:String = name;
        var dot:int = n.lastIndexOf(".");
        return dot < 0 ? null : n.substring(dot + 1);
    }
    private function info():Array {
        needPath();
        var facts:Array = fileInfo(m_path);
        if (facts == null) PlayerGlue.throwError(IOError, 3003);
        return facts;
    }
    public function get size():Number {
        var s:Number = info()[0];
        if (s > 9007199254740991) PlayerGlue.throwError(IOError, 2038);
        return s;
    }
    public function get type():String {
        needPath();
        var dot:int = m_name.lastIndexOf(".");
        return dot < 0 ? null : m_name.substring(dot);
    }
    public function get creator():String { needPath(); return null; }
    public function get creationDate():Date { return new Date(info()[1]); }
    public function get modificationDate():Date { return new Date(info()[2]); }
    private static function needNewerMovie():void {
        if (runningSwfVersion() <= 9) PlayerGlue.throwError(IllegalOperationError, 2014);
    }

    public function get data():ByteArray { needNewerMovie(); return m_data; }

    public function browse(typeFilter:Array = null):Boolean {
        FileRules.check(FileRules.BROWSE, "FileReference.browse");
        if (FileDialogs.pending) PlayerGlue.throwError(IllegalOperationError, 2041);
        if (m_operation != 0) PlayerGlue.throwError(IllegalOperationError, 2174);
        FileFilter.checkTable(typeFilter);
        beginOperation(BROWSE_UPLOAD);
        FileDialogs.begin();
        var self:FileReference = this;
        FileDialogs.later(function ():void {
            var chosen:Array = fileBrowse(false);
            FileDialogs.pending = false;
            endOperation();
            if (chosen == null) {
                dispatchEvent(new Event(Event.CANCEL));
                return;
            }
            self.choose(chosen[0], READ);
            dispatchEvent(new Event(Event.SELECT));
        });
        return true;
    }

    // A browse of a File: the host's dialog (mode 0 a folder, 1 a file to
    // open, 3 a target to save to under `suggested`, 4 files to open), one at
    // a time with every other dialog; `then` gets the chosen paths on the
    // next timer phase, or null when the dialog was cancelled.
    player_internal static function browseFor(mode:int, suggested:String, then:Function):void {
        FileDialogs.begin();
        FileDialogs.later(function ():void {
            var chosen:Array;
            if (mode == 3) {
                var target:String = fileSaveTarget(suggested);
                chosen = target == null ? null : [target];
            } else {
                chosen = fileBrowse(mode == 4);
            }
            FileDialogs.pending = false;
            then(chosen);
        });
    }

    public function cancel():void {
        m_cancelled = true;
        if (m_transfer != 0) streamClose(m_transfer);
        if (m_fileLoad != 0) fileLoadClose(m_fileLoad);
        m_fileLoad = 0;
        if (m_fileSave != 0) fileSaveClose(m_fileSave);
        m_fileSave = 0;
        m_saving = null;
        stopPolling();
        m_loading = null;
        endOperation();
    }

    public function load():void { _load(new ByteArray()); }

    private function _load(into:ByteArray):void {
        needNewerMovie();
        FileRules.check(FileRules.LOAD, "FileReference.load");
        beginOperation(LOAD);
        if ((m_access & 0x02) == 0 || m_loading != null) {
            endOperation();
            PlayerGlue.throwError(IllegalOperationError, 2037);
        }
        m_loading = into;
        m_data = null;
        m_cancelled = false;
        // The file is read on a thread of its own; each poll takes at most
        // one of its buffers.
        m_fileLoad = fileLoadStart(m_path);
        m_loadDelivered = -1;
        if (m_fileLoad == 0) {
            m_loading = null;
            endOperation();
            PlayerGlue.throwError(IllegalOperationError, 2037);
        }
        startPolling(pollLoad);
    }

    private var m_fileLoad:int = 0;
    private var m_loadDelivered:Number = -1; // -1 before the first buffer

    private function pollLoad(e:TimerEvent):void {
        var id:int = m_fileLoad;
        var target:ByteArray = m_loading;
        if (id == 0 || target == null) return;
        var got:Array = fileLoadPoll(id, target);
        var state:int = got[0];
        var size:Number = got[1];
        if (state == 3) {
            finishLoad();
            dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "Error #2038: File I/O Error.", 2038));
            return;
        }
        if (state != 1) return;
        var first:Boolean = m_loadDelivered < 0;
        m_loadDelivered = (first ? 0 : m_loadDelivered) + Number(got[2]);
        if (first) dispatchEvent(new Event(Event.OPEN));
        if (m_fileLoad != id) return; // cancelled by a handler
        if (size != 0) dispatchEvent(new ProgressEvent(ProgressEvent.PROGRESS, false, false, m_loadDelivered, size));
        if (m_fileLoad != id || m_loadDelivered != size) return;
        finishLoad();
        target.position = 0;
        m_data = target;
        dispatchEvent(new Event(Event.COMPLETE));
    }

    private function finishLoad():void {
        stopPolling();
        if (m_fileLoad != 0) fileLoadClose(m_fileLoad);
        m_fileLoad = 0;
        m_loading = null;
        endOperation();
    }

    public function save(data:*, defaultFileName:String = null):void {
        if (data === null || data === undefined) throw new ArgumentError("data");
        var bytes:ByteArray = new ByteArray();
        if (data is ByteArray) {
            bytes.writeBytes(data as ByteArray);
        } else {
            try {
                bytes.writeUTFBytes(data is XML ? (data as XML).toXMLString() : String(data));
            } catch (e:Error) {
                throw new ArgumentError("data");
            }
        }
        bytes.position = 0;
        _save(bytes, defaultFileName == null ? "" : defaultFileName);
    }

    private function _save(bytes:ByteArray, name:String):void {
        needNewerMovie();
        FileRules.check(FileRules.SAVE, "FileReference.save");
        if (FileDialogs.pending) PlayerGlue.throwError(IllegalOperationError, 2041);
        beginOperation(SAVE);
        if (name != "" && !fileValidName(name)) {
            endOperation();
            PlayerGlue.throwError(IllegalOperationError, 2087);
        }
        FileDialogs.begin();
        m_cancelled = false;
        FileDialogs.later(function ():void {
            var target:String = fileSaveTarget(name);
            FileDialogs.pending = false;
            if (target == null) {
                endOperation();
                dispatchEvent(new Event(Event.CANCEL));
                return;
            }
            choose(target, TARGET);
            dispatchEvent(new Event(Event.SELECT));
            if (m_cancelled) return;
            // The file is written on a thread of its own; each poll hands it
            // at most one buffer of the data.
            m_saving = bytes;
            m_fileSave = fileSaveStart(m_path, bytes);
            m_saveOpened = false;
            if (m_fileSave == 0) {
                m_saving = null;
                endOperation();
                dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "Error #2038: File I/O Error.", 2038));
                return;
            }
            startPolling(pollSave);
        });
    }

    private var m_fileSave:int = 0;
    private var m_saving:ByteArray = null;
    private var m_saveOpened:Boolean = false;

    private function pollSave(e:TimerEvent):void {
        var id:int = m_fileSave;
        var data:ByteArray = m_saving;
        if (id == 0 || data == null) return;
        var got:Array = fileSavePoll(id, data);
        var state:int = got[0];
        if (state == 2 || state == 3) {
            finishSave();
            if (state == 2) dispatchEvent(new Event(Event.COMPLETE));
            else dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "Error #2038: File I/O Error.", 2038));
            return;
        }
        var filled:Number = got[2];
        if (filled == 0) return;
        if (!m_saveOpened) {
            m_saveOpened = true;
            dispatchEvent(new Event(Event.OPEN));
            if (m_fileSave != id) return; // cancelled by a handler
        }
        dispatchEvent(new ProgressEvent(ProgressEvent.PROGRESS, false, false, got[1], data.length));
    }

    private function finishSave():void {
        stopPolling();
        if (m_fileSave != 0) fileSaveClose(m_fileSave);
        m_fileSave = 0;
        m_saving = null;
        endOperation();
    }

    private function checkRequest(request:URLRequest):void {
        if (request == null) PlayerGlue.throwError(TypeError, 2007, "request");
        if (request.data is ByteArray) PlayerGlue.throwError(ArgumentError, 2127);
    }

    public function download(request:URLRequest, defaultFileName:String = null):void {
        FileRules.check(FileRules.DOWNLOAD, "FileReference.download");
        checkRequest(request);
        if (FileDialogs.pending) PlayerGlue.throwError(IllegalOperationError, 2041);
        beginOperation(DOWNLOAD);
        if (defaultFileName != null && !fileValidName(defaultFileName)) {
            endOperation();
            PlayerGlue.throwError(IllegalOperationError, 2087);
        }
        // The request's own errors end the operation first.
        endOperation();
        var url:String = request.buildUrl();
        var headers:Array = request.buildHeaders();
        beginOperation(DOWNLOAD);
        if (!remoteUrl(url)) {
            endOperation();
            PlayerGlue.throwError(IllegalOperationError, 2039);
        }
        // A name from the server is only its last path segment, checked like
        // the one script gives, so it stays inside the chosen folder.
        var name:String = defaultFileName != null ? defaultFileName : fileNameFromUrl(url);
        if (defaultFileName == null) {
            if (name == "") {
                endOperation();
                PlayerGlue.throwError(IllegalOperationError, 2039);
            }
            if (!fileValidName(name)) {
                endOperation();
                PlayerGlue.throwError(IllegalOperationError, 2087);
            }
        }
        var body:String = request.hasBody() ? String(request.data) : null;
        FileDialogs.begin();
        m_cancelled = false;
        FileDialogs.later(function ():void {
            var target:String = fileSaveTarget(name);
            FileDialogs.pending = false;
            if (target == null) {
                endOperation();
                dispatchEvent(new Event(Event.CANCEL));
                return;
            }
            choose(target, TARGET);
            dispatchEvent(new Event(Event.SELECT));
            if (m_cancelled) return;
            m_url = url;
            m_transfer = fileDownload(url, request.method, headers[0], body, target);
            if (m_transfer == 0) {
                endOperation();
                dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "Error #2038: File I/O Error. URL: " + url, 2038));
                return;
            }
            startPolling(pollDownload);
        });
    }

    private function startPolling(handler:Function):void {
        m_poll = Timer.paced(1);
        m_poll.addEventListener(TimerEvent.TIMER, handler);
        m_poll.start();
    }
    private function stopPolling():void {
        if (m_poll != null) m_poll.stop();
        m_poll = null;
        m_transfer = 0;
    }

    private function pollDownload(e:TimerEvent):void {
        var id:int = m_transfer;
        if (id == 0) return;
        var events:Array = streamPoll(id, null);
        for (var i:int = 0; i < events.length && m_transfer == id; i++) {
            var ev:Array = events[i];
            var type:String = ev[0];
            if (type == "open") dispatchEvent(new Event(Event.OPEN));
            else if (type == "progress") dispatchEvent(new ProgressEvent(ProgressEvent.PROGRESS, false, false, ev[1], ev[2]));
            else if (type == "httpStatus") dispatchEvent(new HTTPStatusEvent(HTTPStatusEvent.HTTP_STATUS, false, false, ev[1]));
            else if (type == "complete") { stopPolling(); endOperation(); dispatchEvent(new Event(Event.COMPLETE)); }
            else if (type == "ioError") { stopPolling(); endOperation(); dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, ev[3], 2038)); }
            else if (type == "securityError") { stopPolling(); endOperation(); dispatchEvent(new SecurityErrorEvent(SecurityErrorEvent.SECURITY_ERROR, false, false, ev[3], 2048)); }
        }
    }

    public function upload(request:URLRequest, uploadDataFieldName:String = "Filedata", testUpload:Boolean = false):void {
        checkUpload(request, false, uploadDataFieldName);
    }
    public function uploadUnencoded(request:URLRequest):void { checkUpload(request, true, null); }

    private function checkUpload(request:URLRequest, unencoded:Boolean, field:String):void {
        FileRules.check(FileRules.UPLOAD, "FileReference.upload");
        if (request == null) PlayerGlue.throwError(TypeError, 2007, "request");
        var method:String = request.method;
        if (unencoded) {
            if (method == null || method == "GET") PlayerGlue.throwError(ArgumentError, 2004);
        } else {
            if (field == null) PlayerGlue.throwError(TypeError, 2007, "uploadDataFieldName");
            if (field == "") PlayerGlue.throwError(ArgumentError, 2085, "uploadDataFieldName");
            if (method != "POST" && method != "GET") PlayerGlue.throwError(ArgumentError, 2004);
        }
        if (request.data is ByteArray) PlayerGlue.throwError(ArgumentError, 2127);
        beginOperation(BROWSE_UPLOAD);
        if ((m_access & 0x01) == 0) {
            endOperation();
            PlayerGlue.throwError(IllegalOperationError, 2037);
        }
        // The request's own errors end the operation first.
        endOperation();
        if (request.url == null) PlayerGlue.throwError(TypeError, 2007, "url");
        var url:String = request.url;
        var headers:Array = request.buildHeaders();
        beginOperation(BROWSE_UPLOAD);
        if (!remoteUrl(url)) {
            endOperation();
            dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "Error #2039: Invalid remote URL protocol. URL: " + url, 2039));
            return;
        }
        var variables:String = request.data == null ? "" : String(request.data);
        var file:ByteArray = new ByteArray();
        if (!fileRead(m_path, file)) {
            endOperation();
            dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "Error #2038: File I/O Error. URL: " + url, 2038));
            return;
        }
        var body:ByteArray;
        var headerText:String;
        // The request's own content type gives way to the multipart one;
        // its further headers follow it.
        var extra:String = String(headers[0]);
        var firstBreak:int = extra.indexOf("\r\n");
        var rest:String = firstBreak < 0 ? "" : extra.substring(firstBreak);
        if (rest == "\r\n") rest = "";
        if (unencoded) {
            body = file;
            headerText = headers[2] ? extra : rest.substring(2);
        } else {
            var boundary:String = makeBoundary();
            body = multipartBody(boundary, field, variables, file);
            headerText = "multipart/form-data; boundary=" + boundary + rest;
        }
        m_url = url;
        m_cancelled = false;
        m_total = file.length;
        m_status = 0;
        m_statusEvent = null;
        m_answer = new ByteArray();
        m_transfer = streamLoad(url, unencoded ? method : "POST", headerText, body, null, true, true,
                                true, true, true, true, 0, null);
        startPolling(pollUpload);
    }

    private function pollUpload(e:TimerEvent):void {
        var id:int = m_transfer;
        if (id == 0) return;
        // The body may arrive over several polls before the end does.
        var answer:ByteArray = m_answer;
        if (answer == null) return;
        var events:Array = streamPoll(id, answer);
        for (var i:int = 0; i < events.length && m_transfer == id; i++) {
            var ev:Array = events[i];
            var kind:String = ev[0];
            if (kind == "open") {
                dispatchEvent(new Event(Event.OPEN));
            } else if (kind == "httpResponseStatus") {
                m_statusEvent = new HTTPStatusEvent(HTTPStatusEvent.HTTP_RESPONSE_STATUS, false, false, ev[1]);
                m_statusEvent.responseURL = String(ev[3]).split("\n")[0];
            } else if (kind == "httpStatus") {
                m_status = ev[1];
            } else if (kind == "complete" || kind == "ioError" || kind == "securityError") {
                stopPolling();
                endOperation();
                answer.position = 0;
                m_answer = null;
                uploadEnded(kind, answer.readUTFBytes(answer.length), ev[3]);
            }
        }
    }

    private function uploadEnded(kind:String, answer:String, detail:String):void {
        if (kind == "securityError") {
            dispatchEvent(new SecurityErrorEvent(SecurityErrorEvent.SECURITY_ERROR, false, false, detail, 2049));
        } else if (kind == "complete" && m_status >= 200 && m_status <= 299) {
            dispatchEvent(new ProgressEvent(ProgressEvent.PROGRESS, false, false, m_total, m_total));
            if (m_statusEvent != null) dispatchEvent(m_statusEvent);
            dispatchEvent(new Event(Event.COMPLETE));
            if (answer.length > 0) dispatchEvent(new DataEvent(DataEvent.UPLOAD_COMPLETE_DATA, false, false, answer));
        } else if (!m_cancelled) {
            if (m_status != 0) {
                if (m_statusEvent != null) dispatchEvent(m_statusEvent);
                dispatchEvent(new HTTPStatusEvent(HTTPStatusEvent.HTTP_STATUS, false, false, m_status));
                if (hasEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS))
                    dispatchEvent(new DataEvent(DataEvent.UPLOAD_COMPLETE_DATA, false, false, answer));
            }
            dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "Error #2038: File I/O Error. URL: " + m_url, 2038));
        }
    }

    // HTTP or HTTPS, or relative to the movie's URL.
    private static function remoteUrl(url:String):Boolean {
        return /^https?:/i.test(url) || !/^[A-Za-z][A-Za-z0-9+.\-]*:/.test(url);
    }

    // Forty characters: ten hyphens and ten triples of a letter, a letter
    // and a digit.
    private static function makeBoundary():String {
        var b:String = "----------";
        for (var i:int = 0; i < 10; i++) {
            var h:int = int(Math.random() * 16);
            var a:int = int(Math.random() * 8);
            b += String.fromCharCode(((h & 1) ? 68 : 97) + a, ((h & 2) ? 70 : 101) + a, 48 + a);
        }
        return b;
    }

    // Quotes and line breaks in a part's names would end its header early.
    private static function headerSafe(s:String):String {
        return s.split("\"").join("%22").split("\r").join("%0D").split("\n").join("%0A");
    }

    private function multipartBody(boundary:String, field:String, variables:String, file:ByteArray):ByteArray {
        var b:ByteArray = new ByteArray();
        var fileName:String = headerSafe(m_name);
        b.writeUTFBytes("--" + boundary + "\r\nContent-Disposition: form-data; name=\"Filename\"\r\n\r\n" + fileName + "\r\n--");
        var pairs:Array = variables.split("&");
        for (var i:int = 0; i < pairs.length; i++) {
            var pair:String = pairs[i];
            var eq:int = pair.indexOf("=");
            var n:String = decode(eq < 0 ? pair : pair.substring(0, eq));
            var v:String = eq < 0 ? "" : decode(pair.substring(eq + 1));
            if (n == "" || v == "") continue;
            b.writeUTFBytes(boundary + "\r\nContent-Disposition: form-data; name=\"" + headerSafe(n) + "\"\r\n\r\n" + v + "\r\n--");
        }
        b.writeUTFBytes(boundary + "\r\nContent-Disposition: form-data; name=\"" + headerSafe(field) + "\"; filename=\"" + fileName +
                        "\"\r\nContent-Type: application/octet-stream\r\n\r\n");
        b.writeBytes(file);
        b.writeUTFBytes("\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n--" + boundary + "--");
        return b;
    }

    private static function decode(s:String):String { return unescape(s.split("+").join(" ")); }
}

public class FileReferenceList extends EventDispatcher {
    private var m_list:Array = null;

    public function FileReferenceList() {}

    public function get fileList():Array { return m_list; }

    public function browse(typeFilter:Array = null):Boolean {
        FileRules.check(FileRules.BROWSE, "FileReferenceList.browse");
        if (FileDialogs.pending) PlayerGlue.throwError(IllegalOperationError, 2041);
        m_list = [];
        FileFilter.checkTable(typeFilter);
        FileDialogs.begin();
        var list:Array = m_list;
        FileDialogs.later(function ():void {
            var chosen:Array = fileBrowse(true);
            FileDialogs.pending = false;
            if (chosen == null) {
                dispatchEvent(new Event(Event.CANCEL));
                return;
            }
            for (var i:int = 0; i < chosen.length; i++) {
                var f:FileReference = new FileReference();
                f.choose(chosen[i], 0x03);
                list.push(f);
            }
            dispatchEvent(new Event(Event.SELECT));
        });
        return true;
    }
}

}
