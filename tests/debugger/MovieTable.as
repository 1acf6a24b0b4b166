package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLRequest;
// A movie for the debugger's movie table: it loads the same child movie
// twice, one after the other, then unloads the first.
public class MovieTable extends Sprite {
  private var first:Loader = new Loader();
  private var second:Loader = new Loader();
  private var frames:int = 0;
  public function MovieTable() {
    first.contentLoaderInfo.addEventListener(Event.COMPLETE, firstLoaded);
    first.load(new URLRequest("MovieTableChild.swf"));
  }
  private function firstLoaded(e:Event):void {
    trace("first loaded");
    second.contentLoaderInfo.addEventListener(Event.COMPLETE, secondLoaded);
    second.load(new URLRequest("MovieTableChild.swf"));
  }
  private function secondLoaded(e:Event):void {
    trace("second loaded");
    first.unload();
    trace("unloaded");
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      if (++frames == 3) trace("done");
    });
  }
}
}
