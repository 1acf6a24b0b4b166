// qel: --frames 400 --end-on-trace done
// env: QEL_SAVE_TARGET=@OUT@ QEL_FILE_DIALOG=@OUT@/big.bin:@OUT@/empty.bin:@OUT@/missing.bin:@OUT@/cut.bin
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.net.FileReference;
import tevix.net.FileReferenceList;
import tevix.net.URLRequest;
import tevix.events.TimerEvent;
import tevix.utils.ByteArray;
import tevix.utils.Timer;

// Saves in chunks of 524288 bytes ("open" at the first chunk, a "progress"
// per chunk; an empty save has neither), then loads what was saved: a load
// hands the file over in buffers of that size from a thread of its own,
// "progress" (0, n) first; an empty file gives "open" and "complete" only;
// a missing one "ioError" without "open". A save cancelled at its first
// "progress" gives nothing more and leaves no file (its load fails). A
// download URL that names no file throws 2039.
public class FileLoadSave extends Sprite {
  private var m_steps:Array;

  public function FileLoadSave() {
    var big:ByteArray = new ByteArray();
    for (var i:int = 0; i < 600000; i++) big.writeByte(i % 251);
    m_steps = [
      function():void { save("big.bin", big); },
      function():void { save("empty.bin", new ByteArray()); },
      cutSave,
      browse,
    ];
    next();
  }

  private function next():void {
    if (m_steps.length == 0) {
      trace("done");
      return;
    }
    m_steps.shift()();
  }

  private function watch(f:FileReference, what:String, then:Function):void {
    f.addEventListener(Event.OPEN, function(e:Event):void { trace(what + ": open, data " + f.data); });
    f.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
      trace(what + ": progress " + e.bytesLoaded + " of " + e.bytesTotal + ", data " + f.data);
    });
    f.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace(what + ": complete" + (f.data != null ? ", data " + f.data.length + " bytes at " + f.data.position +
                                   (f.data.length > 599999 ? ", byte 599999 = " + f.data[599999] : "") : ""));
      then();
    });
    f.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace(what + ": ioError " + e.errorID);
      then();
    });
  }

  private function save(name:String, data:ByteArray):void {
    var f:FileReference = new FileReference();
    f.addEventListener(Event.SELECT, function(e:Event):void { trace("save " + name + ": select"); });
    watch(f, "save " + name, next);
    f.save(data, name);
  }

  private function cutSave():void {
    var data:ByteArray = new ByteArray();
    data.length = 1500000;
    var f:FileReference = new FileReference();
    f.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
      trace("save cut.bin: progress " + e.bytesLoaded + " of " + e.bytesTotal + ", cancelled");
      f.cancel();
      // Anything the cancelled save still sent would show before the loads.
      var wait:Timer = new Timer(20, 10);
      wait.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { next(); });
      wait.start();
    });
    f.addEventListener(Event.SELECT, function(e:Event):void { trace("save cut.bin: select"); });
    f.addEventListener(Event.COMPLETE, function(e:Event):void { trace("save cut.bin: complete after cancel"); });
    f.addEventListener(IOErrorEvent.IO_ERROR, function(e:Event):void { trace("save cut.bin: ioError after cancel"); });
    f.save(data, "cut.bin");
  }

  private function browse():void {
    var list:FileReferenceList = new FileReferenceList();
    list.addEventListener(Event.SELECT, function(e:Event):void {
      var files:Array = list.fileList.concat();
      var loadNext:Function = function():void {
        if (files.length == 0) {
          download();
          return;
        }
        var f:FileReference = files.shift();
        watch(f, "load " + f.name, loadNext);
        f.load();
      };
      loadNext();
    });
    list.browse();
  }

  private function download():void {
    try {
      new FileReference().download(new URLRequest("http://127.0.0.1:1/files/"));
      trace("download of a URL without a file name: no error");
    } catch (e:Error) {
      trace("download of a URL without a file name: " + e.name + " " + e.errorID);
    }
    next();
  }
}
}
