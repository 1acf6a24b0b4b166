// env: QZGC_HEAP_SOFT_LIMIT=2000
// qel: --frames 26
package {
import tevix.display.*;
import tevix.events.*;
import tevix.system.System;
// Far above a small soft limit the heap answers every may-fail request with
// null, so the collector's barrier falls back to the mark stack while a large
// array's storage is still being traced in pieces; the array then grows (its
// old storage freed mid-mark). Twice, so that a stale piece would be met.
// Each array grows over eight frames and the churn takes four: every frame
// keeps its own script time budget, so a slow build (such as the
// sanitizer's) on a loaded machine stays clear of the time-out.
public class SoftLimitDrop extends Sprite {
  private var f:int = 0;
  private var keep:Array;
  private var g:Array;
  public function SoftLimitDrop() {
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      f++;
      var fill:int = f <= 8 ? 1 : f >= 10 && f <= 17 ? 2 : 0;
      if (fill > 0) {
        if (f == 1 || f == 10)
          keep = [];
        for (var i:int = 0; i < 50000; i++)
          keep.push([i, i, i]);
        if (f == 8 || f == 17)
          trace("fill " + fill + " held " + keep.length + " above 20 MB " + (System.totalMemoryNumber > 20e6));
      }
      if (f == 9 || f == 18)
        keep = null;
      if (f >= 19 && f <= 22) {
        g = [];
        for (var j:int = 0; j < 62500; j++)
          g = [j, j];
        if (f == 22)
          trace("churn done " + g[1]);
      }
    });
  }
}
}
