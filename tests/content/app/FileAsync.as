// qel: --frames 200
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.FileListEvent;
import tevix.events.IOErrorEvent;
import tevix.events.OutputProgressEvent;
import tevix.events.ProgressEvent;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.utils.ByteArray;

// The asynchronous members: File's tasks on the background queue (one at a
// time per File, cancel drops the result) and FileStream.openAsync reading
// ahead with "progress" and "complete", writing with "outputProgress" and
// "close", and reporting open failures as "ioError".
public class FileAsync extends Sprite {
  private var store:File;
  private var steps:Array;

  private function next():void {
    if (steps.length == 0) {
      trace("done");
      return;
    }
    var step:Function = steps.shift();
    step();
  }
  private function put(f:File, n:int):void {
    var s:FileStream = new FileStream();
    s.open(f, FileMode.WRITE);
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < n; i++) b.writeByte(i & 255);
    s.writeBytes(b);
    s.close();
  }
  private function once(target:Object, types:Array, then:Function):void {
    var handler:Function = function (e:Event):void {
      for each (var t:String in types) target.removeEventListener(t, handler);
      then(e);
    };
    for each (var t:String in types) target.addEventListener(t, handler);
  }
  private function describe(e:Event):String {
    if (e is IOErrorEvent) return "ioError " + IOErrorEvent(e).errorID;
    if (e is FileListEvent) return e.type + " " + FileListEvent(e).files.length;
    return e.type;
  }

  public function FileAsync() {
    store = File.applicationStorageDirectory;
    var a:File = store.resolvePath("a.bin");
    put(a, 100);
    steps = [
      function ():void {
        a.copyToAsync(store.resolvePath("b.bin"));
        try {
          a.moveToAsync(store.resolvePath("c.bin"));
        } catch (e:Error) {
          trace("second task: " + e.name + " " + e.errorID);
        }
        once(a, ["complete", "ioError"], function (e:Event):void {
          trace("copy: " + describe(e) + " " + store.resolvePath("b.bin").size);
          a.moveToAsync(store.resolvePath("c.bin"));
          once(a, ["complete", "ioError"], function (e:Event):void {
            trace("move after: " + describe(e) + " " + a.exists + " " + store.resolvePath("c.bin").exists);
            next();
          });
        });
      },
      function ():void {
        var b:File = store.resolvePath("b.bin");
        b.copyToAsync(store.resolvePath("c.bin"));
        b.addEventListener("ioError", function (e:IOErrorEvent):void { trace("copy onto existing: ioError " + e.errorID); next(); });
      },
      function ():void {
        var empty:File = store.resolvePath("empty");
        empty.createDirectory();
        empty.getDirectoryListingAsync();
        once(empty, ["directoryListing", "ioError"], function (e:Event):void {
          trace("empty listing: " + describe(e));
          store.getDirectoryListingAsync();
          once(store, ["directoryListing", "ioError"], function (e:Event):void {
            var names:Array = [];
            for each (var f:File in FileListEvent(e).files) names.push(f.name);
            names.sort();
            trace("listing: " + names.join(","));
            next();
          });
        });
      },
      function ():void {
        var missing:File = store.resolvePath("missing");
        missing.getDirectoryListingAsync();
        once(missing, ["directoryListing", "ioError"], function (e:Event):void { trace("missing listing: " + describe(e)); next(); });
      },
      function ():void {
        var d:File = store.resolvePath("d");
        d.resolvePath("sub").createDirectory();
        d.moveToAsync(d.resolvePath("sub/inner"));
        once(d, ["complete", "ioError"], function (e:Event):void { trace("move into itself: " + describe(e) + " " + d.exists); next(); });
      },
      function ():void {
        var c:File = store.resolvePath("c.bin");
        c.deleteFileAsync();
        c.cancel();
        c.addEventListener("complete", function (e:Event):void { trace("cancelled task dispatched"); });
        c.addEventListener("ioError", function (e:Event):void { trace("cancelled task dispatched"); });
        var d:File = store.resolvePath("d");
        d.deleteDirectoryAsync(true);
        once(d, ["complete", "ioError"], function (e:Event):void { trace("delete folder: " + describe(e) + " " + d.exists); next(); });
      },
      function ():void {
        var big:File = store.resolvePath("big.bin");
        put(big, 20000);
        var s:FileStream = new FileStream();
        var progress:int = 0;
        var last:Number = 0;
        var total:Number = 0;
        s.addEventListener("progress", function (e:ProgressEvent):void {
          progress++;
          if (e.bytesLoaded < last) trace("progress went back");
          last = e.bytesLoaded;
          total = e.bytesTotal;
        });
        s.addEventListener("complete", function (e:Event):void {
          trace("read async: progress seen " + (progress > 0) + " loaded " + last + " of " + total + " available " + s.bytesAvailable);
          var b:ByteArray = new ByteArray();
          s.readBytes(b, 0, 300);
          trace("  byte 299 " + b[299] + " left " + s.bytesAvailable);
          try {
            s.readBytes(b, 0, 20000);
          } catch (err:Error) {
            trace("  too much: " + err.name + " " + err.errorID);
          }
          s.close();
          next();
        });
        s.openAsync(big, FileMode.READ);
      },
      function ():void {
        var w:File = store.resolvePath("sub/w.bin");
        var s:FileStream = new FileStream();
        var outputs:int = 0;
        var pendingEnd:Number = -1;
        s.addEventListener("outputProgress", function (e:OutputProgressEvent):void { outputs++; pendingEnd = e.bytesPending; });
        s.addEventListener("close", function (e:Event):void {
          trace("write async: outputProgress seen " + (outputs > 0) + " last pending " + pendingEnd + " size at close " + w.size);
          next();
        });
        s.openAsync(w, FileMode.WRITE);
        var b:ByteArray = new ByteArray();
        for (var i:int = 0; i < 30000; i++) b.writeByte(i);
        s.writeBytes(b);
        s.writeUTFBytes("end");
        s.close();
        try {
          s.writeByte(1);
        } catch (e:Error) {
          trace("write after close: " + e.name + " " + e.errorID);
        }
      },
      function ():void {
        var s:FileStream = new FileStream();
        s.addEventListener("ioError", function (e:IOErrorEvent):void { trace("async open of a missing file: ioError " + e.errorID); next(); });
        s.openAsync(store.resolvePath("none.bin"), FileMode.READ);
      }
    ];
    next();
  }
}
}
