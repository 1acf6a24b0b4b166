package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.SharedObject;
import tevix.net.URLRequest;
import tevix.system.ApplicationDomain;
import tevix.system.LoaderContext;

// Two SWFs of one application: this movie, and a copy of it beside it as
// SharedObjectAppChild.swf, which it loads. Each keeps its objects under its
// own path; an object asked for with the local path "/" is shared. Run
// three times in one storage folder: between the first two runs the runner
// stores "legacy" where earlier versions kept every SWF's objects (one file
// per name for the whole application). Both SWFs read it while they have no
// file of their own; the main movie flushes its own, the child leaves it to
// the flush at the end of the run; in the third run the child clears its
// object, which leaves its own file empty (so the cleared data is not read
// back from the earlier one) and the earlier file in place.
public class SharedObjectApp extends Sprite {
  private var who:String;

  public function SharedObjectApp() {
    who = loaderInfo.url.indexOf("Child") >= 0 ? "child" : "main";
    var runs:SharedObject = SharedObject.getLocal("runs");
    var run:int = int(runs.data.n) + 1;
    runs.data.n = run;
    runs.flush();
    var own:SharedObject = SharedObject.getLocal("own");
    trace(who + " run " + run + ": own object by " + own.data.by);
    own.data.by = who;
    own.flush();
    var shared:SharedObject = SharedObject.getLocal("shared", "/");
    trace(who + " run " + run + ": shared last by " + shared.data.by);
    shared.data.by = who;
    shared.flush();
    var legacy:SharedObject = SharedObject.getLocal("legacy");
    trace(who + " run " + run + ": legacy answer " + legacy.data.answer + " from " + legacy.data.from +
          " seen by " + legacy.data.seen);
    if (run == 2 && who == "main") {
      legacy.data.seen = who;
      trace(who + " flush " + legacy.flush());
    }
    if (run == 3 && who == "child") {
      legacy.clear();
      trace(who + " cleared: answer " + legacy.data.answer + " size " + legacy.size);
    }
    if (who == "child") return;
    var child:Loader = new Loader();
    child.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void { trace("done"); });
    child.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("child not loaded: " + e.text);
      trace("done");
    });
    // A domain of its own: the child's classes are its own code, not this
    // movie's of the same name.
    child.load(new URLRequest("SharedObjectAppChild.swf"), new LoaderContext(false, new ApplicationDomain()));
  }
}
}
