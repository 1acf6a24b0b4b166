// The listening side of a LocalConnection between two qel processes (the
// other is LcSender): traces each "hello", answers the third with an "ack"
// on the sender's own connection, and ends once that is written.
package {
import tevix.display.Sprite;
import tevix.events.StatusEvent;
import tevix.net.LocalConnection;

public class LcReceiver extends Sprite {
    private var lc:LocalConnection = new LocalConnection();
    private var heard:int = 0;

    public function LcReceiver() {
        lc.client = {
            hello: function (n:Number, text:String, odd:Boolean, nothing:*):void {
                heard++;
                trace("receiver: hello " + n + " " + text + " " + odd + " " + nothing);
                if (heard == 3)
                    lc.send("_qelSenderBack", "ack", heard, "from " + lc.domain);
            }
        };
        lc.addEventListener(StatusEvent.STATUS, function (e:StatusEvent):void {
            trace("receiver: status " + e.level);
            trace("done");
        });
        lc.connect("_qelReceiver");
        trace("receiver: listening");
    }
}
}
