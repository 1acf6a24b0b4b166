// system-config: GCOption=-memlimit=4096
// exit: 1
package {
import tevix.display.Sprite;
import tevix.utils.ByteArray;

// The system file's GCOption reaches the memory manager: "-memlimit" in
// pages (4096: 16 MB) bounds the script heap, so a movie that keeps far
// more (400 arrays of 8192 numbers, about 26 MB) ends with the heap's out-of-memory status.
public class GcOptionLimit extends Sprite {
  public function GcOptionLimit() {
    trace("start");
    var kept:Array = [];
    for (var i:int = 0; i < 400; i++) {
      var a:Array = new Array(8192);
      for (var j:int = 0; j < 8192; j++) a[j] = j;
      kept.push(a);
    }
    trace("kept " + kept.length);
  }
}
}
