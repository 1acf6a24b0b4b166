// Native processes: the classes are present, but this platform registers no
// task handler, so no file is a valid executable and every start is refused
// with 3214 before anything runs.
package tevix.desktop {

import tevix.errors.IllegalOperationError;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.filesystem.File;

use namespace player_internal;

public class NativeProcessStartupInfo {
    private var m_executable:File = null;
    private var m_workingDirectory:File = null;
    private var m_arguments:Vector.<String> = new Vector.<String>();

    public function NativeProcessStartupInfo() {}

    public function get executable():File { return m_executable; }
    public function set executable(value:File):void {
        if (value == null || !NativeProcess.isValidExecutable(value)) PlayerGlue.throwError(ArgumentError, 3214);
        m_executable = value;
    }
    public function get workingDirectory():File { return m_workingDirectory; }
    public function set workingDirectory(value:File):void {
        if (value != null && (!value.exists || !value.isDirectory)) PlayerGlue.throwError(ArgumentError, 3215);
        m_workingDirectory = value;
    }
    public function get arguments():Vector.<String> { return m_arguments; }
    public function set arguments(value:Vector.<String>):void { m_arguments = value; }
}

public class NativeProcess extends EventDispatcher {
    private var m_running:Boolean = false;

    public function NativeProcess() { super(); }

    public static function get isSupported():Boolean { return true; }
    // No task handler claims any file on this platform.
    player_internal static function isValidExecutable(file:File):Boolean { return false; }

    public function get running():Boolean { return m_running; }

    public function start(info:NativeProcessStartupInfo):void {
        if (m_running) PlayerGlue.throwError(IllegalOperationError, 3213);
        if (info == null) PlayerGlue.throwError(TypeError, 2007, "info");
        if (info.executable == null || !isValidExecutable(info.executable)) PlayerGlue.throwError(ArgumentError, 3214);
        var dir:File = info.workingDirectory;
        if (dir != null && (!dir.exists || !dir.isDirectory)) PlayerGlue.throwError(ArgumentError, 3215);
    }

    // The pipes, made on first use; without a process they refuse every
    // transfer, but their encoding and byte order may be set.
    private var m_input:OutboundPipe = null;
    private var m_output:InboundPipe = null;
    private var m_error:InboundPipe = null;
    public function get standardInput():Object { if (m_input == null) m_input = new OutboundPipe(); return m_input; }
    public function get standardOutput():Object { if (m_output == null) m_output = new InboundPipe(); return m_output; }
    public function get standardError():Object { if (m_error == null) m_error = new InboundPipe(); return m_error; }
    // Without a process there is no input to close.
    public function closeInput():void {}
    public function exit(force:Boolean = false):void {}
}

// What both pipe ends carry: the object encoding and the byte order.
internal class PipeEnd {
    private var m_objectEncoding:uint = 3;
    private var m_endian:String = "bigEndian";
    protected static function refuse():void { PlayerGlue.throwError(IllegalOperationError, 3212); }
    public function get objectEncoding():uint { return m_objectEncoding; }
    public function set objectEncoding(value:uint):void {
        if (value != 0 && value != 3) PlayerGlue.throwError(ArgumentError, 2008, "objectEncoding");
        m_objectEncoding = value;
    }
    public function get endian():String { return m_endian; }
    public function set endian(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "endian");
        if (value != "bigEndian" && value != "littleEndian") PlayerGlue.throwError(ArgumentError, 2008, "type");
        m_endian = value;
    }
}

// Standard output or error of a process that is not running: nothing is
// buffered, so every read is refused.
internal final class InboundPipe extends PipeEnd {
    public function get bytesAvailable():uint { return 0; }
    public function readBytes(bytes:Object, offset:uint = 0, length:uint = 0):void { refuse(); }
    public function readBoolean():Boolean { refuse(); return false; }
    public function readByte():int { refuse(); return 0; }
    public function readUnsignedByte():uint { refuse(); return 0; }
    public function readShort():int { refuse(); return 0; }
    public function readUnsignedShort():uint { refuse(); return 0; }
    public function readInt():int { refuse(); return 0; }
    public function readUnsignedInt():uint { refuse(); return 0; }
    public function readFloat():Number { refuse(); return 0; }
    public function readDouble():Number { refuse(); return 0; }
    public function readMultiByte(length:uint, charSet:String):String { refuse(); return null; }
    public function readUTF():String { refuse(); return null; }
    public function readUTFBytes(length:uint):String { refuse(); return null; }
    public function readObject():* { refuse(); return undefined; }
}

// Standard input of a process that is not running: every write is refused.
internal final class OutboundPipe extends PipeEnd {
    public function writeBytes(bytes:Object, offset:uint = 0, length:uint = 0):void { refuse(); }
    public function writeBoolean(value:Boolean):void { refuse(); }
    public function writeByte(value:int):void { refuse(); }
    public function writeShort(value:int):void { refuse(); }
    public function writeInt(value:int):void { refuse(); }
    public function writeUnsignedInt(value:uint):void { refuse(); }
    public function writeFloat(value:Number):void { refuse(); }
    public function writeDouble(value:Number):void { refuse(); }
    public function writeMultiByte(value:String, charSet:String):void { refuse(); }
    public function writeUTF(value:String):void { refuse(); }
    public function writeUTFBytes(value:String):void { refuse(); }
    public function writeObject(value:*):void { refuse(); }
}

}
