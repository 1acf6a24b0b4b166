// Loads "child.swf" (three frames that trace as they play) twice: the
// first load is unloaded as soon as its first frame ran, the second is
// unloaded with unloadAndStop; neither child plays a frame after that,
// while this movie's frames go on.
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLRequest;

public class LoaderStops extends Sprite {
    private var waited:int = 0;
    private var round:int = 0;

    public function LoaderStops() {
        next();
    }

    private function next():void {
        round++;
        var l:Loader = new Loader();
        addChild(l);
        l.contentLoaderInfo.addEventListener(Event.INIT, function (e:Event):void {
            trace("parent: init " + round);
            if (round == 1) l.unload();
            else l.unloadAndStop();
            trace("parent: unloaded " + round + ", content " + l.content + ", children " + l.numChildren);
            waited = 0;
            addEventListener(Event.ENTER_FRAME, wait);
        });
        l.load(new URLRequest("child.swf"));
    }

    private function wait(e:Event):void {
        if (++waited < 6) return;
        removeEventListener(Event.ENTER_FRAME, wait);
        trace("parent: waited " + round);
        if (round == 1) next();
        else trace("parent: done");
    }
}
}
