// FileStream: the bytes of one file with the data-input and data-output
// methods of ByteArray, at a 64-bit position. `open` works on the main
// thread through a 4096-byte buffer and throws; `openAsync` has a thread of
// its own read ahead and write what is queued, and reports through events
// that a timer phase delivers.
package tevix.filesystem {

import tevix.errors.IOError;
import tevix.errors.IllegalOperationError;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.IOErrorEvent;
import tevix.events.OutputProgressEvent;
import tevix.events.PlayerGlue;
import tevix.events.ProgressEvent;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.utils.ByteArray;
import tevix.utils.IDataInput;
import tevix.utils.IDataOutput;
import tevix.utils.Timer;

use namespace player_internal;
use namespace AS3;

[native("appfs_open")]
internal native function streamOpen(path:String, flags:int, async:Boolean, readAhead:Number):int;
[native("appfs_close")]
internal native function streamClose(id:int):int;
[native("appfs_flush")]
internal native function streamFlush(id:int):int;
[native("appfs_position")]
internal native function streamPosition(id:int):Number;
[native("appfs_setPosition")]
internal native function streamSetPosition(id:int, position:Number):int;
[native("appfs_bytesAvailable")]
internal native function streamAvailable(id:int):Number;
[native("appfs_read")]
internal native function streamRead(id:int, into:ByteArray, offset:uint, length:uint, peek:Boolean):int;
[native("appfs_write")]
internal native function streamWrite(id:int, from:ByteArray, offset:uint, length:uint):int;
[native("appfs_truncate")]
internal native function streamTruncate(id:int):int;
[native("appfs_setReadAhead")]
internal native function streamSetReadAhead(id:int, readAhead:Number):void;
[native("appfs_poll")]
internal native function streamPoll(id:int):Array;

public class FileMode {
    public static const READ:String = "read";
    public static const WRITE:String = "write";
    public static const UPDATE:String = "update";
    public static const APPEND:String = "append";
}

public class FileStream extends EventDispatcher implements IDataInput, IDataOutput {
    private static const READ:int = 0x01, WRITE:int = 0x02;

    private var m_id:int = 0;
    private var m_flags:int = 0;
    private var m_closed:Boolean = true;
    private var m_async:Boolean = false;
    private var m_endian:String = "bigEndian";
    private var m_encoding:uint = 3;
    private var m_readAhead:Number = Infinity;
    private var m_poll:Timer = null;
    private var m_scratch:ByteArray = new ByteArray();

    public function FileStream() {
        super();
        PlayerGlue.checkPrivilege("file");
    }

    private static function flagsOf(fileMode:String):int {
        if (fileMode == null || fileMode == "read") return 0x01;
        if (fileMode == "write") return 0x32;
        if (fileMode == "update") return 0x13;
        if (fileMode == "append") return 0x52;
        PlayerGlue.throwError(ArgumentError, 2004);
        return 0;
    }

    private function begin(file:File, fileMode:String):String {
        if (file == null) PlayerGlue.throwError(TypeError, 2007, "file");
        var path:String = file.m_path;
        if (path == null) PlayerGlue.throwError(IllegalOperationError, 2037);
        var flags:int = flagsOf(fileMode);
        PlayerGlue.checkPrivilege("file");
        if ((flags & WRITE) != 0) file.checkUpdate();
        m_flags = flags;
        // An open stream is replaced silently (a new one has nothing to let go).
        if (m_id != 0 || m_poll != null) detach();
        else m_closed = true;
        m_pathText = path;
        return path;
    }

    public function open(file:File, fileMode:String):void {
        var path:String = begin(file, fileMode);
        var id:int = streamOpen(path, m_flags, false, m_readAhead);
        if (id < 0) PlayerGlue.throwError(IOError, -id);
        m_id = id;
        m_closed = false;
        m_async = false;
        m_flushError = 0;
    }

    public function openAsync(file:File, fileMode:String):void {
        var path:String = begin(file, fileMode);
        m_id = streamOpen(path, m_flags, true, m_readAhead);
        m_closed = false;
        m_async = true;
        m_poll = Timer.paced(1);
        m_poll.addEventListener(TimerEvent.TIMER, poll);
        m_poll.start();
    }

    private function detach():void {
        if (m_id != 0) streamClose(m_id);
        stopPolling();
        m_id = 0;
        m_closed = true;
    }
    private function stopPolling():void {
        if (m_poll != null) {
            m_poll.stop();
            m_poll.removeEventListener(TimerEvent.TIMER, poll);
            m_poll = null;
        }
    }

    // The news of an asynchronous stream, in the order ioError, progress,
    // outputProgress, complete, close.
    private function poll(e:TimerEvent):void {
        var id:int = m_id;
        var news:Array = streamPoll(id);
        if (news == null) {
            stopPolling();
            return;
        }
        if (news[0] != 0) {
            stopPolling();
            m_id = 0;
            m_closed = true;
            dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, m_pathText, news[0]));
            return;
        }
        if ((news[3] & 1) != 0)
            dispatchEvent(new ProgressEvent(ProgressEvent.PROGRESS, false, false, news[1], news[2]));
        if (news[6] != 0)
            dispatchEvent(new OutputProgressEvent(OutputProgressEvent.OUTPUT_PROGRESS, false, false, news[4], news[5]));
        if ((news[3] & 2) != 0) dispatchEvent(new Event(Event.COMPLETE));
        if (news[7] != 0) {
            stopPolling();
            if (m_id == id) m_id = 0;
            dispatchEvent(new Event(Event.CLOSE));
        }
    }
    private var m_pathText:String = "";

    public function close():void {
        if (m_id == 0 || m_closed) return;
        m_closed = true;
        var error:int = streamClose(m_id);
        if (error == 0) error = takeFlushError();
        // A synchronous stream is gone at once; an asynchronous one reports
        // "close" once what was queued is in the file.
        if (!m_async) m_id = 0;
        // The bytes still buffered could not be written: the stream is
        // closed all the same.
        if (error != 0) PlayerGlue.throwError(IOError, error);
    }

    // A synchronous stream's buffered bytes reach the file on a later turn
    // even when nothing else flushes them (other readers of the file see
    // them then), one flush for all that was written meanwhile.
    private static var s_flushes:Array = [];
    private static var s_flushTimer:Timer = null;
    private var m_flushPosted:Boolean = false;
    private var m_flushError:int = 0;
    private function takeFlushError():int {
        var error:int = m_flushError;
        m_flushError = 0;
        return error;
    }
    private function postFlush():void {
        m_flushPosted = true;
        s_flushes.push(this);
        if (s_flushTimer == null) {
            s_flushTimer = Timer.paced(0, 1);
            s_flushTimer.addEventListener(TimerEvent.TIMER, runFlushes);
        }
        if (!s_flushTimer.running) {
            s_flushTimer.reset();
            s_flushTimer.start();
        }
    }
    private static function runFlushes(e:TimerEvent):void {
        var list:Array = s_flushes;
        s_flushes = [];
        for (var i:int = 0; i < list.length; i++) {
            var s:FileStream = list[i];
            s.m_flushPosted = false;
            // A failure is thrown by the stream's next write or its close.
            if (s.m_id != 0 && !s.m_closed && !s.m_async) s.m_flushError = streamFlush(s.m_id);
        }
    }

    private function needOpen():void {
        if (m_id == 0 || m_closed) PlayerGlue.throwError(IOError, 2029);
    }
    private function needRead():void {
        needOpen();
        if ((m_flags & READ) == 0) PlayerGlue.throwError(IOError, 2029);
    }
    private function needWrite():void {
        needOpen();
        if ((m_flags & WRITE) == 0) PlayerGlue.throwError(IOError, 2029);
    }

    public function get position():Number {
        needOpen();
        return streamPosition(m_id);
    }
    public function set position(value:Number):void {
        if (!(value >= 0)) PlayerGlue.throwError(ArgumentError, 2006);
        needOpen();
        if ((m_flags & 0x40) != 0) PlayerGlue.throwError(IllegalOperationError, 2037);
        var error:int = streamSetPosition(m_id, value);
        if (error != 0) PlayerGlue.throwError(IOError, error);
    }
    public function get readAhead():Number { return m_readAhead; }
    public function set readAhead(value:Number):void {
        if (!(value >= 0)) PlayerGlue.throwError(ArgumentError, 2006);
        m_readAhead = value >= 18446744073709551616 ? Infinity : Math.floor(value);
        if (m_id != 0) streamSetReadAhead(m_id, m_readAhead);
    }
    public function get bytesAvailable():uint {
        needRead();
        return streamAvailable(m_id);
    }
    public function get endian():String { return m_endian; }
    public function set endian(type:String):void {
        if (type == null) PlayerGlue.throwError(TypeError, 2007, "endian");
        if (type != "bigEndian" && type != "littleEndian") PlayerGlue.throwError(ArgumentError, 2008, "type");
        m_endian = type;
    }
    public function get objectEncoding():uint { return m_encoding; }
    public function set objectEncoding(version:uint):void {
        if (version != 0 && version != 3) PlayerGlue.throwError(ArgumentError, 2008, "objectEncoding");
        m_encoding = version;
    }

    public function truncate():void {
        needWrite();
        var error:int = streamTruncate(m_id);
        if (error != 0) PlayerGlue.throwError(IOError, error);
    }

    // ---- reading ------------------------------------------------------------

    private function take(n:uint):ByteArray {
        needRead();
        var s:ByteArray = m_scratch;
        s.clear();
        s.endian = m_endian;
        s.objectEncoding = m_encoding;
        var error:int = streamRead(m_id, s, 0, n, false);
        if (error == 2030) PlayerGlue.throwError(EOFError, 2030);
        if (error != 0) PlayerGlue.throwError(IOError, error);
        s.position = 0;
        return s;
    }

    public function readBoolean():Boolean { return take(1).readBoolean(); }
    public function readByte():int { return take(1).readByte(); }
    public function readUnsignedByte():uint { return take(1).readUnsignedByte(); }
    public function readShort():int { return take(2).readShort(); }
    public function readUnsignedShort():uint { return take(2).readUnsignedShort(); }
    public function readInt():int { return take(4).readInt(); }
    public function readUnsignedInt():uint { return take(4).readUnsignedInt(); }
    public function readFloat():Number { return take(4).readFloat(); }
    public function readDouble():Number { return take(8).readDouble(); }
    public function readUTF():String {
        needRead();
        var s:ByteArray = m_scratch;
        s.clear();
        s.endian = m_endian;
        var error:int = streamRead(m_id, s, 0, 2, true);
        if (error == 2030) PlayerGlue.throwError(EOFError, 2030);
        if (error != 0) PlayerGlue.throwError(IOError, error);
        s.position = 0;
        var n:uint = s.readUnsignedShort();
        // The length and the text are taken together or not at all.
        return take(2 + n).readUTF();
    }
    public function readUTFBytes(length:uint):String { return take(length).readUTFBytes(length); }
    public function readMultiByte(length:uint, charSet:String):String {
        if (charSet == null) PlayerGlue.throwError(TypeError, 2007, "charSet");
        return take(length).readMultiByte(length, charSet);
    }
    public function readObject():* {
        needRead();
        var s:ByteArray = m_scratch;
        s.clear();
        s.endian = m_endian;
        s.objectEncoding = m_encoding;
        var n:uint = streamAvailable(m_id);
        if (n == 0) PlayerGlue.throwError(EOFError, 2030);
        var error:int = streamRead(m_id, s, 0, n, true);
        if (error != 0) PlayerGlue.throwError(IOError, error);
        s.position = 0;
        var value:* = s.readObject();
        // Only the bytes the value used are taken from the stream.
        streamRead(m_id, new ByteArray(), 0, s.position, false);
        return value;
    }
    public function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void {
        if (bytes == null) PlayerGlue.throwError(TypeError, 2007, "bytes");
        if (m_id == 0 || m_closed || (m_flags & READ) == 0) PlayerGlue.throwError(IOError, 2029);
        if (length == 0) length = streamAvailable(m_id);
        var error:int = streamRead(m_id, bytes, offset, length, false);
        if (error == 2030) PlayerGlue.throwError(EOFError, 2030);
        if (error != 0) PlayerGlue.throwError(IOError, error);
    }

    // ---- writing --------------------------------------------------------------

    private function out():ByteArray {
        needWrite();
        var s:ByteArray = m_scratch;
        s.clear();
        s.endian = m_endian;
        s.objectEncoding = m_encoding;
        return s;
    }
    private function flushOut(s:ByteArray):void {
        var error:int = m_flushError != 0 ? takeFlushError() : streamWrite(m_id, s, 0, s.length);
        if (error != 0) PlayerGlue.throwError(IOError, error);
        if (!m_async && !m_flushPosted) postFlush();
    }

    public function writeBoolean(value:Boolean):void { var s:ByteArray = out(); s.writeBoolean(value); flushOut(s); }
    public function writeByte(value:int):void { var s:ByteArray = out(); s.writeByte(value); flushOut(s); }
    public function writeShort(value:int):void { var s:ByteArray = out(); s.writeShort(value); flushOut(s); }
    public function writeInt(value:int):void { var s:ByteArray = out(); s.writeInt(value); flushOut(s); }
    public function writeUnsignedInt(value:uint):void { var s:ByteArray = out(); s.writeUnsignedInt(value); flushOut(s); }
    public function writeFloat(value:Number):void { var s:ByteArray = out(); s.writeFloat(value); flushOut(s); }
    public function writeDouble(value:Number):void { var s:ByteArray = out(); s.writeDouble(value); flushOut(s); }
    public function writeObject(object:*):void { var s:ByteArray = out(); s.writeObject(object); flushOut(s); }
    public function writeUTF(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "value");
        var s:ByteArray = out();
        s.writeUTF(value);
        flushOut(s);
    }
    public function writeUTFBytes(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "value");
        var s:ByteArray = out();
        s.writeUTFBytes(value);
        flushOut(s);
    }
    public function writeMultiByte(value:String, charSet:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "value");
        if (charSet == null) PlayerGlue.throwError(TypeError, 2007, "charSet");
        var s:ByteArray = out();
        s.writeMultiByte(value, charSet);
        flushOut(s);
    }
    public function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void {
        if (bytes == null) PlayerGlue.throwError(TypeError, 2007, "bytes");
        needWrite();
        var error:int = m_flushError != 0 ? takeFlushError() : streamWrite(m_id, bytes, offset, length);
        if (error != 0) PlayerGlue.throwError(IOError, error);
        if (!m_async && !m_flushPosted) postFlush();
    }
}

}
