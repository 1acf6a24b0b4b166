// The other side of LcPong: pings it, hears the pong, and checks what a
// send may not do.
package {
import tevix.display.Sprite;
import tevix.events.StatusEvent;
import tevix.net.LocalConnection;

public class LcPing extends Sprite {
    private var lc:LocalConnection = new LocalConnection();
    private var statuses:int = 0;

    public function LcPing() {
        lc.client = {
            pong: function (n:Number, s:String):void {
                trace("ping: pong " + n + " " + s);
                lc.send("_qelStrict", "strict");
                lc.send("_qelPong", "missing");
                lc.send("_qelPong", "bye");
            }
        };
        lc.addEventListener(StatusEvent.STATUS, function (e:StatusEvent):void { trace("ping: status " + e.level); });
        lc.allowDomain("pong.example.org");
        lc.connect("_qelPing");
        for each (var m:String in ["onStatus", "SEND", "allowDomain"]) {
            try { lc.send("_qelPong", m); } catch (err:Error) { trace("ping: reserved " + m + " " + err.errorID); }
        }
        try { lc.send("_qelPong", "big", new Array(41000).join("x")); } catch (err:Error) { trace("ping: too big " + err.errorID); }
        lc.send("_nobody", "ping");
        lc.send("_qelPong", "ping", 41, "one", true, null);
    }
}
}
