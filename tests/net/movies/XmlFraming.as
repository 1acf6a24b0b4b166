// XMLSocket message framing against a peer that first sends "a", 0, "bc", 0
// in one piece, then "ab", later "c", 0, then a lone 0, and then echoes what
// it gets: messages split or joined across "socketData" events, an empty
// message, and an XML object sent as its XML text with one zero byte.
// The peer's port is in "peer-port.txt".
package {
import tevix.display.Sprite;
import tevix.events.DataEvent;
import tevix.events.Event;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.net.XMLSocket;

public class XmlFraming extends Sprite {
    private var count:int = 0;

    public function XmlFraming() {
        var a:URLLoader = new URLLoader();
        a.addEventListener(Event.COMPLETE, function (e:Event):void { run(int(String(a.data))); });
        a.load(new URLRequest("peer-port.txt"));
    }

    private function run(port:int):void {
        var s:XMLSocket = new XMLSocket();
        s.addEventListener(DataEvent.DATA, function (e:DataEvent):void {
            trace("data [" + e.data + "]");
            if (++count == 4) s.send(<a b="1"><c>t</c></a>);
            else if (count == 5) trace("done");
        });
        s.connect("127.0.0.1", port);
    }
}
}
