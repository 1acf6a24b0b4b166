package {
import tevix.display.Sprite;
import tevix.net.SharedObject;

// An application's object asked for with the local path "/" lives in the
// file where earlier versions kept every SWF's object of that name. A SWF's
// own object of the same name without a file of its own carries over only
// what an earlier version stored there (SharedObjectApp): a file this
// version wrote is the "/" object's own, and the SWF's object starts empty
// rather than with that object's data. Clearing the SWF's own object
// (second run) must leave the "/" object's data alone, and the cleared data
// must not come back (third run). The copy of this movie beside it (the
// child) only ends.
public class SharedObjectAppSameName extends Sprite {
  public function SharedObjectAppSameName() {
    if (loaderInfo.url.indexOf("Child") >= 0) {
      trace("done");
      return;
    }
    var runs:SharedObject = SharedObject.getLocal("runs");
    var run:int = int(runs.data.n) + 1;
    runs.data.n = run;
    runs.flush();
    var shared:SharedObject = SharedObject.getLocal("same", "/");
    trace("run " + run + ": shared " + shared.data.v);
    if (run == 1) {
      shared.data.v = "kept";
      trace("shared flush " + shared.flush());
    }
    var own:SharedObject = SharedObject.getLocal("same");
    trace("run " + run + ": own " + own.data.v + " mine " + own.data.mine);
    if (run == 1) {
      own.data.mine = 1;
      trace("own flush " + own.flush());
    } else if (run == 2) {
      own.clear();
      trace("own cleared: size " + own.size);
    }
    trace("done");
  }
}
}
