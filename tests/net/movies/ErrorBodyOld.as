// swf-version: 9
// Content older than SWF 10 gets no body with an error answer (without a
// listener for the response status).
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

public class ErrorBodyOld extends Sprite {
    public function ErrorBodyOld() {
        var peer:URLLoader = new URLLoader();
        peer.addEventListener(Event.COMPLETE, function (e:Event):void {
            var l:URLLoader = new URLLoader();
            l.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
                trace("error " + e.errorID + " [" + l.data + "]");
                trace("done");
            });
            l.load(new URLRequest(String(peer.data).split("\n").join("") + "/status/404"));
        });
        peer.load(new URLRequest("peer.txt"));
    }
}
}
