package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLRequest;
// Loaded movies whose constructors give up the load that builds them: one
// starts its Loader again (on the list, and taken off it first), one calls
// unloadAndStop, one close; the last calls unloadAndStop from its first
// enterFrame, which ends its frames. A content given up so is never the
// content: no "unload", "init" or "complete" tells of it, and what it
// started stops with unloadAndStop; the new load builds its content and
// ends as any does.
public class LoaderCtorRestart extends Sprite {
  private var frames:int = 0;
  public function LoaderCtorRestart() {
    watch("restart", "KidRestart");
    watch("restart-off", "KidRestartOff");
    watch("stop", "KidStop");
    watch("close", "KidClose");
    watch("stop-later", "KidStopLater");
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (++frames == 6) trace("frame 6");
    });
  }
  private function watch(name:String, movie:String):void {
    var l:Loader = new Loader();
    for each (var t:String in [Event.OPEN, Event.INIT, Event.COMPLETE, Event.UNLOAD, IOErrorEvent.IO_ERROR])
      l.contentLoaderInfo.addEventListener(t, function(e:Event):void {
        trace(name + " " + e.type + ", content " + l.content);
      });
    addChild(l);
    l.load(new URLRequest(movie + ".swf"));
  }
}
}
