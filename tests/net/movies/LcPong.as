// One side of a LocalConnection pair (the other is LcPing, in another
// player of the same process, from another domain): answers each "ping"
// with a "pong"; a second connection that allows no other domain hears
// nothing from it.
package {
import tevix.display.Sprite;
import tevix.events.AsyncErrorEvent;
import tevix.events.StatusEvent;
import tevix.net.LocalConnection;

public class LcPong extends Sprite {
    private var lc:LocalConnection = new LocalConnection();

    public function LcPong() {
        var self:LcPong = this;
        lc.client = {
            ping: function (n:Number, s:String, b:Boolean, z:*):void {
                trace("pong: ping " + n + " " + s + " " + b + " " + z);
                lc.send("_qelPing", "pong", n + 1, s + "!");
            },
            bye: function ():void {
                trace("pong: bye");
                lc.close();
                trace("pong: closed");
                try { lc.close(); } catch (err:Error) { trace("pong: close again " + err.errorID); }
                lc.connect("_qelPong");
                trace("pong: connected again");
                trace("done");
            }
        };
        lc.addEventListener(StatusEvent.STATUS, function (e:StatusEvent):void { trace("pong: status " + e.level); });
        lc.addEventListener(AsyncErrorEvent.ASYNC_ERROR, function (e:AsyncErrorEvent):void { trace("pong: asyncError " + e.error.errorID); });
        lc.allowDomain("ping.example.com");
        lc.connect("_qelPong");
        var strict:LocalConnection = new LocalConnection();
        strict.client = { strict: function ():void { trace("pong: strict heard"); } };
        strict.connect("_qelStrict");
        trace("pong: listening " + LocalConnection.isSupported + " " + lc.domain);
        var other:LocalConnection = new LocalConnection();
        try { other.connect("_QELpong"); } catch (err:Error) { trace("pong: name taken " + err.errorID); }
        try { other.connect("a:b"); } catch (err:Error) { trace("pong: colon " + err.errorID); }
        try { other.connect(""); } catch (err:Error) { trace("pong: empty " + err.errorID); }
    }
}
}
