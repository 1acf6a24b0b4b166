// Loaded from http://127.0.0.1:port/, it reads data.txt from the same
// server named "localhost", another host: the server's policy file decides.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

public class PolicyChild extends Sprite {
    public function PolicyChild() {
        var url:String = loaderInfo.url.replace("127.0.0.1", "localhost").replace("PolicyChild.swf", "data.txt");
        var l:URLLoader = new URLLoader();
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            trace("child: " + l.data);
            trace("done");
        });
        l.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function (e:SecurityErrorEvent):void {
            trace("child: security error " + e.errorID);
            trace("done");
        });
        l.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace("child: io error " + e.errorID);
            trace("done");
        });
        l.load(new URLRequest(url));
    }
}
}
