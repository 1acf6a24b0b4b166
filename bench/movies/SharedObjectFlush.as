package {
import tevix.desktop.NativeApplication;
import tevix.display.Sprite;
import tevix.events.InvokeEvent;
import tevix.net.SharedObject;
import tevix.utils.ByteArray;
import tevix.utils.getTimer;

// A local shared object of about 1 MB flushed again and again, each flush
// after one small change (so the whole file is written every time). The
// first invoke argument picks the data: "objects" (8,000 records of a
// number, a flag and a 100-character text each, with a shared object
// among them), "bytes" (one 1 MB ByteArray) or "none" (an empty object, the
// cost of the flush call itself). Traces "size <bytes>",
// "flushes <count> ms <total>" and "done"; the object is cleared at the end.
public class SharedObjectFlush extends Sprite {
  private static const FLUSHES:int = 40;

  public function SharedObjectFlush() {
    NativeApplication.nativeApplication.addEventListener(InvokeEvent.INVOKE, function (e:InvokeEvent):void {
      run(String(e.arguments[0]));
    });
  }

  private function run(mode:String):void {
    var so:SharedObject = SharedObject.getLocal("bench-" + mode);
    so.clear();
    if (mode == "objects") {
      var shared:Object = {kind: "shared", level: 3};
      var records:Array = [];
      var text:String = "";
      while (text.length < 100) text += "abcdefghij";
      for (var i:int = 0; i < 8000; i++)
        records.push({id: i, ok: (i & 1) == 0, note: text.substr(0, 90) + ("000000000" + i).substr(-10), group: shared});
      so.data.records = records;
    } else if (mode == "bytes") {
      var b:ByteArray = new ByteArray();
      for (var j:int = 0; j < 1024 * 1024 / 4; j++) b.writeInt(j * 2654435761);
      so.data.blob = b;
    }
    so.data.round = 0;
    so.flush();
    trace("size " + so.size);
    var total:int = 0;
    for (var k:int = 1; k <= FLUSHES; k++) {
      so.data.round = k;
      var start:int = getTimer();
      so.flush();
      total += getTimer() - start;
    }
    trace("flushes " + FLUSHES + " ms " + total);
    so.clear();
    trace("done");
  }
}
}
