// Loads the child movie whose URL "peer.txt" holds (from the HTTP peer): the
// child is remote content, whose loads from another host need a policy file
// and whose file operations the administrator switches govern.
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

public class PolicyParent extends Sprite {
    public function PolicyParent() {
        var l:URLLoader = new URLLoader();
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            var loader:Loader = new Loader();
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
                trace("parent: " + e.text);
                trace("done");
            });
            loader.load(new URLRequest(String(l.data)));
            addChild(loader);
        });
        l.load(new URLRequest("peer.txt"));
    }
}
}
