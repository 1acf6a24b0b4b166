package {
import tevix.display.Sprite;
import tevix.net.SharedObject;
import tevix.utils.Dictionary;

// Data sections in both layouts: written with one coder for the whole
// section (shared reference tables, AMF3 names in the string table) and with
// a coder per property (files of earlier versions). The runner stores the
// four files after the first run; the second run reads them, adds a
// property and flushes (each in the encoding it was read in); the third
// reads the flushed files again. An earlier AMF3 file shows its layout by a
// string written inline again; the earlier AMF0 file's reference fits the
// layout written now too and is read in it ("loop.self" is "first"), as
// every file of that layout must be. Shared
// objects and cycles are shown by the first path that reached them.
public class SharedObjectLayouts extends Sprite {
  public function SharedObjectLayouts() {
    var marker:SharedObject = SharedObject.getLocal("layouts");
    var run:int = int(marker.data.run) + 1;
    marker.data.run = run;
    marker.flush();
    if (run == 1) {
      trace("stored the marker");
      return;
    }
    for each (var name:String in ["one3", "each3", "one0", "each0"]) {
      var so:SharedObject = SharedObject.getLocal(name);
      trace(name + " run " + run + ": " + show(so.data, "data", new Dictionary()));
      if (run == 2) {
        so.data.seen = true;
        // The AMF0 ones are written back in AMF0, the others in AMF3.
        so.objectEncoding = name.charAt(name.length - 1) == "0" ? 0 : 3;
        trace(name + " flush " + so.flush());
      }
    }
  }

  private static function show(v:*, path:String, seen:Dictionary):String {
    if (v === null || v === undefined || !(v is Object) || v is String || v is Number || v is Boolean)
      return typeof v == "string" ? '"' + v + '"' : String(v);
    if (seen[v] != undefined) return "@" + seen[v];
    seen[v] = path;
    var keys:Array = [];
    for (var k:String in v) keys.push(k);
    keys.sort();
    var parts:Array = [];
    for each (var key:String in keys) parts.push(key + ": " + show(v[key], path + "." + key, seen));
    return (v is Array ? "[" : "{") + parts.join(", ") + (v is Array ? "]" : "}");
  }
}
}
