package {
import tevix.display.Loader;
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.net.URLRequest;
import tevix.utils.setInterval;
// The content LoaderCtorRestart loads: its constructor does what its
// mode says to the Loader that is building it. Each mode's class is the
// document class of a movie of its own.
public class LoaderCtorRestartKid extends MovieClip {
  private var frames:int = 0;
  public function LoaderCtorRestartKid(mode:String = "stay") {
    trace("kid built: " + mode);
    var l:Loader = loaderInfo.loader;
    try {
      if (mode == "restart" || mode == "restart-off") {
        if (mode == "restart-off") l.parent.removeChild(l);
        l.load(new URLRequest("LoaderCtorRestartKid.swf"));
      } else if (mode == "stop") {
        l.unloadAndStop();
        setInterval(function():void { if (frames < 2) trace("stopped kid's interval runs"); }, 10);
      } else if (mode == "close") {
        l.close();
      }
      trace("kid " + mode + " returned");
    } catch (e:Error) {
      trace("kid " + mode + " error " + e.errorID);
    }
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      ++frames;
      if (mode == "stop-later" && frames == 1) {
        l.unloadAndStop();
        trace("kid stop-later unloaded its loader, content " + l.content);
      }
      if (frames != 2) return;
      if (mode == "stop" || mode == "stop-later") trace("the stopped kid's enterFrame runs");
      else trace("kid " + mode + " frame 2, on stage " + (stage != null));
    });
  }
}
}
package {
public class KidRestart extends LoaderCtorRestartKid { public function KidRestart() { super("restart"); } }
}
package {
public class KidRestartOff extends LoaderCtorRestartKid { public function KidRestartOff() { super("restart-off"); } }
}
package {
public class KidStop extends LoaderCtorRestartKid { public function KidStop() { super("stop"); } }
}
package {
public class KidClose extends LoaderCtorRestartKid { public function KidClose() { super("close"); } }
}
package {
public class KidStopLater extends LoaderCtorRestartKid { public function KidStopLater() { super("stop-later"); } }
}
