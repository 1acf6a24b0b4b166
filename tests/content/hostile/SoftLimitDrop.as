// env: QZGC_HEAP_SOFT_LIMIT=2000
// qel: --frames 14
package {
import tevix.display.*;
import tevix.events.*;
import tevix.system.System;
// Far above a small soft limit the heap answers every may-fail request with
// null, so the collector's barrier falls back to the mark stack while a large
// array's storage is still being traced in pieces; the array then grows (its
// old storage freed mid-mark). Twice, so that a stale piece would be met.
// Each array grows over four frames and the churn takes two: every frame
// keeps its own script time budget, so a slow build (such as the
// sanitizer's) on a loaded machine stays clear of the time-out.
public class SoftLimitDrop extends Sprite {
  private var f:int = 0;
  private var keep:Array;
  private var g:Array;
  public function SoftLimitDrop() {
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      f++;
      var fill:int = f <= 4 ? 1 : f >= 6 && f <= 9 ? 2 : 0;
      if (fill > 0) {
        if (f == 1 || f == 6)
          keep = [];
        for (var i:int = 0; i < 100000; i++)
          keep.push([i, i, i]);
        if (f == 4 || f == 9)
          trace("fill " + fill + " held " + keep.length + " above 20 MB " + (System.totalMemoryNumber > 20e6));
      }
      if (f == 5 || f == 10)
        keep = null;
      if (f == 11 || f == 12) {
        g = [];
        for (var j:int = 0; j < 250000; j++)
          g = [j, j];
        if (f == 12)
          trace("churn done " + g[1]);
      }
    });
  }
}
}
