// Local shared objects: named sets of properties kept in ".sol" files of the
// content's storage. The file is chunk 2 (the object: "TCSO", the format
// version, the flag word, the name and the data section) and, for stored
// paths that had to be shortened, chunk 3; the data section is the object's
// encoding followed by its properties (name, value, state byte) in AMF0 or
// AMF3, all written with one coder (files of earlier versions, with a coder
// per property, are read too). The file image is built here; the data
// section's coding, where the file lives, and reading and writing it
// safely, are native.
// Remote shared objects mirror a named object of a media server over an RTMP
// NetConnection (messages 19, or 16 on AMF3 connections): "use" on connect,
// change and removal requests at most once a frame while no answer is
// awaited, handler calls both ways, "release" on close; the server's events
// change "data" and reach script as "sync" events. One whose persistence is
// a local path is also kept on this device, in a ".sor" file of the same
// layout whose state bytes are the properties' synchronisation states.
package tevix.net {

import tevix.display.Sprite;
import tevix.errors.IllegalOperationError;
import tevix.events.Event;
import tevix.events.AsyncErrorEvent;
import tevix.events.EventDispatcher;
import tevix.events.NetStatusEvent;
import tevix.events.SyncEvent;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.system.Security;
import tevix.utils.ByteArray;
import tevix.utils.Dictionary;
import tevix.utils.getTimer;

use namespace player_internal;
use namespace AS3;

[native("net_soStoreFile")]
internal native function soStoreFile(name:String, localPath:String, secure:Boolean, exact:Boolean, remoteUri:String, longPath:Array):String;
[native("net_soRemoteValid")]
internal native function soRemoteValid(name:String, remoteUri:String):Boolean;
[native("net_soUriPath")]
internal native function soUriPath(uri:String):String;
[native("net_soStripUri")]
internal native function soStripUri(uri:String):String;
[native("net_soSameBytes")]
internal native function soSameBytes(a:ByteArray, b:ByteArray):Boolean;
[native("net_soRefusal")]
internal native function soRefusal(secure:Boolean):Array;
[native("net_soReadFile")]
internal native function soReadFile(path:String, into:ByteArray):Boolean;
[native("net_soWriteFile")]
internal native function soWriteFile(path:String, bytes:ByteArray):Boolean;
[native("net_soWriteSection")]
internal native function soWriteSection(into:ByteArray, encoding:uint, names:Array, values:Array, states:Array):void;
[native("net_soReadSection")]
internal native function soReadSection(bytes:ByteArray, end:uint, encoding:uint, other:Boolean, out:Array):void;
[native("net_soAtExit")]
internal native function soAtExit(flushAll:Function):void;

public final class SharedObjectFlushStatus {
    public static const FLUSHED:String = "flushed";
    public static const PENDING:String = "pending";
}

public class SharedObject extends EventDispatcher {
    private static var s_defaultObjectEncoding:uint = 3;
    // Open objects by store file: the same name and path give the same object.
    private static var s_open:Object = {};
    // Flushes every open object when the player shuts down.
    private static var s_atExit:Function = null;

    private var m_valid:Boolean = false;
    private var m_name:String;
    private var m_file:String;
    // A file kept under a shortened path holds the full one (chunk 3).
    private var m_longPath:String = null;
    // The file an earlier version kept this object in (null: none): read
    // while the object has no file of its own, deleted with the object's
    // own file when no property is left.
    private var m_earlier:String = null;
    private var m_data:Object = {};
    private var m_client:Object = null;
    private var m_encoding:uint;
    private var m_changed:Boolean = false;
    private var m_lastImage:ByteArray = null;

    // Remote objects, each with its key (name, remote URI and flags). The
    // keys are weak: an object no script reaches and no connection holds
    // (a closed one, or one never connected) is let go, and a later
    // getRemote makes a new one.
    private static var s_remote:Dictionary = new Dictionary(true);
    // The connected remote objects, serviced once per frame.
    private static var s_connected:Array = [];
    private static var s_watcher:Sprite = null;
    private static const kReserved:Array = ["connect", "send", "flush", "close", "getsize", "setfps", "onsync",
                                            "onstatus", "data", "deleteall", "getdiskusage"];
    private var m_remote:Boolean = false;
    private var m_uri:String = null;
    // 2 persistent on the server, 1 with a local path, 8 secure.
    private var m_flags:uint = 0;
    private var m_version:uint = 0;
    private var m_extra:uint = 0;
    private var m_nc:NetConnection = null;
    private var m_awaitingAnswer:Boolean = false;
    private var m_awaitingUse:Boolean = true;
    private var m_pending:Boolean = false;
    // Per property: 1 changed here, 2 sent and not answered, 3 sent and
    // changed again since.
    private var m_dirty:Object = {};
    // Per property: its value as last agreed with the server or sent, encoded,
    // so that plain assignments to data are noticed.
    private var m_known:Object = {};
    // Milliseconds between automatic sends: -1 every frame, Infinity never.
    private var m_interval:Number = -1;
    private var m_lastSync:Number = 0;

    public function SharedObject() {
        super();
        m_encoding = s_defaultObjectEncoding;
    }

    public static function get defaultObjectEncoding():uint { return s_defaultObjectEncoding; }
    public static function set defaultObjectEncoding(value:uint):void { s_defaultObjectEncoding = value; }

    // Without networking no shared object is made; a secure one only for
    // content loaded over HTTPS.
    private static function checkAllowed(method:String, secure:Boolean):void {
        var refusal:Array = soRefusal(secure);
        if (refusal == null) return;
        if (refusal[0] == 2146) PlayerGlue.throwError(SecurityError, 2146, refusal[1], method, refusal[2]);
        PlayerGlue.throwError(Error, refusal[0]);
    }

    public static function getLocal(name:String, localPath:String = null, secure:Boolean = false):SharedObject {
        if (name == null) PlayerGlue.throwError(TypeError, 2007, "name");
        checkAllowed("SharedObject.getLocal", secure);
        // The content's storage domain comes from its exactSettings now.
        var exact:Boolean = Security.lockExactSettings();
        var longPath:Array = [];
        var file:String = soStoreFile(name, localPath, secure, exact, null, longPath);
        if (file == null) PlayerGlue.throwError(Error, 2134);
        var key:String = file.toLowerCase();
        var open:SharedObject = s_open[key] as SharedObject;
        if (open != null) return open;
        if (s_atExit == null) {
            s_atExit = flushAllOpen;
            soAtExit(s_atExit);
        }
        var so:SharedObject = new SharedObject();
        so.m_valid = true;
        so.m_name = name.charAt(0) == "/" ? name.substr(1) : name;
        so.m_file = file;
        so.m_longPath = longPath[0];
        so.m_earlier = longPath[1];
        so.readFile();
        // The image as it stands now is the last one: nothing is written
        // until script changes something.
        so.m_lastImage = so.buildImage()[0];
        s_open[key] = so;
        return so;
    }

    private static function flushAllOpen():void {
        for each (var so:SharedObject in s_open) {
            try {
                so.writeIfChanged();
            } catch (e:*) {
            }
        }
    }

    public static function getRemote(name:String, remotePath:String = null, persistence:Object = false, secure:Boolean = false):SharedObject {
        if (name == null) PlayerGlue.throwError(TypeError, 2007, "name");
        if (!(persistence is Boolean) && !(persistence is String && persistence != null))
            PlayerGlue.throwError(ArgumentError, 2005, "2", "String or Boolean");
        checkAllowed("SharedObject.getRemote", secure);
        var uri:String = remotePath == null ? null : stripUri(remotePath);
        var flags:uint = (secure ? 8 : 0) | (persistence === true ? 2 : persistence is String ? 3 : 0);
        var key:String = name.toLowerCase() + "\n" + (uri == null ? "" : uri.toLowerCase()) + "\n" + (flags & 10);
        var open:SharedObject = null;
        for (var o:* in s_remote) {
            if (s_remote[o] == key) {
                open = o as SharedObject;
                break;
            }
        }
        if (open != null) {
            // The same server object, asked for with or without the device.
            if ((open.m_flags & 1) != (flags & 1)) open.postStatus("SharedObject.BadPersistence", "error");
            return open;
        }
        // A new one needs a name fit for a file and a server address whose
        // path is one too, kept on the device or not.
        if (!soRemoteValid(name, uri)) PlayerGlue.throwError(Error, 2134);
        // Its messages carry the name with a 16-bit length.
        if (!fitsShortString(name.charAt(0) == "/" ? name.substr(1) : name)) PlayerGlue.throwError(Error, 2134);
        // Kept on the device too: its ".sor" file under the local path.
        var file:String = null;
        if (flags & 1) {
            var longPath:Array = [];
            file = soStoreFile(name, String(persistence), secure, Security.lockExactSettings(), uri == null ? "" : uri,
                               longPath);
            if (file == null) PlayerGlue.throwError(Error, 2134);
        }
        var so:SharedObject = new SharedObject();
        so.m_valid = true;
        so.m_remote = true;
        so.m_name = name.charAt(0) == "/" ? name.substr(1) : name;
        so.m_uri = uri;
        so.m_flags = flags;
        if (file != null) {
            so.m_file = file;
            so.m_longPath = longPath[0];
            so.m_earlier = longPath[1];
            so.readFile();
            so.m_lastImage = so.buildImage()[0];
            if (s_atExit == null) {
                s_atExit = flushAllOpen;
                soAtExit(s_atExit);
            }
            s_open[file.toLowerCase()] = so;
        }
        s_remote[so] = key;
        return so;
    }

    // The address that names the server's object: the last RTMP address
    // reached through '?' separators, without its own query.
    private static function stripUri(uri:String):String {
        return soStripUri(uri);
    }

    // The path of an address made absolute against the content's URL
    // (relative forms such as "rtmp:/app" included), without a trailing
    // '/', in lower case; "" when it cannot be made absolute.
    private static function uriPath(uri:String):String {
        var path:String = uri == null ? null : soUriPath(uri);
        return path == null ? "" : path;
    }

    public static function deleteAll(url:String):int {
        if (url == null) PlayerGlue.throwError(TypeError, 2007, "url");
        PlayerGlue.throwError(IllegalOperationError, 2014);
        return 0;
    }

    public static function getDiskUsage(url:String):int {
        if (url == null) PlayerGlue.throwError(TypeError, 2007, "url");
        PlayerGlue.throwError(IllegalOperationError, 2014);
        return 0;
    }

    private function needValid():void {
        if (!m_valid) PlayerGlue.throwError(Error, 2159);
    }

    public function get data():Object { return m_data; }

    public function get objectEncoding():uint {
        needValid();
        if (!m_remote) return m_encoding;
        return m_nc != null ? m_nc.objectEncoding : NetConnection.defaultObjectEncoding;
    }
    public function set objectEncoding(value:uint):void {
        if (value != 0 && value != 3) PlayerGlue.throwError(ArgumentError, 2008, "objectEncoding");
        needValid();
        if (m_remote) PlayerGlue.throwError(ReferenceError, 1074, "objectEncoding", "tevix.net::SharedObject");
        m_encoding = value;
    }

    public function get client():Object { return m_client == null ? this : m_client; }
    public function set client(value:Object):void {
        PlayerGlue.checkClient(value);
        m_client = value === this ? null : value;
    }

    public function get size():uint {
        needValid();
        var image:Array;
        try {
            image = buildImage();
        } catch (e:Error) {
            // A value nested deeper than the coder can go: there is no
            // image to measure, and a flush would fail the same way.
            if (e.errorID == 1023) PlayerGlue.throwError(Error, 2130);
            throw e;
        }
        return image[1] ? image[0].length : 0;
    }

    public function set fps(value:Number):void {
        if (!m_remote) return;
        m_interval = value < 0 || isNaN(value) ? -1 : value == 0 ? Infinity : 1000 / value;
        sendPending(true);
    }

    public function setDirty(propertyName:String):void {
        if (propertyName == null) PlayerGlue.throwError(TypeError, 2007, "propertyName");
        needValid();
        m_changed = true;
        if (m_remote) markDirty(propertyName);
    }

    public function setProperty(propertyName:String, value:Object = null):void {
        if (m_data[propertyName] == value) return;
        m_data[propertyName] = value;
        setDirty(propertyName);
    }

    public function connect(myConnection:NetConnection, params:String = null):void {
        if (!connectRemote(myConnection, params)) PlayerGlue.throwError(Error, 2139);
    }

    // The "use" message goes out on the connection; false when this is no
    // remote object, the connection is not up, or it reaches another path.
    private function connectRemote(nc:NetConnection, params:String):Boolean {
        if (!m_valid || !m_remote || nc == null) return false;
        closeRemote();
        if (!nc.transportUp) return false;
        if (m_uri != null && uriPath(m_uri) != uriPath(nc.uri == null ? null : stripUri(nc.uri))) {
            postStatus("SharedObject.UriMismatch", "error");
            return false;
        }
        m_nc = nc;
        nc.attachSharedObject(this);
        var b:ByteArray = header(params != null ? m_name + "?" + params : m_name);
        endEvent(b, beginEvent(b, 1));
        nc.sendSharedObjectMessage(b);
        m_awaitingAnswer = true;
        m_awaitingUse = true;
        if (s_connected.indexOf(this) < 0) s_connected.push(this);
        if (s_watcher == null) {
            s_watcher = new Sprite();
            s_watcher.addEventListener(Event.ENTER_FRAME, serviceAll);
        }
        return true;
    }

    private static function serviceAll(e:Event):void {
        for each (var so:SharedObject in s_connected.concat()) {
            try {
                so.sendPending(false);
            } catch (err:*) {
            }
        }
    }

    // A handler call on the server's object, sent at once.
    public function send(...args):void {
        needValid();
        if (m_nc == null || args.length == 0) return;
        var b:ByteArray = header(m_name);
        var at:uint = beginEvent(b, 6);
        b.writeObject(String(args[0]));
        for (var i:int = 1; i < args.length; i++) m_nc.writeValue(b, args[i]);
        endEvent(b, at);
        m_nc.sendSharedObjectMessage(b);
    }

    public function flush(minDiskSpace:int = 0):String {
        needValid();
        // Only remote objects with a local path are kept on this device.
        if ((m_remote && !(m_flags & 1)) || !writeIfChanged()) PlayerGlue.throwError(Error, 2130);
        return SharedObjectFlushStatus.FLUSHED;
    }

    public function close():void {
        needValid();
        if (!m_remote || (m_flags & 1)) writeIfChanged();
        if (m_remote) closeRemote();
    }

    public function clear():void {
        needValid();
        if (m_remote) {
            closeRemote();
            m_version = 0;
            m_known = {};
            m_dirty = {};
            m_pending = false;
        }
        m_data = {};
        m_changed = true;
        if (!m_remote || (m_flags & 1)) writeIfChanged();
    }

    // Pending changes are forced out, then "release"; the object is no
    // longer connected.
    private function closeRemote():void {
        if (m_nc == null) return;
        sendPending(true);
        var b:ByteArray = header(m_name);
        endEvent(b, beginEvent(b, 2));
        m_nc.sendSharedObjectMessage(b);
        m_nc.detachSharedObject(this);
        connectionGone();
    }

    // Changes that were sent and not answered are sent again after the next
    // connect.
    player_internal function connectionGone():void {
        m_nc = null;
        m_awaitingAnswer = false;
        m_awaitingUse = true;
        for (var k:String in m_dirty) {
            if (m_dirty[k] & 2) {
                m_dirty[k] = 1;
                m_pending = true;
            }
        }
        var i:int = s_connected.indexOf(this);
        if (i >= 0) s_connected.splice(i, 1);
    }

    private function markDirty(name:String):void {
        m_dirty[name] = (int(m_dirty[name]) | 1);
        m_pending = true;
    }

    private function postStatus(code:String, level:String):void {
        dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, {code: code, level: level}));
    }

    // Whether `text` fits a string with a 16-bit length (at most 65,535
    // bytes of UTF-8).
    private static function fitsShortString(text:String):Boolean {
        if (text.length <= 21845) return true; // three bytes a unit at most
        var b:ByteArray = new ByteArray();
        b.writeUTFBytes(text);
        return b.length <= 65535;
    }

    private function amf3Messages():Boolean { return m_nc != null && m_nc.objectEncoding >= 3; }

    // Name, version, flags and the server's extra word, behind a 0 byte in
    // AMF3 messages.
    private function header(name:String):ByteArray {
        var b:ByteArray = new ByteArray();
        b.objectEncoding = 0;
        if (amf3Messages()) b.writeByte(0);
        b.writeUTF(name);
        b.writeUnsignedInt(m_version);
        b.writeUnsignedInt(m_flags & 0xFFFF);
        b.writeUnsignedInt(m_extra);
        return b;
    }

    private static function beginEvent(b:ByteArray, type:int):uint {
        b.writeByte(type);
        b.writeUnsignedInt(0);
        return b.position;
    }

    private static function endEvent(b:ByteArray, at:uint):void {
        var end:uint = b.position;
        b.position = at - 4;
        b.writeUnsignedInt(end - at);
        b.position = end;
    }

    // A value's encoding, to tell whether it changed.
    private static function encoded(value:*):ByteArray {
        var b:ByteArray = new ByteArray();
        b.objectEncoding = 3;
        b.writeObject(value);
        return b;
    }

    // Notices assignments to data and deletions made since the last look.
    private function scanData():void {
        var seen:Object = {};
        for (var k:String in m_data) {
            var v:* = m_data[k];
            if (v is Function) continue;
            seen[k] = true;
            var e:ByteArray;
            try {
                e = encoded(v);
            } catch (err:Error) {
                // A value nested deeper than the coder can go cannot be
                // sent: the server keeps what it last agreed to.
                if (err.errorID == 1023) continue;
                throw err;
            }
            if (!soSameBytes(m_known[k] as ByteArray, e)) {
                m_known[k] = e;
                markDirty(k);
            }
        }
        for (var gone:String in m_known) {
            if (seen[gone]) continue;
            delete m_known[gone];
            markDirty(gone);
        }
    }

    // Changes and removals go out as requests, at most once per interval
    // and only while no answer is awaited.
    private function sendPending(force:Boolean):void {
        if (m_nc == null) return;
        scanData();
        if (!m_pending || m_awaitingAnswer) return;
        if (!force) {
            if (m_interval == Infinity) return;
            var now:Number = getTimer();
            if (m_interval > 0 && now < m_lastSync + m_interval) return;
            m_lastSync = now;
        }
        var names:Array = [];
        for (var k:String in m_data) if (k in m_dirty) names.push(k);
        for (var d:String in m_dirty) if (!(d in m_data)) names.push(d);
        var b:ByteArray = header(m_name);
        var any:Boolean = false;
        for each (var name:String in names) {
            var state:int = int(m_dirty[name]);
            if (!(state & 1) || (state & 2)) continue;
            if (!fitsShortString(name)) {
                // A message holds a name of at most 65,535 bytes: this one
                // stays on this side, and the others still go.
                delete m_dirty[name];
                continue;
            }
            m_dirty[name] = 2;
            var value:* = m_data[name];
            var remove:Boolean = !(name in m_data) || value === undefined || value === null;
            var at:uint = beginEvent(b, remove ? 10 : 3);
            b.writeUTF(name);
            if (!remove) m_nc.writeValue(b, value);
            endEvent(b, at);
            any = true;
        }
        m_pending = false;
        if (any) {
            m_nc.sendSharedObjectMessage(b);
            m_awaitingAnswer = true;
        }
    }

    // A shared-object message from the server: dropped unless it is well
    // formed up to its events and names an object connected through `nc`.
    player_internal static function dispatchMessage(nc:NetConnection, type:int, b:ByteArray, open:Array):void {
        var name:String, version:uint, flags:uint, extra:uint;
        try {
            b.objectEncoding = 0;
            if (type == 16 && (b.readUnsignedByte() != 0 || nc.objectEncoding < 3)) return;
            name = b.readUTF();
            version = b.readUnsignedInt();
            flags = b.readUnsignedInt();
            extra = b.readUnsignedInt();
        } catch (e:Error) {
            return;
        }
        var lower:String = name.toLowerCase();
        for each (var so:SharedObject in open) {
            if (so.m_nc !== nc || so.m_name.toLowerCase() != lower) continue;
            if ((so.m_flags & 2) != (flags & 2) || (so.m_flags & 8) != (flags & 8)) continue;
            so.m_version = version;
            so.m_extra = extra;
            so.handleEvents(type, b);
            return;
        }
    }

    private static function readValue(b:ByteArray, type:int):* {
        if (type == 16 && b.bytesAvailable > 0 && b[b.position] == 0x11) {
            // The player's message reader (its rules for older content).
            var v:Array = [];
            amfReadValues(b, v, 1);
            return v[0];
        }
        b.objectEncoding = 0;
        return b.readObject();
    }

    // Applies the server's events in order; each is read from its own body,
    // so a short or damaged one is skipped and one claiming more bytes than
    // the message has ends the message.
    private function handleEvents(type:int, b:ByteArray):void {
        var list:Array = [];
        var request:Boolean = false;
        var answered:Boolean = false;
        while (b.bytesAvailable >= 5) {
            // A handler call or status of this event, made once it is read,
            // before the next event is applied.
            var call:Array = null;
            var t:uint = b.readUnsignedByte();
            var length:uint = b.readUnsignedInt();
            if (length > b.bytesAvailable) break;
            var body:ByteArray = new ByteArray();
            body.objectEncoding = 0;
            if (length > 0) b.readBytes(body, 0, length);
            body.position = 0;
            if (m_awaitingUse && t != 11) continue;
            try {
                switch (t) {
                case 4: {
                    var n:String = body.readUTF();
                    var v:* = readValue(body, type);
                    var record:Object = {name: n};
                    var state:int = int(m_dirty[n]);
                    if (n in m_data) {
                        record.code = state != 0 ? "reject" : "change";
                        record.oldValue = m_data[n];
                    } else {
                        record.code = "change";
                    }
                    if (state & 2) answered = true;
                    delete m_dirty[n];
                    list.push(record);
                    m_data[n] = v;
                    m_known[n] = encoded(v);
                    break;
                }
                case 5: {
                    while (body.bytesAvailable > 0) {
                        var s:String = body.readUTF();
                        var st:int = int(m_dirty[s]);
                        if (st == 2) {
                            list.push({name: s, code: "success"});
                            delete m_dirty[s];
                            if ((s in m_data) && (m_data[s] === undefined || m_data[s] === null)) {
                                delete m_data[s];
                                delete m_known[s];
                            }
                        } else if (st == 3) {
                            m_dirty[s] = 1;
                            m_pending = true;
                        }
                    }
                    answered = true;
                    if (length == 0) request = true;
                    break;
                }
                case 6: {
                    var values:Array = [];
                    try {
                        while (body.bytesAvailable > 0 && values.length < 64) values.push(readValue(body, type));
                    } catch (e:*) {
                    }
                    // Called in the message's order: it sees data as the
                    // events before it left it.
                    if (values.length > 0 && values[0] is String && kReserved.indexOf(String(values[0]).toLowerCase()) < 0)
                        call = values;
                    break;
                }
                case 7: {
                    var code:String = body.readUTF();
                    var level:String = body.readUTF();
                    // A status is no answer to the changes sent.
                    call = [null, code, level];
                    break;
                }
                case 8:
                    m_data = {};
                    m_known = {};
                    m_dirty = {};
                    m_pending = false;
                    list.push({code: "clear"});
                    request = true;
                    answered = true;
                    break;
                case 9: {
                    var r:String = body.readUTF();
                    if (r in m_data) {
                        delete m_data[r];
                        list.push({name: r, code: "delete"});
                    }
                    delete m_known[r];
                    if (int(m_dirty[r]) & 2) answered = true;
                    delete m_dirty[r];
                    break;
                }
                case 11:
                    m_awaitingUse = false;
                    request = true;
                    answered = true;
                    break;
                }
            } catch (e:*) {
                // A short record: what it held is dropped.
            }
            if (call == null) continue;
            try {
                if (call[0] == null) postStatus(call[1], call[2]);
                else callClient(call[0], call.slice(1));
            } catch (e:*) {
                // A listener's error: reported, the message goes on.
                PlayerGlue.uncaught(e, this);
            }
        }
        if (answered) m_awaitingAnswer = false;
        if (list.length > 0 || request) dispatchEvent(new SyncEvent(SyncEvent.SYNC, false, false, list));
    }

    // A handler the server calls on the client (PlayerGlue.callClientHandler).
    private function callClient(name:String, args:Array):void {
        PlayerGlue.callClientHandler(this, "tevix.net.SharedObject", client, name, args);
    }

    // The image is built and compared with the last one; a change goes to
    // the file (a data section without properties deletes it, unless an
    // earlier-layout file is there).
    private function writeIfChanged():Boolean {
        // A remote object's states follow what script did to data.
        if (m_remote) scanData();
        var image:Array;
        try {
            image = buildImage();
        } catch (e:Error) {
            // A value nested deeper than the coder can go (1023) cannot be
            // written: the flush fails, the file keeps what it held and the
            // object stays changed for the next try.
            if (e.errorID == 1023) return false;
            throw e;
        }
        var bytes:ByteArray = image[0];
        if (!m_changed && m_lastImage != null && soSameBytes(bytes, m_lastImage)) return true;
        // While a file of the earlier layout is there, an object without
        // properties keeps its own file, empty, rather than none: the
        // earlier file is not touched (it may be another object's file now,
        // or data the application's other SWFs have yet to carry over), and
        // with a file of its own the object never reads the cleared data
        // back from it.
        if (!soWriteFile(m_file, image[1] || m_earlier != null ? bytes : null)) return false;
        m_lastImage = bytes;
        m_changed = false;
        return true;
    }

    // [the image, whether a property was written]
    private function buildImage():Array {
        var b:ByteArray = new ByteArray();
        b.writeShort(0x00BF);
        b.writeUnsignedInt(0);
        b.writeUnsignedInt(0x5443534F);
        b.writeShort(4);
        b.writeUnsignedInt(m_remote ? m_extra : 0);
        b.writeUTF(m_name);
        b.writeUnsignedInt(m_encoding);
        // One coder writes every property, so that a value met before (in
        // this property or an earlier one) is a reference.
        var names:Array = [], values:Array = [], states:Array = [];
        for (var key:String in m_data) {
            var value:* = m_data[key];
            if (value is Function) continue;
            names.push(key);
            values.push(value);
            // A remote object's synchronisation state.
            states.push(m_remote ? int(m_dirty[key]) & 3 : 0);
        }
        soWriteSection(b, m_encoding, names, values, states);
        var any:Boolean = names.length > 0;
        b.position = 2;
        b.writeUnsignedInt(b.length - 6);
        if (m_longPath != null) {
            var at:uint = b.length;
            b.position = at;
            b.writeShort(0x00FF);
            b.writeUnsignedInt(0);
            b.writeUTF(m_longPath);
            b.position = at + 2;
            b.writeUnsignedInt(b.length - at - 6);
        }
        b.position = 0;
        return [b, any];
    }

    // Takes the stored data when the file is one of this object's; a short,
    // damaged or foreign file is ignored and the object starts empty.
    private function readFile():void {
        var b:ByteArray = new ByteArray();
        if (!soReadFile(m_file, b)) {
            // No file of its own yet: the earlier one, and the next flush
            // writes the object's own.
            if (m_earlier == null || !soReadFile(m_earlier, b)) return;
            m_changed = true;
        }
        if (b.length < 10) return;
        var data:Object = {};
        var known:Object = {};
        var dirty:Object = {};
        var pending:Boolean = false;
        var extra:uint = 0;
        var encoding:uint = m_encoding;
        try {
            var head:uint = b.readUnsignedShort();
            if ((head >> 6) != 2) return;
            var length:uint = head & 63;
            if (length == 63) length = b.readUnsignedInt();
            var end:uint = b.position + length;
            if (end > b.length) return;
            if (b.readUnsignedInt() != 0x5443534F) return;
            var version:uint = b.readUnsignedShort();
            if (version < 2 || version > 4) return;
            if (version >= 4) extra = b.readUnsignedInt();
            var stored:String = b.readUTF();
            if (stored.toLowerCase() != m_name.toLowerCase()) return;
            encoding = b.readUnsignedInt() > 2 ? 3 : 0;
            var section:uint = b.position;
            var props:Array = [];
            try {
                soReadSection(b, end, encoding, false, props);
            } catch (e:Error) {
                // Damaged for the layout that fits best: the other may read it.
                b.position = section;
                props = [];
                soReadSection(b, end, encoding, true, props);
            }
            for (var i:int = 0; i + 2 < props.length; i += 3) {
                var key:String = props[i];
                var value:* = props[i + 1];
                var state:uint = props[i + 2];
                data[key] = value;
                // A remote object's change not yet confirmed (sent or not) is
                // pending again; the others are as the server last had them.
                if (m_remote) {
                    known[key] = encoded(value);
                    if (state != 0) {
                        dirty[key] = 1;
                        pending = true;
                    }
                }
            }
        } catch (e:Error) {
            return;
        }
        m_data = data;
        if (m_remote) {
            m_known = known;
            m_dirty = dirty;
            m_pending = pending;
            m_extra = extra;
        }
    }
}
}
