// qel: --frames 200 --end-on-trace done
// env: QEL_SAVE_TARGET=@OUT@/no-such-folder/out.bin
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.net.FileReference;
import tevix.utils.ByteArray;

// A save whose chosen file cannot be written ends in "ioError" 2038 after
// "select", without "open" or "progress"; the reference takes the next
// operation afterwards. Names with '%', '|', '?' or a tab are refused (2087)
// before any dialog.
public class FileSaveFail extends Sprite {
  private var m_left:int = 2;

  public function FileSaveFail() {
    var f:FileReference = new FileReference();
    f.addEventListener(Event.SELECT, function(e:Event):void { trace("select " + f.name); });
    f.addEventListener(Event.OPEN, function(e:Event):void { trace("open"); });
    f.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void { trace("progress"); });
    f.addEventListener(Event.COMPLETE, function(e:Event):void { trace("complete"); });
    f.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("ioError " + e.errorID);
      if (--m_left > 0) f.save("text", "again.txt");
      else trace("done");
    });
    for each (var bad:String in ["a%20b.txt", "a|b.txt", "a?b.txt", "a\tb.txt"]) {
      try {
        new FileReference().save("x", bad);
        trace("save as " + escape(bad) + ": accepted");
      } catch (err:Error) {
        trace("save as " + escape(bad) + ": " + err.errorID);
      }
    }
    var data:ByteArray = new ByteArray();
    data.length = 700000;
    f.save(data, "first.bin");
  }
}
}
