// One side of a script LocalConnection pair (the other is LcPing, in another
// player of the same process, from another domain): it listens and allows
// the other's domain, yet script content has no LocalConnection here, so it
// hears no call and no status before it ends.
package {
import tevix.display.Sprite;
import tevix.events.AsyncErrorEvent;
import tevix.events.Event;
import tevix.events.StatusEvent;
import tevix.net.LocalConnection;

public class LcPong extends Sprite {
    private var lc:LocalConnection = new LocalConnection();
    private var frames:int = 0;

    public function LcPong() {
        lc.client = { ping: function (n:Number):void { trace("pong: ping " + n); } };
        lc.addEventListener(StatusEvent.STATUS, function (e:StatusEvent):void { trace("pong: status " + e.level); });
        lc.addEventListener(AsyncErrorEvent.ASYNC_ERROR, function (e:AsyncErrorEvent):void { trace("pong: asyncError"); });
        lc.allowDomain("ping.example.com");
        lc.connect("_qelPong");
        trace("pong: listening " + LocalConnection.isSupported + " " + lc.domain);
        addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            if (++frames == 60) {
                lc.close();
                trace("done");
            }
        });
    }
}
}
