package {
import tevix.desktop.NativeApplication;
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.StatusEvent;
import tevix.external.ExtensionContext;
import tevix.events.TimerEvent;
import tevix.filesystem.File;
import tevix.system.System;
import tevix.utils.ByteArray;
import tevix.utils.Dictionary;
import tevix.utils.Timer;
import tevix.utils.getDefinitionByName;

// Native extensions of the bundle (Extensions.cmake packs them): the test
// extension's library movie defines its wrapper in this movie's domain, and
// its native library answers through ExtensionContext.call; extensions that
// are missing, damaged or whose library breaks the loading rule give no
// context.
public class Extensions extends Sprite {
  private function tryIt(label:String, f:Function):void {
    try {
      var r:* = f();
      trace(label + ": " + (r === undefined ? "undefined" : r));
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID);
    }
  }

  public function Extensions() {
    trace("id: [" + NativeApplication.nativeApplication.applicationID + "]");
    var Hello:Class = Class(getDefinitionByName("com.example.hello.Hello"));
    var hello:Object = new Hello("greeter");
    trace("wrapper: " + hello.greet("world"));
    var c:ExtensionContext = hello.context;
    tryIt("greet", function ():* { return c.call("greet", "caf\u00e9"); });
    tryIt("greet number", function ():* { return c.call("greet", 12); });
    tryIt("add", function ():* { return c.call("add", 1, 2, 39); });
    tryIt("add large", function ():* { return c.call("add", 0x7ffffff0, 15); });
    var o:Object = {a: 1};
    tryIt("echo object", function ():* { return c.call("echo", o) === o; });
    tryIt("echo null", function ():* { return c.call("echo", null); });
    tryIt("echo true", function ():* { return c.call("echo", true); });
    tryIt("echo none", function ():* { return c.call("echo"); });
    tryIt("first published", function ():* { return c.call("which"); });
    tryIt("count", function ():* { return c.call("count", 1, "two", null, undefined, [3]); });
    tryIt("stray handle", function ():* { return c.call("stray"); });
    tryIt("missing", function ():* { return c.call("nothing"); });
    c.actionScriptData = o;
    trace("data: " + (c.actionScriptData === o));
    var second:ExtensionContext = ExtensionContext.createExtensionContext("com.example.Hello", "second");
    tryIt("second context", function ():* { return second.call("greet", "again"); });
    // Status events from native code arrive after the running script, in
    // the order sent, from the calling thread or another; those of a
    // context disposed before delivery (its finalizer's among them) and
    // those the runtime refuses never arrive.
    second.addEventListener(StatusEvent.STATUS, function (e:StatusEvent):void {
      trace("second status: " + e.code + " " + e.level + " bubbles " + e.bubbles + " target " + (e.target === second));
    });
    c.addEventListener(StatusEvent.STATUS, function (e:StatusEvent):void { trace("first status (wrong): " + e.code); });
    tryIt("status", function ():* { return second.call("status", "one", "status"); });
    tryIt("status from a thread", function ():* { return second.call("status", "two café", "warning", 1); });
    tryIt("status on the first", function ():* { return c.call("status", "gone", "error"); });
    tryIt("status refused", function ():* { return second.call("statusBad"); });
    tryIt("status after", function ():* { return second.call("status", "three", "error", 1); });
    trace("status sent");
    // Byte arrays native code reads and writes in place while it holds them.
    var bytes:ByteArray = new ByteArray();
    bytes.writeUTFBytes("abcdef");
    tryIt("reverse", function ():* { return second.call("reverse", bytes) + " " + bytes.toString(); });
    tryIt("reverse empty", function ():* { return second.call("reverse", new ByteArray()); });
    var copy:ByteArray = new ByteArray();
    copy.writeBytes(bytes);
    tryIt("reverse a copy", function ():* { return second.call("reverse", copy) + " " + copy + " " + bytes; });
    tryIt("held past the call", function ():* { return second.call("keep", bytes); });
    tryIt("bytes after", function ():* { bytes.writeUTFBytes("!"); return bytes.length + " " + bytes; });
    tryIt("bytes refused", function ():* { return second.call("bytesBad", bytes, "text"); });
    // Bitmaps' pixels, stored words with colour multiplied by alpha.
    var opaque:BitmapData = new BitmapData(3, 2, false, 0);
    tryIt("paint opaque", function ():* { return second.call("paint", opaque, int(0xff336699)) + " " + opaque.getPixel(2, 1).toString(16); });
    var clear:BitmapData = new BitmapData(5, 4, true, 0);
    tryIt("paint transparent", function ():* { return second.call("paint", clear, int(0x80402010)) + " " + clear.getPixel32(4, 3).toString(16); });
    tryIt("paint bytes", function ():* { return second.call("paint", bytes, 0); });
    tryIt("bitmap held past the call", function ():* { return second.call("holdBitmap", opaque); });
    opaque.dispose();
    tryIt("paint disposed", function ():* { return second.call("paint", opaque, 0); });
    var frames:int = 0;
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      if (++frames == 4) {
        trace("second disposed");
        second.dispose();
        watchCollection();
      }
    });
    c.dispose();
    c.dispose();
    tryIt("after dispose", function ():* { return c.call("greet", "x"); });
    tryIt("other after dispose", function ():* { return second.call("add", 2, 2); });
    var dir:File = ExtensionContext.getExtensionDirectory("com.example.Hello");
    trace("directory: " + (dir.isDirectory ? dir.name : "missing") + " " + dir.resolvePath("META-INF/QNE/extension.xml").exists);
    tryIt("directory unknown", function ():* { return ExtensionContext.getExtensionDirectory("com.example.Missing"); });
    tryIt("directory null", function ():* { return ExtensionContext.getExtensionDirectory(null); });
    for each (var id:String in ["com.example.Missing", "com.example.Broken", "com.example.Path", "com.example.Escape", "com.example.Writable", "nobody"])
      trace("context " + id + ": " + ExtensionContext.createExtensionContext(id, ""));
    var noInit:ExtensionContext = ExtensionContext.createExtensionContext("com.example.NoInit", "");
    trace("no initializer: " + (noInit != null));
    tryIt("no initializer call", function ():* { return noInit.call("greet", "x"); });
    tryIt("construct", function ():* { return new ExtensionContext(); });
  }

  // A context script lets go of is disposed once it is collected: its
  // finalizer runs once. One disposed before it was let go is not
  // finalized again when it is collected.
  private var watcher:ExtensionContext;
  private var left:Dictionary = new Dictionary(true);
  private var finalizedBefore:int;
  private function leaveContexts():void {
    var dropped:ExtensionContext = ExtensionContext.createExtensionContext("com.example.Hello", "dropped");
    var disposed:ExtensionContext = ExtensionContext.createExtensionContext("com.example.Hello", "disposed");
    disposed.dispose();
    left[dropped] = "dropped";
    left[disposed] = "disposed";
  }
  private function watchCollection():void {
    watcher = ExtensionContext.createExtensionContext("com.example.Hello", "watcher");
    leaveContexts();
    finalizedBefore = int(watcher.call("finalized"));
    var tries:int = 0, quiet:int = 0;
    var t:Timer = new Timer(20);
    t.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void {
      System.gc();
      tries++;
      var held:int = 0;
      for (var k:* in left) held++;
      var more:int = int(watcher.call("finalized")) - finalizedBefore;
      // Both collected: a few more sweeps must not finalize either again.
      if (held == 0 && more == 1 && ++quiet == 5) {
        t.stop();
        trace("collected: finalized once more, the disposed one not again");
      } else if (more > 1 || tries == 200) {
        t.stop();
        trace("collected: held " + held + ", finalized " + more + " more");
      }
    });
    t.start();
  }
}
}
