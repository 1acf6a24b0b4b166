// The other side of LcPong: pings it every frame and listens itself; it
// hears nothing either.
package {
import tevix.display.Sprite;
import tevix.events.AsyncErrorEvent;
import tevix.events.Event;
import tevix.events.StatusEvent;
import tevix.net.LocalConnection;

public class LcPing extends Sprite {
    private var lc:LocalConnection = new LocalConnection();
    private var sent:int = 0;

    public function LcPing() {
        lc.client = { pong: function ():void { trace("ping: pong"); } };
        lc.addEventListener(StatusEvent.STATUS, function (e:StatusEvent):void { trace("ping: status " + e.level); });
        lc.addEventListener(AsyncErrorEvent.ASYNC_ERROR, function (e:AsyncErrorEvent):void { trace("ping: asyncError"); });
        lc.allowDomain("*");
        lc.connect("_qelPing");
        addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            lc.send("_qelPong", "ping", ++sent);
            lc.send("_qelPong", "missing");
        });
    }
}
}
