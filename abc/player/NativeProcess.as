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

    // The pipes exist before any start; without a process they refuse.
    private var m_input:ProcessPipe = new ProcessPipe();
    private var m_output:ProcessPipe = new ProcessPipe();
    private var m_error:ProcessPipe = new ProcessPipe();
    public function get standardInput():Object { return m_input; }
    public function get standardOutput():Object { return m_output; }
    public function get standardError():Object { return m_error; }
    public function closeInput():void { if (!m_running) PlayerGlue.throwError(IllegalOperationError, 3212); }
    public function exit(force:Boolean = false):void {}
}

// A pipe of a process that is not running: every transfer is refused.
internal final class ProcessPipe {
    private static function refuse():void { PlayerGlue.throwError(IllegalOperationError, 3212); }
    public function get bytesAvailable():uint { refuse(); return 0; }
    public function readBytes(bytes:Object, offset:uint = 0, length:uint = 0):void { refuse(); }
    public function readUTFBytes(length:uint):String { refuse(); return null; }
    public function readMultiByte(length:uint, charSet:String):String { refuse(); return null; }
    public function readByte():int { refuse(); return 0; }
    public function readInt():int { refuse(); return 0; }
    public function writeBytes(bytes:Object, offset:uint = 0, length:uint = 0):void { refuse(); }
    public function writeUTFBytes(value:String):void { refuse(); }
    public function writeMultiByte(value:String, charSet:String):void { refuse(); }
}

}
