// movie: built
// qel: --frames 4
package {
import tevix.display.MovieClip;
// A loaded movie whose constructor unloads the Loader that is loading it.
public class SelfUnloader extends MovieClip {
  public function SelfUnloader() {
    trace("child built, unloading its loader");
    loaderInfo.loader.unload();
    trace("child unloaded");
  }
}
}
package {
import tevix.utils.ByteArray;
public class ChildBytes extends ByteArray {}
}
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
// The content that unloads its own Loader while its first frame is built
// is not placed: the Loader stays empty, sends no "init" or "complete",
// the child's movie stops, and the player ends cleanly.
public class SelfUnload extends Sprite {
  public function SelfUnload() {
    var l:Loader = new Loader();
    for each (var type:String in [Event.INIT, Event.COMPLETE, Event.UNLOAD])
      l.contentLoaderInfo.addEventListener(type, function(e:Event):void { trace("loader info hears " + e.type); });
    addChild(l);
    l.loadBytes(new ChildBytes());
    var frames:int = 0;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (++frames == 2) trace("loader children " + l.numChildren + ", content " + l.content);
    });
  }
}
}
