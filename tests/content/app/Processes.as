// qel: --frames 2
package {
import tevix.desktop.NativeProcess;
import tevix.desktop.NativeProcessStartupInfo;
import tevix.display.Sprite;
import tevix.filesystem.File;

// Native processes on this platform: supported in name, but no file is a
// valid executable, so every start is refused before anything runs.
public class Processes extends Sprite {
  private function tryIt(label:String, f:Function):void {
    try {
      var r:* = f();
      trace(label + ": " + (r === undefined ? "ok" : r));
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID);
    }
  }
  public function Processes() {
    trace("supported: " + NativeProcess.isSupported);
    var info:NativeProcessStartupInfo = new NativeProcessStartupInfo();
    tryIt("executable /bin/sh", function ():void { info.executable = new File("/bin/sh"); });
    tryIt("executable null", function ():void { info.executable = null; });
    tryIt("working directory a file", function ():void { info.workingDirectory = new File("/bin/sh"); });
    tryIt("working directory missing", function ():void { info.workingDirectory = new File("/no/such/dir"); });
    tryIt("working directory /", function ():* { info.workingDirectory = new File("/"); return info.workingDirectory.nativePath; });
    var p:NativeProcess = new NativeProcess();
    tryIt("start", function ():void { p.start(info); });
    tryIt("running", function ():* { return p.running; });
    tryIt("pipe bytes available", function ():* { return p.standardOutput.bytesAvailable; });
    tryIt("same pipe", function ():* { return p.standardOutput === p.standardOutput && p.standardError !== p.standardOutput; });
    tryIt("read a pipe", function ():* { return p.standardOutput.readInt(); });
    tryIt("read error pipe", function ():* { return p.standardError.readUTFBytes(1); });
    tryIt("write a pipe", function ():void { p.standardInput.writeUTFBytes("x"); });
    tryIt("write an int", function ():void { p.standardInput.writeInt(1); });
    tryIt("pipe encoding", function ():* { p.standardOutput.objectEncoding = 0; return p.standardOutput.objectEncoding; });
    tryIt("pipe encoding 2", function ():void { p.standardInput.objectEncoding = 2; });
    tryIt("pipe endian", function ():* { p.standardInput.endian = "littleEndian"; return p.standardInput.endian; });
    tryIt("pipe endian bad", function ():void { p.standardError.endian = "middle"; });
    tryIt("pipe endian null", function ():void { p.standardError.endian = null; });
    tryIt("close input", function ():void { p.closeInput(); });
    tryIt("exit", function ():void { p.exit(true); });
  }
}
}
