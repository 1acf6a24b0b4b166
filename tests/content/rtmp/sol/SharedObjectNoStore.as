package {
import tevix.display.Sprite;
import tevix.net.SharedObject;

// Run twice; between the runs the application's storage folder is replaced
// by a plain file, so that no storage root can be made in the second run.
// Every creation of a stored object then fails with Error 2134 (a local one
// and a remote one kept on the device), not only its flush; a remote object
// not kept on the device needs no storage and is made.
public class SharedObjectNoStore extends Sprite {
  public function SharedObjectNoStore() {
    var cases:Array = [
      ["getLocal", function():SharedObject { return SharedObject.getLocal("nostore"); }],
      ["getLocal with a local path", function():SharedObject { return SharedObject.getLocal("nostore", "/"); }],
      ["getRemote kept on the device", function():SharedObject {
        return SharedObject.getRemote("nostore", "rtmp://127.0.0.1/app", "/");
      }],
      ["getRemote not kept", function():SharedObject { return SharedObject.getRemote("nostore", "rtmp://127.0.0.1/app"); }]
    ];
    for each (var c:Array in cases) {
      try {
        var so:SharedObject = c[1]();
        so.data.v = 1;
        var flushed:String;
        try {
          flushed = String(so.flush());
        } catch (f:Error) {
          flushed = "error " + f.errorID;
        }
        trace(c[0] + ": made, flush " + flushed);
      } catch (e:Error) {
        trace(c[0] + ": " + e.errorID);
      }
    }
  }
}
}
