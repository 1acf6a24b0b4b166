// qel: --frames 72
package {
import tevix.display.Sprite;
import tevix.errors.StackOverflowError;
import tevix.events.Event;
// Stack overflows nested in the handling of one. Each overflow caught high
// on the stack is a catchable 1023 and leaves the limit as it was. A
// recursion whose handlers go deeper again (the runaway catch) overflows
// inside the handling of its overflows: the fourth nested overflow no
// script handler takes, and the listener ends unreported (the console
// gets no line for it; the host says so on standard error). Then the stack
// is whole again.
public class NestedOverflow extends Sprite {
  private var caught:int = 0;
  private var budget:int = 0;
  private var start:int = 0;
  private var running:Boolean = false;
  private var ended:Boolean = false;

  public function NestedOverflow() {
    for (var i:int = 0; i < 3; i++) {
      try {
        down(0);
      } catch (e:StackOverflowError) {
        trace("caught " + e.errorID + " " + (e is Error));
      }
    }
    // Three starts a frame (each frame keeps its own script time budget, so a
    // slow build on a loaded machine stays clear of the time-out); a frame
    // whose starts did not all return was ended by the uncatchable overflow.
    addEventListener(Event.ENTER_FRAME, function (ev:Event):void {
      if (running) {
        running = false;
        ended = true;
        trace("runaway handlers ran: " + (caught > 0));
        try {
          down(0);
        } catch (e:StackOverflowError) {
          trace("caught again " + e.errorID);
        }
      } else if (!ended) {
        // Whether a handler runs below the normal limit depends on where
        // the frames fall against it: the runaway starts from a shifting
        // depth until its overflows nest.
        running = true;
        for (var n:int = 0; n < 3 && start < 200; n++) {
          budget = 12;
          try {
            shifted(start++);
          } catch (e:*) {
          }
        }
        running = false;
        if (start == 200) {
          ended = true;
          trace("not reached");
        }
      }
    });
  }

  private function down(n:int):int { return down(n + 1) + 1; }

  private function runaway(n:int):void {
    try {
      runaway(n + 1);
    } catch (e:*) {
      // A bound of its own, should every handler run high enough to
      // restore the limit (the handlers would then explore the whole tree
      // of calls below them): this start is given up.
      caught++;
      if (--budget < 0) throw e;
      runaway(n + 1);
    }
  }

  private function shifted(k:int):int { return k > 0 ? shifted(k - 1) + 1 : (runaway(0), 0); }
}
}
