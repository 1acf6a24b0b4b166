package {
import tevix.display.Sprite;
import tevix.net.SharedObject;
import tevix.net.SharedObjectFlushStatus;

// Run twice in one storage folder: the first run stores, the second reads
// back what the first stored, then clears.
public class SharedObjectStore extends Sprite {
  public function SharedObjectStore() {
    var so:SharedObject = SharedObject.getLocal("save");
    trace("same object for the same name " + (SharedObject.getLocal("save") === so) + ", encoding " + so.objectEncoding);
    var plain:SharedObject = SharedObject.getLocal("save0");
    if (so.data.runs == undefined) {
      so.data.runs = 1;
      so.data.name = "p\u00e9";
      so.data.list = [1, 2, "x"];
      so.data.when = new Date(1000);
      so.data.nested = {a: true};
      so.data.skipped = function():void {};
      trace("first run: size before flush " + (so.size > 0) + ", flush " + so.flush());
      plain.objectEncoding = 0;
      plain.data.runs = 1;
      plain.data.name = "p";
      plain.data.list = [1, "x"];
      trace("AMF0 object flush " + plain.flush() + " " + (plain.flush() == SharedObjectFlushStatus.FLUSHED));
      SharedObject.getLocal("atexit").data.kept = "at shutdown";
      var empty:SharedObject = SharedObject.getLocal("empty");
      trace("empty object: size " + empty.size + ", flush " + empty.flush());
    } else {
      trace("second run: runs " + so.data.runs + " name " + so.data.name + " list " + so.data.list.join("/") +
            " when " + (so.data.when is Date) + " " + so.data.when.time + " nested " + so.data.nested.a +
            " skipped " + so.data.skipped);
      trace("AMF0 object: runs " + plain.data.runs + " name " + plain.data.name + " list " + plain.data.list.join("/") +
            " encoding " + plain.objectEncoding);
      trace("not flushed by the content: " + SharedObject.getLocal("atexit").data.kept);
      trace("version 3 file: answer " + SharedObject.getLocal("legacy3").data.answer);
      trace("version 5 file: answer " + SharedObject.getLocal("future").data.answer);
      trace("truncated file: answer " + SharedObject.getLocal("short").data.answer);
      trace("a pipe: answer " + SharedObject.getLocal("pipe").data.answer);
      trace("a link to an endless device: answer " + SharedObject.getLocal("endless").data.answer);
      so.clear();
      trace("cleared: runs " + so.data.runs + " size " + so.size);
    }
    var errors:Array = [
      ["getLocal(null)", function():void { SharedObject.getLocal(null); }],
      ["name with a space", function():void { SharedObject.getLocal("a b"); }],
      ["name with //", function():void { SharedObject.getLocal("a//b"); }],
      ["name starting ../", function():void { SharedObject.getLocal("../x"); }],
      ["name with /../", function():void { SharedObject.getLocal("a/../x"); }],
      ["name with ./ inside", function():void { SharedObject.getLocal("a/./b"); }],
      ["name [::1]", function():void { SharedObject.getLocal("[::1]"); }],
      ["objectEncoding = 1", function():void { so.objectEncoding = 1; }],
      ["new SharedObject().objectEncoding", function():void { trace(new SharedObject().objectEncoding); }],
      ["client = null", function():void { so.client = null; }],
      ["client = 5", function():void { so.client = 5; }],
      ["client = \"text\"", function():void { so.client = "text"; }],
      ["client = a function", function():void { so.client = function():void {}; so.client = so; }],
      ["setDirty(null)", function():void { so.setDirty(null); }],
      ["getRemote persistence 5", function():void { SharedObject.getRemote("r", null, 5); }],
      ["getRemote name with a space", function():void { SharedObject.getRemote("a b", "rtmp://127.0.0.1/app", false); }],
      ["getRemote server path with a space", function():void { SharedObject.getRemote("r", "rtmp://127.0.0.1/app/a b", true); }],
      ["getRemote server path with //", function():void { SharedObject.getRemote("r", "rtmp://127.0.0.1/app//x"); }],
      ["getRemote without a server", function():void { SharedObject.getRemote("r", null, false); }],
      ["getRemote with a query", function():void { SharedObject.getRemote("r", "rtmp://127.0.0.1/app/room?a b", false); }],
      ["deleteAll(null)", function():void { SharedObject.deleteAll(null); }]
    ];
    for each (var e:Array in errors) {
      try {
        e[1]();
        trace(e[0] + ": no error");
      } catch (err:Error) {
        trace(e[0] + ": " + (err is ArgumentError ? "ArgumentError" : err is TypeError ? "TypeError" : "Error") + " " + err.errorID);
      }
    }
  }
}
}
