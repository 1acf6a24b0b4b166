// env: QZGC_HEAP_SOFT_LIMIT=2000
// qel: --frames 8
package {
import tevix.display.*;
import tevix.events.*;
import tevix.system.System;
// Far above a small soft limit the heap answers every may-fail request with
// null, so the collector's barrier falls back to the mark stack while a large
// array's storage is still being traced in pieces; the array then grows (its
// old storage freed mid-mark). Twice, so that a stale piece would be met.
public class SoftLimitDrop extends Sprite {
  private var f:int = 0;
  private var keep:Array;
  public function SoftLimitDrop() {
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      f++;
      if (f == 1 || f == 4) {
        keep = [];
        for (var i:int = 0; i < 400000; i++)
          keep.push([i, i, i]);
        trace("frame " + f + " held " + keep.length + " above 20 MB " + (System.totalMemoryNumber > 20e6));
      }
      if (f == 2 || f == 5)
        keep = null;
      if (f == 6) {
        var g:Array = [];
        for (var j:int = 0; j < 500000; j++)
          g = [j, j];
        trace("frame 6 churn done " + g[1]);
      }
    });
  }
}
}
