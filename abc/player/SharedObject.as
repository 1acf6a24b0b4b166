// Local shared objects: named sets of properties kept in ".sol" files of the
// content's storage. The file is chunk 2 (the object: "TCSO", the format
// version, the flag word, the name and the data section) and, for stored
// paths that had to be shortened, chunk 3; the data section is the object's
// encoding followed by its properties (name, value, state byte) in AMF0 or
// AMF3. The file image is built here; where it lives, and reading and
// writing it safely, are native.
package tevix.net {

import tevix.errors.IllegalOperationError;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.system.Security;
import tevix.utils.ByteArray;

use namespace player_internal;
use namespace AS3;

[native("net_soStoreFile")]
internal native function soStoreFile(name:String, localPath:String, secure:Boolean, exact:Boolean):String;
[native("net_soReadFile")]
internal native function soReadFile(path:String, into:ByteArray):Boolean;
[native("net_soWriteFile")]
internal native function soWriteFile(path:String, bytes:ByteArray):Boolean;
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
    private var m_data:Object = {};
    private var m_client:Object = null;
    private var m_encoding:uint;
    private var m_changed:Boolean = false;
    private var m_lastImage:ByteArray = null;

    public function SharedObject() {
        super();
        m_encoding = s_defaultObjectEncoding;
    }

    public static function get defaultObjectEncoding():uint { return s_defaultObjectEncoding; }
    public static function set defaultObjectEncoding(value:uint):void { s_defaultObjectEncoding = value; }

    public static function getLocal(name:String, localPath:String = null, secure:Boolean = false):SharedObject {
        if (name == null) PlayerGlue.throwError(TypeError, 2007, "name");
        // The content's storage domain comes from its exactSettings now.
        var exact:Boolean = Security.lockExactSettings();
        var file:String = soStoreFile(name, localPath, secure, exact);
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
        // Objects kept on a server are not made by this player.
        PlayerGlue.throwError(Error, 2134);
        return null;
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

    public function get objectEncoding():uint { needValid(); return m_encoding; }
    public function set objectEncoding(value:uint):void {
        if (value != 0 && value != 3) PlayerGlue.throwError(ArgumentError, 2008, "objectEncoding");
        needValid();
        m_encoding = value;
    }

    public function get client():Object { return m_client == null ? this : m_client; }
    public function set client(value:Object):void {
        if (value == null || !(value is Object)) PlayerGlue.throwError(TypeError, 2004);
        m_client = value === this ? null : value;
    }

    public function get size():uint {
        needValid();
        var image:Array = buildImage();
        return image[1] ? image[0].length : 0;
    }

    public function set fps(value:Number):void {}

    public function setDirty(propertyName:String):void {
        if (propertyName == null) PlayerGlue.throwError(TypeError, 2007, "propertyName");
        needValid();
        m_changed = true;
    }

    public function setProperty(propertyName:String, value:Object = null):void {
        if (m_data[propertyName] == value) return;
        m_data[propertyName] = value;
        setDirty(propertyName);
    }

    public function connect(myConnection:NetConnection, params:String = null):void {
        PlayerGlue.throwError(Error, 2139);
    }

    public function send(...args):void {}

    public function flush(minDiskSpace:int = 0):String {
        needValid();
        if (!writeIfChanged()) PlayerGlue.throwError(Error, 2130);
        return SharedObjectFlushStatus.FLUSHED;
    }

    public function close():void {
        needValid();
        writeIfChanged();
    }

    public function clear():void {
        needValid();
        m_data = {};
        m_changed = true;
        writeIfChanged();
    }

    // The image is built and compared with the last one; a change goes to
    // the file (a data section without properties deletes it).
    private function writeIfChanged():Boolean {
        var image:Array = buildImage();
        var bytes:ByteArray = image[0];
        if (!m_changed && m_lastImage != null && sameBytes(bytes, m_lastImage)) return true;
        if (!soWriteFile(m_file, image[1] ? bytes : null)) return false;
        m_lastImage = bytes;
        m_changed = false;
        return true;
    }

    private static function sameBytes(a:ByteArray, b:ByteArray):Boolean {
        if (a.length != b.length) return false;
        for (var i:uint = 0; i < a.length; i++) if (a[i] != b[i]) return false;
        return true;
    }

    private static function writeU29(b:ByteArray, v:uint):void {
        if (v < 0x80) b.writeByte(v);
        else if (v < 0x4000) { b.writeByte((v >> 7) | 0x80); b.writeByte(v & 0x7F); }
        else if (v < 0x200000) { b.writeByte((v >> 14) | 0x80); b.writeByte(((v >> 7) & 0x7F) | 0x80); b.writeByte(v & 0x7F); }
        else { b.writeByte((v >> 22) | 0x80); b.writeByte(((v >> 15) & 0x7F) | 0x80); b.writeByte(((v >> 8) & 0x7F) | 0x80); b.writeByte(v & 0xFF); }
    }

    private static function readU29(b:ByteArray):uint {
        var v:uint = 0;
        for (var i:int = 0; i < 4; i++) {
            var c:uint = b.readUnsignedByte();
            if (i == 3) return (v << 8) | c;
            v = (v << 7) | (c & 0x7F);
            if (!(c & 0x80)) return v;
        }
        return v;
    }

    // [the image, whether a property was written]
    private function buildImage():Array {
        var b:ByteArray = new ByteArray();
        b.writeShort(0x00BF);
        b.writeUnsignedInt(0);
        b.writeUnsignedInt(0x5443534F);
        b.writeShort(4);
        b.writeUnsignedInt(0);
        b.writeUTF(m_name);
        b.writeUnsignedInt(m_encoding);
        var any:Boolean = false;
        for (var key:String in m_data) {
            var value:* = m_data[key];
            if (value is Function) continue;
            if (m_encoding >= 3) {
                var name:ByteArray = new ByteArray();
                name.writeUTFBytes(key);
                writeU29(b, (name.length << 1) | 1);
                b.writeBytes(name);
                b.objectEncoding = 3;
            } else {
                b.writeUTF(key);
                b.objectEncoding = 0;
            }
            b.writeObject(value);
            b.writeByte(0);
            any = true;
        }
        b.position = 2;
        b.writeUnsignedInt(b.length - 6);
        b.position = 0;
        return [b, any];
    }

    // Takes the stored data when the file is one of this object's; a short,
    // damaged or foreign file is ignored and the object starts empty.
    private function readFile():void {
        var b:ByteArray = new ByteArray();
        if (!soReadFile(m_file, b) || b.length < 10) return;
        var data:Object = {};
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
            if (version >= 4) b.readUnsignedInt();
            var stored:String = b.readUTF();
            if (stored.toLowerCase() != m_name.toLowerCase()) return;
            encoding = b.readUnsignedInt() > 2 ? 3 : 0;
            while (b.position < end) {
                var key:String;
                if (encoding == 3) {
                    var header:uint = readU29(b);
                    // A name by reference cannot be told from here: the rest is left.
                    if (!(header & 1)) break;
                    key = b.readUTFBytes(header >> 1);
                    b.objectEncoding = 3;
                } else {
                    key = b.readUTF();
                    if (b[b.position] == 9) break;
                    b.objectEncoding = 0;
                }
                var value:* = b.readObject();
                b.readUnsignedByte();
                data[key] = value;
            }
        } catch (e:Error) {
            return;
        }
        m_data = data;
    }
}
}
