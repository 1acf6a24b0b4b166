// Loads the bytes of "child.swf", a movie that unloads itself in its
// constructor; the parent plays on, and the player ends cleanly although
// script still holds the unloaded root after the stage's list went.
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;

public class LoaderSelfUnload extends Sprite {
    private var loader:Loader = new Loader();
    private var frames:int = 0;

    public function LoaderSelfUnload() {
        addChild(loader);
        var u:URLLoader = new URLLoader();
        u.dataFormat = URLLoaderDataFormat.BINARY;
        u.addEventListener(Event.COMPLETE, function (e:Event):void { loader.loadBytes(u.data); });
        u.load(new URLRequest("child.swf"));
        addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            if (++frames == 8) trace("parent: plays on, loader children " + loader.numChildren);
        });
    }
}
}
