// Loads "child.swf" (LoaderThrowingChild, whose constructor throws) and
// plays on; the host program then ends normally.
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLRequest;

public class LoaderThrowing extends Sprite {
    public function LoaderThrowing() {
        var l:Loader = new Loader();
        l.contentLoaderInfo.addEventListener(Event.INIT, function (e:Event):void {
            trace("parent: init, content " + l.content + ", children " + l.numChildren);
        });
        l.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void { trace("parent: done"); });
        addChild(l);
        l.load(new URLRequest("child.swf"));
    }
}
}
